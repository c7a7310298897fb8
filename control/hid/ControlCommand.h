// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HidConstants.h"

namespace hid
{
// Command codes that the application sends in byte 1 of a command report.
enum class ControlCommand : juce::uint8
{
    mix = 0x01,
    headphoneLevel = 0x02,
    mute = 0x03,
    mode = 0x05,
    storeOffsets = 0x07,
    capsuleOffset1 = 0x08,
    capsuleOffset2 = 0x09,
    capsuleOffset3 = 0x0A,
    capsuleOffset4 = 0x0B,
    capsuleOffset5 = 0x0C,
    capsuleOffset6 = 0x0D,
    capsuleOffset7 = 0x0E,
    capsuleOffset8 = 0x0F,
    meterSource = 0x10,
    micGain = 0x11
};

// Fixed parameters of the commands that take no value.
constexpr juce::uint8 kMuteParameter = 0x05;
constexpr juce::uint8 kModeParameter = 0x04;
constexpr juce::uint8 kStoreOffsetsParameter = 0x0A;

// Values of the meterSource parameter (and of state byte 17).
constexpr juce::uint8 kMeterOff = 0;
constexpr juce::uint8 kMeterCapsule = 1;
constexpr juce::uint8 kMeterMonitor = 2;

// The offset command of capsule 1 to 8 (code 0x07 + capsule).
ControlCommand capsuleOffsetCommand (int capsule);

// A zeroed report carrying report ID 0, the command code in byte 1 and the parameter in byte 2.
// Takes any code, so that raw commands use it too.
Report makeCommandReport (juce::uint8 command, juce::uint8 parameter);
Report makeCommandReport (ControlCommand command, juce::uint8 parameter);
} // namespace hid
