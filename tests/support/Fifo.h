// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A FIFO (named pipe) where a file is expected, and a deadline for code that must not open it:
// opening a FIFO for reading blocks until a writer comes. A call that has not returned by the
// deadline is released by opening the FIFO for writing, so that a test fails instead of hanging.
// POSIX only.

#include <juce_core/juce_core.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test
{
inline bool makeFifo (const juce::File& file) { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; }

// Runs `call` on a thread of its own; true when it returned within `seconds`. Otherwise every
// reader blocked on `fifo` is released (repeatedly, until the call returns) and false comes back.
inline bool returnsWithin (double seconds, const juce::File& fifo, std::function<void()> call)
{
    auto done = std::async (std::launch::async, std::move (call));
    if (done.wait_for (std::chrono::duration<double> (seconds)) == std::future_status::ready)
    {
        done.get();
        return true;
    }
    while (done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
    {
        const int writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
    }
    return false;
}
} // namespace test
