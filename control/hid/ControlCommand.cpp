// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlCommand.h"

namespace hid
{
ControlCommand capsuleOffsetCommand (int capsule)
{
    jassert (capsule >= 1 && capsule <= 8);
    return static_cast<ControlCommand> (static_cast<int> (ControlCommand::storeOffsets) + juce::jlimit (1, 8, capsule));
}

namespace
{
bool isCapsuleOffset (juce::uint8 command) noexcept
{
    return command >= static_cast<juce::uint8> (ControlCommand::capsuleOffset1)
        && command <= static_cast<juce::uint8> (ControlCommand::capsuleOffset8);
}

bool isCalibration (juce::uint8 command) noexcept
{
    const auto c = static_cast<ControlCommand> (command);
    return c == ControlCommand::mode || c == ControlCommand::storeOffsets || isCapsuleOffset (command);
}
} // namespace

CommandKind commandKind (juce::uint8 command)
{
    switch (static_cast<ControlCommand> (command))
    {
        case ControlCommand::mix:
        case ControlCommand::headphoneLevel:
        case ControlCommand::meterSource:
        case ControlCommand::micGain: return CommandKind::value;
        case ControlCommand::mute:
        case ControlCommand::mode: return CommandKind::toggle;
        case ControlCommand::storeOffsets: return CommandKind::action;
        default: return isCapsuleOffset (command) ? CommandKind::value : CommandKind::unknown;
    }
}

bool mustKeepOrder (juce::uint8 earlier, juce::uint8 later)
{
    if (commandKind (earlier) == CommandKind::unknown || commandKind (later) == CommandKind::unknown)
        return true;

    // Two offsets of different capsules go out in either order; mode and store govern them.
    const auto governs = [] (juce::uint8 c) { return ! isCapsuleOffset (c); };
    return isCalibration (earlier) && isCalibration (later) && (governs (earlier) || governs (later));
}

std::optional<std::size_t> changedStateByte (juce::uint8 command)
{
    switch (static_cast<ControlCommand> (command))
    {
        case ControlCommand::mix: return stateByte::mix;
        case ControlCommand::headphoneLevel: return stateByte::headphoneLevel;
        case ControlCommand::mute: return stateByte::mute;
        case ControlCommand::mode: return stateByte::mode;
        case ControlCommand::storeOffsets: return stateByte::reportId;
        case ControlCommand::meterSource: return stateByte::meterSource;
        case ControlCommand::micGain: return stateByte::micGain;
        default:
            if (isCapsuleOffset (command))
                return stateByte::firstCapsuleOffset + (std::size_t) (command - static_cast<juce::uint8> (ControlCommand::capsuleOffset1));
            return std::nullopt;
    }
}

juce::String commandName (juce::uint8 command)
{
    switch (static_cast<ControlCommand> (command))
    {
        case ControlCommand::mix: return "mix";
        case ControlCommand::headphoneLevel: return "headphone level";
        case ControlCommand::mute: return "mute";
        case ControlCommand::mode: return "calibration mode";
        case ControlCommand::storeOffsets: return "store offsets";
        case ControlCommand::meterSource: return "meter source";
        case ControlCommand::micGain: return "mic gain";
        default:
            if (isCapsuleOffset (command))
                return "capsule offset " + juce::String (command - static_cast<juce::uint8> (ControlCommand::storeOffsets));
            return "command 0x" + juce::String::toHexString (command).paddedLeft ('0', 2);
    }
}

Report makeCommandReport (juce::uint8 command, juce::uint8 parameter)
{
    Report report {};
    report[0] = 0;
    report[1] = command;
    report[2] = parameter;
    return report;
}

Report makeCommandReport (ControlCommand command, juce::uint8 parameter)
{
    return makeCommandReport (static_cast<juce::uint8> (command), parameter);
}
} // namespace hid
