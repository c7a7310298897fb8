// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <optional>

namespace hid
{
// A command the window made, numbered from 1 in the order made.
struct QueuedCommand
{
    std::uint64_t number = 0;
    juce::uint8 command = 0, parameter = 0;
};

// The commands waiting for the device, in the order they go out, at most one per control: a newer
// command for a control that waits takes the place of the waiting one. A value goes to the end with
// the newer value, a second toggle cancels the first, a repeated action is sent once. A command is
// never moved past one it must follow (mustKeepOrder): then both wait. The numbers of the waiting
// commands rise from the front to the back. Not thread-safe: the device worker guards it.
class CommandQueue
{
public:
    void add (const QueuedCommand&);

    // The command to send next, taken off the queue.
    std::optional<QueuedCommand> takeFront();

    void clear() noexcept { commands.clear(); }
    bool empty() const noexcept { return commands.empty(); }
    std::size_t size() const noexcept { return commands.size(); }
    const std::deque<QueuedCommand>& waiting() const noexcept { return commands; }

    // The highest number up to which every command made has been taken, or has given way to one
    // taken, or cancelled out: all but the waiting ones when none waits (lastMade), else those
    // before the first waiting.
    std::uint64_t settledUpTo (std::uint64_t lastMade) const noexcept;

private:
    std::deque<QueuedCommand> commands;
};
} // namespace hid
