// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlCommand.h"

namespace hid
{
ControlCommand capsuleOffsetCommand (int capsule)
{
    jassert (capsule >= 1 && capsule <= 8);
    return static_cast<ControlCommand> (static_cast<int> (ControlCommand::storeOffsets) + juce::jlimit (1, 8, capsule));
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
