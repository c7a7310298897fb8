// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaphone
{
// A background thread that runs one task every few milliseconds until it is stopped: the
// processor's filter-set loading, kept off the audio thread. The audio thread never signals
// it (signalling takes a lock); the task looks for work itself.
class FilterSetWorker : private juce::Thread
{
public:
    static constexpr int intervalMs = 10;

    explicit FilterSetWorker (std::function<void()> taskToRun)
        : juce::Thread ("Tessaphone filter sets"), task (std::move (taskToRun))
    {
    }

    ~FilterSetWorker() override { stop(); }

    void start()
    {
        if (! isThreadRunning())
            startThread();
    }

    void stop() { stopThread (5000); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            task();
            wait (intervalMs);
        }
    }

    std::function<void()> task;
};
} // namespace tessaphone
