// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../../shared/lookandfeel/DesignBox.h"

// Where the converter's window puts its controls, in window pixels (x, y, width, height).
// The editor lays its components out from here, and the artwork generator paints the
// scales, captions and value fields around the same places.
namespace tessaphone::layout
{
using Box = DesignBox;

inline constexpr int windowWidth = 770, windowHeight = 600;

// Upper panel: filter choice, the three knobs with their heads and read-outs, the high-pass
// and orientation pictures with their dots.
inline constexpr Box filterBox { 545, 15, 120, 20 };
inline constexpr Box yawKnob { 283, 57, 204, 204 };
inline constexpr Box pitchKnob { 21, 77, 164, 164 };
inline constexpr Box rollKnob { 585, 77, 164, 164 };
inline constexpr Box yawHead { 299, 73, 172, 172 };
inline constexpr Box pitchHead { 37, 93, 132, 132 };
inline constexpr Box rollHead { 601, 93, 132, 132 };
inline constexpr Box yawReadout { 359, 326, 52, 20 };
inline constexpr Box pitchReadout { 77, 275, 52, 20 };
inline constexpr Box rollReadout { 641, 275, 52, 20 };
inline constexpr Box highPassButton { 228, 258, 54, 54 };
inline constexpr Box orientationButton { 488, 258, 54, 54 };
constexpr Box highPassDotButton (int i) { return { 211, 265 + 15 * i, 7, 8 }; }
constexpr Box orientationDotButton (int i) { return { 552, 265 + 15 * i, 7, 8 }; }

// The dots that the window paints over the background (7 x 7 at y 266 + 15.5 i).
inline constexpr float highPassDotX = 211.0f, orientationDotX = 552.0f;
constexpr float dotY (int i) { return 266.0f + 15.5f * (float) i; }
inline constexpr float dotSize = 7.0f;

// Lower panel: output choice, trim, the input and output meters.
inline constexpr int lowerPanelTop = 365;
inline constexpr Box outputBox { 520, 383, 123, 20 };
inline constexpr Box trimReadout { 154, 383, 68, 20 };
inline constexpr Box trimSlider { 21, 429, 334, 13 };
constexpr Box inputMeter (int i) { return { 25, 448 + 15 * i, 312, 9 }; }
constexpr Box inputPeakLight (int i) { return { 343, 449 + 15 * i, 7, 7 }; }
constexpr Box outputMeter (int k) { return { 433, 433 + 15 * k, 312, 9 }; }
constexpr Box outputPeakLight (int k) { return { 419, 434 + 15 * k, 7, 7 }; }
constexpr Box channelLabel (int k) { return { 398, 433 + 15 * k, 20, 11 }; }
inline constexpr float meterFloorDb = -60.0f;

// The panels of the two stereo outputs, over the output meters.
inline constexpr Box stereoPanel { 400, 410, 370, 190 };
inline constexpr Box micPatternSlider { 510, 407, 72, 144 };
inline constexpr Box micWidthSlider { 582, 407, 72, 144 };
inline constexpr Box micPatternReadout { 426, 469, 67, 20 };
inline constexpr Box micWidthReadout { 670, 469, 67, 20 };
inline constexpr Box micTypeBox { 661, 427, 85, 20 };
inline constexpr Box patternDrawer { 533, 430, 99, 99 };
inline constexpr Box msOutputBox { 428, 510, 70, 20 };

// The version text under the title.
inline constexpr Box versionText { 25, 42, 50, 12 };
} // namespace tessaphone::layout
