// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's audio callback neither allocates nor locks while a head tracker streams its
// orientation over OSC and the set is changed.
#include "AllocationCounter.h"
#include "MonitorFixture.h"
#include "SofaSets.h"
#include "TemporaryFolder.h"

#include <juce_osc/juce_osc.h>

#include <atomic>

namespace
{
using namespace monitor_test;

TEST (MonitorRealTimeSafety, TrackerTrafficAndASetChangeCostTheCallbackNoAllocationOrLock)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";

    const test::TemporaryFolder scratch { "monitor-rt" };
    const auto& folder = scratch.get();
    const auto chosen = folder.getChildFile ("chosen.sofa");
    ASSERT_TRUE (test::defaultSofaSet().copyFileTo (chosen));

    DesignKeeper designs;
    auto monitor = makeMonitor (2, 256);
    const int port = freePort();
    monitor->setOscSettings ({ true, port, false });
    ASSERT_EQ (monitor->getHeadTracker().getStatus(), tessaphone::monitor::OscHeadTracker::Status::listening);

    // A tracker on another thread: a slowly turning head, a message every millisecond, in
    // plain messages and in bundles, bounded in count.
    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    std::thread tracker ([&] {
        juce::OSCSender sender;
        if (! sender.connect ("127.0.0.1", port))
            return;
        for (int i = 0; i < 20000 && ! stop.load(); ++i)
        {
            const float yaw = (float) (i % 360) - 180.0f;
            if (i % 2 == 0)
            {
                sender.send ("/ypr", yaw, 10.0f, -5.0f);
            }
            else
            {
                juce::OSCBundle bundle;
                bundle.addElement (juce::OSCMessage ("/ypr", yaw, 10.0f, -5.0f));
                sender.send (bundle);
            }
            ++sent;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto input = planeWave (ambiXGains (test::fromAzimuthElevation (30, 0)), test::whiteNoise (256, 9, 0.3f), 0);
    juce::AudioBuffer<float> buffer (9, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0, locks = 0;
    bool finite = true;
    auto processOne = [&] {
        buffer.makeCopyOf (input, true);
        {
            test::ScopedAllocationCount count;
            monitor->processBlock (buffer, midi);
            allocations += count.count();
            locks += count.locks();
        }
        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                finite = finite && std::isfinite (buffer.getSample (ear, i));
        std::this_thread::sleep_for (std::chrono::milliseconds (5)); // about real time
    };

    // Warm-up, then blocks until the tracker's orientation is in use.
    for (int i = 0; i < 8; ++i)
        processOne();
    allocations = locks = 0;
    const auto tracked = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (! monitor->isTracking() && juce::Time::getMillisecondCounterHiRes() < tracked)
        processOne();
    EXPECT_TRUE (monitor->isTracking()) << "no orientation arrived; " << sent.load() << " messages sent";

    for (int i = 0; i < 40; ++i)
        processOne();

    // The set changes while audio and tracker traffic run.
    monitor->setSofaFile (chosen);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (! monitor->waitForSet (0) && juce::Time::getMillisecondCounterHiRes() < deadline)
        processOne();
    for (int i = 0; i < 40; ++i)
        processOne();

    stop = true;
    tracker.join();

    EXPECT_EQ (monitor->getSetStatus().source, chosen.getFullPathName());
    EXPECT_GT (monitor->getHeadTracker().getMessageCount(), 10);
    EXPECT_EQ (monitor->getHeadTracker().getMalformedCount(), 0);
    // /ypr carries the head's angles with pitch lowering the nose: -10 in the monitor's senses.
    EXPECT_FLOAT_EQ (monitor->getCurrentOrientation().pitch, -10.0f) << "the tracker's pitch in use";
    EXPECT_TRUE (finite);
    EXPECT_EQ (allocations, 0u);
    if (test::ScopedAllocationCount::countsLocks())
    {
        EXPECT_EQ (locks, 0u);
    }

    monitor.reset();
}
} // namespace
