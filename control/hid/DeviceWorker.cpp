// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceWorker.h"

#include "ControlCommand.h"
#include "ControlInterface.h"
#include "VersionText.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace hid
{
namespace
{
struct QueuedCommand
{
    std::uint64_t number;
    juce::uint8 command, parameter;
};

using Clock = std::chrono::steady_clock;

// Commands that set a value: a newer one of the same kind makes an older one still queued
// pointless. Toggles and the store command are sent as often as they were made.
bool setsAValue (juce::uint8 command) noexcept
{
    const auto c = (ControlCommand) command;
    return c != ControlCommand::mute && c != ControlCommand::mode && c != ControlCommand::storeOffsets;
}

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
    std::deque<QueuedCommand> queue;
    std::uint64_t lastPosted = 0;
    bool readRequested = false;
    bool stopRequested = false;
    bool finished = false;
    DeviceSnapshot published;

    hid_device* handle = nullptr;
    DeviceInfo inUse; // the interface opened last: path and serial number say which microphone
    int pollsDone = 0;
    std::uint64_t handled = 0; // the last command sent (or dropped)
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

    // Sends the queued commands and serves a requested read; true when there was anything to do.
    bool takeQueue()
    {
        std::deque<QueuedCommand> commands;
        bool readNow = false;
        {
            const std::lock_guard lock (mutex);
            commands.swap (queue);
            readNow = std::exchange (readRequested, false);
        }

        for (const auto& c : commands)
        {
            // A handle gone stale (the microphone was replugged since the last poll) is reopened
            // once, so that the user's command still arrives: on the same microphone only.
            if (handle != nullptr && ! send (c) && reopenSameMicrophone() && ! send (c))
                close();
            handled = c.number;
        }

        if (readNow && handle != nullptr)
        {
            Report report {};
            const int count = hid_get_feature_report (handle, report.data(), kReportSize);
            if (count < 0)
                close();
            else if (count > 1)
            {
                working.readReport = report;
                ++working.readCount;
            }
        }
        return ! commands.empty() || readNow;
    }

    bool send (const QueuedCommand& c)
    {
        const auto report = makeCommandReport (c.command, c.parameter);
        return hid_send_feature_report (handle, report.data(), kReportSize) >= 0;
    }

    void readState (bool isPoll)
    {
        // The commands this read can show.
        const auto before = handled;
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
        if (! queue.empty())
            handled = queue.back().number;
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
                    // What the user set last still goes out (the owner waits a bounded time).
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
    const bool finished = shared->ended.wait_for (lock, std::chrono::milliseconds (shutdownWaitMs), [this] { return shared->finished; });
    lock.unlock();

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

    // A value the device has not been sent yet is replaced by the newer one (a drag on a slow
    // device sends its last value, not every step), unless a toggle or store comes after it.
    auto& queue = shared->queue;
    if (setsAValue (command))
        for (auto it = queue.rbegin(); it != queue.rend() && setsAValue (it->command); ++it)
            if (it->command == command)
            {
                queue.erase (std::next (it).base());
                break;
            }

    queue.push_back ({ number, command, parameter });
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
