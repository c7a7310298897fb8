// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlChannel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hidemu
{
bool ControlChannel::open (const std::string& newPath, std::string& error)
{
    // Closing first means a failed open leaves the channel closed, not still reading the previous
    // file.
    close();
    // The descriptor is only needed to create or empty the file. Each poll opens the path again,
    // so a file put in its place later is the one that gets read.
    const int fd = ::open (newPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        error = "cannot create control file " + newPath + ": " + std::strerror (errno);
        return false;
    }
    ::close (fd);
    path = newPath;
    offset = 0;
    return true;
}

void ControlChannel::close()
{
    path.clear();
    offset = 0;
}

std::vector<std::string> ControlChannel::takeNewLines()
{
    std::vector<std::string> lines;
    if (path.empty())
        return lines;

    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lines;

    struct stat info
    {};
    if (::fstat (fd, &info) == 0)
    {
        const auto size = static_cast<std::uint64_t> (info.st_size);
        if (size < offset) // truncated or replaced: start again
            offset = 0;

        if (size > offset)
        {
            // The size is fixed by the fstat above; bytes appended after it wait for the next
            // poll.
            std::string pending (static_cast<std::size_t> (size - offset), '\0');
            const auto got = ::pread (fd, pending.data(), pending.size(), static_cast<off_t> (offset));
            // A failed read leaves no text, so the offset stays put and the same bytes are tried
            // again.
            pending.resize (got > 0 ? static_cast<std::size_t> (got) : 0);

            std::size_t start = 0;
            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n', start))
            {
                lines.push_back (pending.substr (start, end - start));
                start = end + 1;
            }
            // Only whole lines are consumed. With "plug\nunpl" pending, the offset moves on by 5
            // and "unpl" is read again once its newline has arrived.
            offset += start;
        }
    }
    ::close (fd);
    return lines;
}

void ControlChannel::writeStatus (const std::string& text) const
{
    if (path.empty())
        return;

    const auto statusPath = statusPathFor (path);
    const auto temporary = statusPath + ".tmp";
    if (auto* file = std::fopen (temporary.c_str(), "w"))
    {
        const bool written = std::fwrite (text.data(), 1, text.size(), file) == text.size();
        // fclose is tested first so that the file is closed even after a short write, and because
        // buffered data may fail only there. The rename swaps the file in one step, so a reader
        // finds either the old status or the new one, and a failed write leaves the old one
        // standing.
        if (std::fclose (file) == 0 && written)
            std::rename (temporary.c_str(), statusPath.c_str());
    }
}
} // namespace hidemu
