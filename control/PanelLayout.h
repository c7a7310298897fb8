// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../shared/lookandfeel/DesignBox.h"

// Geometry of the control panel's 576 x 360 design, in design pixels from its top-left corner.
// The panel places its controls with it, and the artwork generator paints the dial faces,
// value boxes and selector under the same places.
namespace tessaphone::panel
{
using Box = DesignBox;

constexpr int designWidth = 576;
constexpr int designHeight = 360;

constexpr Box micGainDial { 24, 51, 164, 164 };
constexpr Box micOverlay { 40, 67, 132, 132 };
constexpr Box micGainBox { 80, 255, 52, 20 };

constexpr Box mixDial { 206, 51, 164, 164 };
constexpr Box mixOverlay { 222, 67, 132, 132 };
constexpr Box mixBox { 262, 255, 52, 20 };

constexpr Box headphoneDial { 388, 51, 164, 164 };
constexpr Box headphoneOverlay { 404, 67, 132, 132 };
constexpr Box headphoneBox { 444, 255, 52, 20 };

constexpr Box mute { 170, 205, 54, 54 };

constexpr Box meterOff { 338, 320, 53, 20 };
constexpr Box meterCapsule { 402, 320, 53, 20 };
constexpr Box meterMonitor { 466, 320, 53, 20 };

constexpr Box versionLabel { 20, 42, 50, 12 };

// The dials' range (every hardware control has 32 steps) and their rotary arc, in radians
// clockwise from 12 o'clock: from the lower left round the top to the lower right.
constexpr int controlMaximum = 31;
constexpr float rotaryStartAngle = 1.25f * 3.14159265358979f;
constexpr float rotaryEndAngle = 2.75f * 3.14159265358979f;

// Radius of a dial's ring as the look-and-feel draws it in a 164-pixel dial: half the side less 6.5.
constexpr float dialRingRadius = 164.0f * 0.5f - 6.5f;
} // namespace tessaphone::panel
