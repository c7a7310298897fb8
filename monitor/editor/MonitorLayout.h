// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DesignBox.h"

// Where the monitor's window puts its controls (window pixels: x, y, width, height) and the
// texts it shows. The window paints its panels, fields and captions around the same boxes.
namespace tessaphone::monitor::layout
{
using Box = DesignBox;

inline constexpr int windowWidth = 770, windowHeight = 560;
inline constexpr int lowerPanelTop = 330;
inline constexpr int timerIntervalMs = 33;   // the head and the tracker's figures, about 30 Hz
inline constexpr double rateWindowMs = 1000; // messages per second counted over this long

// Upper panel: title, input format and order, the head from above, the three knobs with
// their read-outs and flip switches, and who turns the head.
inline constexpr Box title { 25, 12, 140, 28 };
inline constexpr Box subtitle { 150, 17, 200, 22 };
inline constexpr Box versionText { 25, 42, 50, 12 };
inline constexpr Box inputFormatBox { 570, 15, 130, 20 };
inline constexpr Box inputFormatCaption { 708, 15, 50, 20 };
inline constexpr Box inputOrderText { 450, 38, 250, 16 };
inline constexpr Box headView { 40, 62, 240, 262 };
constexpr Box knob (int i) { return { 318 + 148 * i, 84, 126, 126 }; } // yaw, pitch, roll
constexpr Box knobCaption (int i) { return { 318 + 148 * i, 62, 126, 16 }; }
constexpr Box readout (int i) { return { 351 + 148 * i, 218, 60, 20 }; }
constexpr Box flipToggle (int i) { return { 346 + 148 * i, 246, 80, 20 }; }
inline constexpr Box trackingText { 318, 290, 422, 18 };

// Lower panel, left: the set in use, where it comes from, why it is not the chosen one; the
// buttons to choose another or go back to the default.
inline constexpr Box setCaption { 25, 344, 200, 20 };
inline constexpr Box setName { 25, 370, 360, 22 };
inline constexpr Box setSource { 25, 396, 360, 16 };
inline constexpr Box setMessage { 25, 416, 360, 48 };
inline constexpr Box chooseButton { 25, 474, 160, 24 };
inline constexpr Box defaultButton { 195, 474, 110, 24 };

// Lower panel, right: the head tracker.
inline constexpr Box oscCaption { 420, 344, 250, 20 };
inline constexpr Box oscToggle { 420, 370, 150, 22 };
inline constexpr Box portCaption { 580, 370, 50, 22 };
inline constexpr Box portField { 634, 370, 70, 22 };
inline constexpr Box allInterfacesToggle { 420, 396, 320, 22 };
inline constexpr Box oscStatus { 420, 426, 325, 18 };
inline constexpr Box oscFigures { 420, 446, 325, 18 };
inline constexpr Box portMessage { 420, 466, 325, 18 };

inline constexpr Box logo { 610, 528, 140, 16 };

namespace text
{
inline constexpr const char* title = "Tessaphone";
inline constexpr const char* subtitle = "BINAURAL MONITOR";
inline constexpr const char* inputFormatCaption = "input";
inline constexpr const char* firstOrder = "1st order, 4 channels";
inline constexpr const char* secondOrder = "2nd order, 9 channels";
inline constexpr const char* knobCaptions[] = { "yaw", "pitch", "roll" };
inline constexpr const char* flip = "flip";
inline constexpr const char* tracking = "The head tracker turns the head; the knobs wait.";
inline constexpr const char* notTracking = "The knobs turn the head.";

inline constexpr const char* setCaption = "HRTF set";
inline constexpr const char* defaultTag = "(default)";
inline constexpr const char* designing = "designing..."; // three dots: the font has no ellipsis
inline constexpr const char* noSet = "no set";
inline constexpr const char* chooseButton = "Choose SOFA set...";
inline constexpr const char* defaultButton = "Default set";
inline constexpr const char* chooserTitle = "Choose a SOFA file (SimpleFreeFieldHRIR)";
inline constexpr const char* chooserPattern = "*.sofa";

inline constexpr const char* oscCaption = "head tracker (OSC)";
inline constexpr const char* oscToggle = "receive OSC";
inline constexpr const char* portCaption = "port";
inline constexpr const char* allInterfaces = "all interfaces (else this computer only)";
inline constexpr const char* oscOff = "off";
inline constexpr const char* listeningOn = "listening on "; // + address:port
inline constexpr const char* portInUse = " is in use";      // "port N" + this
inline constexpr const char* portRange = "The port is a number from 1 to 65535.";
inline constexpr const char* noMessages = "no messages yet";
inline constexpr const char* loopbackAddress = "127.0.0.1";
inline constexpr const char* anyAddress = "0.0.0.0";
} // namespace text
} // namespace tessaphone::monitor::layout
