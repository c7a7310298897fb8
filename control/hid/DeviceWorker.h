// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceSnapshot.h"

#include <memory>
#include <thread>

namespace hid
{
// The device thread: it alone calls hidapi. Every 50 ms it enumerates the microphones, keeps the
// control interface of the one in use open (reopening it after a transfer error or when its path
// leaves the list, moving to another microphone when that one is gone), sends the commands queued
// since, and, after a start-up delay, reads the state report. The window posts commands and reads
// the latest snapshot; neither waits for a transfer. Commands wait in a CommandQueue: at most one
// per control, the newer taking the place of the older, so a slow device gets the last state the
// user chose rather than a backlog of every click.
//
// Closing sends what still waits. A transfer that never returns cannot hold up the end: the
// destructor waits a bounded time for the thread, then leaves it to finish on its own with the
// state it shares (nothing it uses dangles), and logs which commands had not gone out.
class DeviceWorker
{
public:
    enum class Threading
    {
        ownThread,      // the normal case
        steppedByCaller // no thread: the caller runs poll() and serviceQueue() (tests)
    };

    static constexpr int pollPeriodMs = 50;
    static constexpr int startupDelayPolls = 16;       // polls after the first look that read nothing
    static constexpr int shutdownWaitMs = 500;         // the wait at the end with nothing left to send
    static constexpr int sendOnCloseDeadlineMs = 8000; // with commands left: a transfer under way, then theirs

    explicit DeviceWorker (Threading threading = Threading::ownThread);

    // Stops the thread; closes the device and releases hidapi when the thread has ended in time.
    ~DeviceWorker();

    // Queues a command report (report ID 0, command, parameter) and returns its number, counting
    // from 1. A command waiting for the same control gives way to it (see CommandQueue). A command
    // handled while no microphone is open is dropped.
    std::uint64_t post (juce::uint8 command, juce::uint8 parameter);

    // Asks for one state report read outside the polls; it shows up in the snapshot's readReport.
    void requestRead();

    DeviceSnapshot getSnapshot() const;

    // Threading::steppedByCaller only: one poll period's work, and the queue alone.
    void poll();
    void serviceQueue();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (DeviceWorker)
};
} // namespace hid
