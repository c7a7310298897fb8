// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HidConstants.h"

#include <optional>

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

// How a command acts on the device, which says what a newer one of the same code makes of an
// older one still waiting: a value replaces it, a toggle cancels it, an action repeated adds nothing.
// An unknown code (a raw command) may do anything.
enum class CommandKind
{
    value,
    toggle,
    action,
    unknown
};

CommandKind commandKind (juce::uint8 command);

// Whether two commands must reach the device in the order they were made: calibration mode and
// storing the offsets against the offsets and each other (the offsets are taken only in
// calibration mode, and a store keeps the offsets set before it), and an unknown code against any.
bool mustKeepOrder (juce::uint8 earlier, juce::uint8 later);

// The state-report byte a command changes: 0 (the report-ID byte) for one that changes none shown
// (storing the offsets), nothing for an unknown code.
std::optional<std::size_t> changedStateByte (juce::uint8 command);

// A short name for messages ("mute", "capsule offset 3", "command 0x1f").
juce::String commandName (juce::uint8 command);

// A zeroed report carrying report ID 0, the command code in byte 1 and the parameter in byte 2.
// Takes any code, so that raw commands use it too.
Report makeCommandReport (juce::uint8 command, juce::uint8 parameter);
Report makeCommandReport (ControlCommand command, juce::uint8 parameter);
} // namespace hid
