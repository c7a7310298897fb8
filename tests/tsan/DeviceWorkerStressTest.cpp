// SPDX-License-Identifier: GPL-3.0-or-later
#include "Emulator.h"
#include "hid/ControlCommand.h"
#include "hid/DeviceWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The window's thread posts mute clicks and mic-gain steps as fast as it can while the device
// thread sends, reads and publishes, a third thread takes snapshots, and the worker goes while
// commands still wait: every hand-over goes through the worker's lock, so the sanitizer sees no
// race, and the microphone ends in the state the commands imply.
TEST (DeviceWorkerHandover, WindowAndDeviceThreadShareNoUnsynchronisedData)
{
    auto& emulator = hidemu::Emulator::instance();
    emulator.reset();
    hidemu::Emulator::Faults slow;
    slow.transferDelayMs = 2;
    emulator.setFaults (slow);

    int clicks = 0;
    int lastGain = 0;
    {
        hid::DeviceWorker worker;
        std::atomic<bool> stop { false };
        std::thread viewer ([&] {
            std::uint64_t seen = 0;
            while (! stop.load())
                seen = std::max (seen, worker.getSnapshot().stateCount);
            EXPECT_GE (seen, 0u);
        });

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        {
            if (i % 3 == 0)
            {
                worker.post (static_cast<juce::uint8> (hid::ControlCommand::mute), hid::kMuteParameter);
                ++clicks;
            }
            lastGain = i % 32;
            worker.post (static_cast<juce::uint8> (hid::ControlCommand::micGain), (juce::uint8) lastGain);
            if (i % 50 == 0)
                worker.requestRead();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        stop = true;
        viewer.join();
    }

    EXPECT_EQ (emulator.getState()[4], clicks % 2);
    EXPECT_EQ (emulator.getState()[18], lastGain);
    EXPECT_EQ (emulator.getOpenHandleCount(), 0);
}
} // namespace
