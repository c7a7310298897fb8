// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandQueue.h"

#include "ControlCommand.h"

namespace hid
{
void CommandQueue::add (const QueuedCommand& c)
{
    const auto kind = commandKind (c.command);
    if (kind != CommandKind::unknown)
    {
        // The last waiting command of the same code, unless one after it must stay behind it.
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        {
            if (it->command == c.command)
            {
                const auto same = std::next (it).base();
                switch (kind)
                {
                    case CommandKind::value:
                        commands.erase (same);
                        commands.push_back (c);
                        return;
                    case CommandKind::toggle: commands.erase (same); return;
                    case CommandKind::action: return;
                    case CommandKind::unknown: break;
                }
                break;
            }
            if (mustKeepOrder (it->command, c.command))
                break;
        }
    }
    commands.push_back (c);
}

std::optional<QueuedCommand> CommandQueue::takeFront()
{
    if (commands.empty())
        return std::nullopt;
    const auto front = commands.front();
    commands.pop_front();
    return front;
}

std::uint64_t CommandQueue::settledUpTo (std::uint64_t lastMade) const noexcept
{
    return commands.empty() ? lastMade : commands.front().number - 1;
}
} // namespace hid
