// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hidemu
{
// A plain file that other processes append control lines to (see tessaphone-hidemu-ctl), and a
// status file beside it that the emulator rewrites whole after every change. Lines are taken only
// once they end with a newline, so a writer caught half-way is read on the next poll.
class ControlChannel
{
public:
    // Empties (or creates) the control file, so that lines from an earlier run are not replayed.
    bool open (const std::string& path, std::string& error);
    void close();
    bool isOpen() const noexcept { return ! path.empty(); }

    // Complete lines appended since the last call.
    std::vector<std::string> takeNewLines();

    // Replaces the status file's content.
    void writeStatus (const std::string& text) const;

    static std::string statusPathFor (const std::string& controlPath) { return controlPath + ".status"; }

private:
    std::string path;
    std::uint64_t offset = 0;
};
} // namespace hidemu
