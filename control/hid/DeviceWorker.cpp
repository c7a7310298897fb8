// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceWorker.h"

#include "CommandQueue.h"
#include "ControlCommand.h"
#include "ControlInterface.h"
#include "VersionText.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace hid
{
namespace
{
using Clock = std::chrono::steady_clock;

// One microphone: the same device path, or the same serial number where it has one.
bool sameMicrophone (const DeviceInfo& a, const DeviceInfo& b)
{
    return a.path == b.path || (a.serialNumber.isNotEmpty() && a.serialNumber == b.serialNumber);
}
} // namespace

// The state that the thread and its owner share. The owner's side (queue, requests, the published
// snapshot) is guarded by the mutex; the device side (handle, polls, the snapshot being built) is
// touched only by the device thread, or by the caller that steps it.
struct DeviceWorker::Shared
{
    mutable std::mutex mutex;
    std::condition_variable wake, ended;
    CommandQueue queue;
    std::optional<QueuedCommand> sending; // taken off the queue, its transfer under way
    std::uint64_t lastPosted = 0;
    bool readRequested = false;
    bool stopRequested = false;
    bool finished = false;
    DeviceSnapshot published;

    hid_device* handle = nullptr;
    DeviceInfo inUse; // the interface opened last: path and serial number say which microphone
    int pollsDone = 0;
    DeviceSnapshot working;

    void poll()
    {
        const int index = pollsDone++;
        const bool firstLook = index == 0;
        const bool pastDelay = index > startupDelayPolls;

        const auto candidates = controlInterfaces (enumerateMicrophoneInterfaces());
        const bool stillListed = std::any_of (candidates.begin(), candidates.end(), [this] (const DeviceInfo& c) { return c.path == inUse.path; });
        if (handle != nullptr && ! stillListed)
            close();

        std::optional<DeviceInfo> found;
        if (handle == nullptr)
        {
            found = open (candidates);
            if (handle != nullptr)
            {
                // Shown at once, before transfers that may take their time.
                working.versionDigits = versionText (inUse.releaseNumber);
                publish();
            }
        }

        takeQueue();

        // Closing: what is left to send goes first.
        if (stopping())
            return;

        if (handle != nullptr && (firstLook || pastDelay))
            readState (pastDelay);

        // The version: of the microphone in use; during the start-up delay also of one found but
        // not opened; afterwards "-" while none is open.
        if (handle != nullptr)
            working.versionDigits = versionText (inUse.releaseNumber);
        else if (pastDelay)
            working.versionDigits = kAbsentVersionText;
        else if (found.has_value())
            working.versionDigits = versionText (found->releaseNumber);

        publish();
    }

    void serviceQueue()
    {
        if (takeQueue())
            publish();
    }

    // Sends the commands waiting now and serves a requested read; true when there was anything to
    // do. Commands are taken one at a time, so that one made meanwhile still finds the waiting
    // command of its control and takes its place; one made meanwhile waits for the next turn.
    bool takeQueue()
    {
        std::size_t count = 0;
        bool readNow = false;
        {
            const std::lock_guard lock (mutex);
            count = queue.size();
            readNow = std::exchange (readRequested, false);
        }

        for (std::size_t i = 0; i < count; ++i)
        {
            std::optional<QueuedCommand> c;
            {
                const std::lock_guard lock (mutex);
                c = sending = queue.takeFront();
            }
            if (! c.has_value())
                break;

            // A handle gone stale (the microphone was replugged since the last poll) is reopened
            // once, so that the user's command still arrives: on the same microphone only.
            if (handle != nullptr && ! send (*c) && reopenSameMicrophone() && ! send (*c))
                close();

            const std::lock_guard lock (mutex);
            sending.reset();
        }

        if (readNow && handle != nullptr)
        {
            Report report {};
            const int bytes = hid_get_feature_report (handle, report.data(), kReportSize);
            if (bytes < 0)
                close();
            else if (bytes > 1)
            {
                working.readReport = report;
                ++working.readCount;
            }
        }
        return count > 0 || readNow;
    }

    bool stopping() const
    {
        const std::lock_guard lock (mutex);
        return stopRequested;
    }

    bool send (const QueuedCommand& c)
    {
        const auto report = makeCommandReport (c.command, c.parameter);
        return hid_send_feature_report (handle, report.data(), kReportSize) >= 0;
    }

    void readState (bool isPoll)
    {
        // The commands this read can show: the thread sends and reads in turn, so every command
        // taken off the queue has gone out.
        std::uint64_t before = 0;
        {
            const std::lock_guard lock (mutex);
            before = queue.settledUpTo (lastPosted);
        }
        Report report {};
        const int count = hid_get_feature_report (handle, report.data(), kReportSize);

        // A transfer error drops the link; the next poll opens the microphone again.
        if (count < 0)
        {
            close();
            return;
        }

        // Anything but a whole report with ID 0 is no state of this device: not shown, not echoed.
        if (! isStateReport (report, count))
            return;

        working.state = report;
        working.stateIsPoll = isPoll;
        working.commandsDone = before;
        ++working.stateCount;
    }

    std::optional<DeviceInfo> open (const std::vector<DeviceInfo>& candidates)
    {
        const auto choice = chooseControlInterface (candidates, inUse);
        if (! choice.has_value())
        {
            working.device = {};
            return std::nullopt;
        }

        working.device = *choice;
        handle = hid_open_path (choice->path.toRawUTF8());
        if (handle != nullptr)
        {
            hid_set_nonblocking (handle, 1);

            // Another microphone than the one in use: what the user asked of that one is not
            // sent to this one.
            if (inUse.path.isNotEmpty() && ! sameMicrophone (*choice, inUse))
                dropQueue();
            inUse = *choice;
        }
        working.connected = handle != nullptr;
        return choice;
    }

    bool reopenSameMicrophone()
    {
        close();
        const auto candidates = controlInterfaces (enumerateMicrophoneInterfaces());
        const bool listed = std::any_of (candidates.begin(), candidates.end(), [this] (const DeviceInfo& c) { return sameMicrophone (c, inUse); });
        if (listed)
            open (candidates);
        return handle != nullptr && listed;
    }

    void dropQueue()
    {
        const std::lock_guard lock (mutex);
        queue.clear();
    }

    void close()
    {
        if (handle != nullptr)
            hid_close (handle);
        handle = nullptr;
        working.connected = false;
    }

    void publish()
    {
        const std::lock_guard lock (mutex);
        published = working;
    }

    void run()
    {
        auto nextPoll = Clock::now();
        for (;;)
        {
            {
                std::unique_lock lock (mutex);
                wake.wait_until (lock, nextPoll, [this] { return stopRequested || ! queue.empty() || readRequested; });
                if (stopRequested)
                {
                    // What the user set last still goes out (the owner waits a bounded time); the
                    // queue holds one command per control at most.
                    lock.unlock();
                    takeQueue();
                    break;
                }
            }

            const auto now = Clock::now();
            if (now >= nextPoll)
            {
                poll();
                nextPoll = std::max (nextPoll + std::chrono::milliseconds (pollPeriodMs), now);
            }
            else
            {
                serviceQueue();
            }
        }

        end();
    }

    // Closes the device and releases hidapi; the last thing the device side does.
    void end()
    {
        close();
        hid_exit();
        const std::lock_guard lock (mutex);
        finished = true;
        ended.notify_all();
    }
};

DeviceWorker::DeviceWorker (Threading threading) : shared (std::make_shared<Shared>())
{
    if (threading == Threading::ownThread)
        thread = std::thread ([state = shared] { state->run(); });
}

DeviceWorker::~DeviceWorker()
{
    if (! thread.joinable())
    {
        shared->end();
        return;
    }

    std::unique_lock lock (shared->mutex);
    shared->stopRequested = true;
    shared->wake.notify_all();

    // Commands still to send get the longer wait: the device may have to finish a transfer first.
    const bool commandsLeft = ! shared->queue.empty() || shared->sending.has_value();
    const auto wait = std::chrono::milliseconds (commandsLeft ? sendOnCloseDeadlineMs : shutdownWaitMs);
    const bool finished = shared->ended.wait_for (lock, wait, [this] { return shared->finished; });

    juce::StringArray unsent;
    if (! finished)
    {
        if (shared->sending.has_value())
            unsent.add (commandName (shared->sending->command));
        for (const auto& c : shared->queue.waiting())
            unsent.add (commandName (c.command));
    }
    lock.unlock();

    if (! unsent.isEmpty())
        juce::Logger::writeToLog ("Tessaphone Control: the microphone did not take these changes before closing: "
                                  + unsent.joinIntoString (", "));

    // A transfer that has not returned: the thread keeps its share of the state and ends by itself
    // once the transfer does, or with the process.
    if (finished)
        thread.join();
    else
        thread.detach();
}

std::uint64_t DeviceWorker::post (juce::uint8 command, juce::uint8 parameter)
{
    const std::lock_guard lock (shared->mutex);
    const auto number = ++shared->lastPosted;
    shared->queue.add ({ number, command, parameter });
    shared->wake.notify_all();
    return number;
}

void DeviceWorker::requestRead()
{
    const std::lock_guard lock (shared->mutex);
    shared->readRequested = true;
    shared->wake.notify_all();
}

DeviceSnapshot DeviceWorker::getSnapshot() const
{
    const std::lock_guard lock (shared->mutex);
    return shared->published;
}

void DeviceWorker::poll()
{
    jassert (! thread.joinable());
    shared->poll();
}

void DeviceWorker::serviceQueue()
{
    jassert (! thread.joinable());
    shared->serviceQueue();
}
} // namespace hid
