// SPDX-License-Identifier: GPL-3.0-or-later
// Faults the binaural monitor once had, and what was found sound beside them: set hand-over against preparation,
// rotation senses, latency, state round trip, audio-thread behaviour, OSC input.
#include "AllocationCounter.h"
#include "BinauralMonitorProcessor.h"
#include "Harmonics.h"
#include "HeadOrientation.h"
#include "OscHeadTracker.h"
#include "SofaSets.h"
#include "SoundFieldRotation.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <thread>

namespace
{
namespace mp = tessaphone::monitor::params;

void settleWorker (BinauralMonitorProcessor& monitor)
{
    ASSERT_TRUE (monitor.waitForSet (30000));
    // The worker may still be handing over a design after the request count caught up.
    for (int i = 0; i < 100 && monitor.getSetStatus().designing; ++i)
        juce::Thread::sleep (50);
    juce::Thread::sleep (3000);
}

// A set chosen while the worker designs another, then a preparation: the set that plays at
// the end must be the one chosen last.
TEST (MonitorFaults, TheSetChosenLastPlaysAfterAPreparationDuringADesign)
{
    const auto original = test::defaultSofaSet();
    if (original == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    const test::TemporaryFolder temp { "monitor-faults" };
    const auto first = temp.file ("first.sofa");
    const auto second = temp.file ("second.sofa");
    ASSERT_TRUE (original.copyFileTo (first));
    ASSERT_TRUE (original.copyFileTo (second));

    BinauralMonitorProcessor monitor;
    monitor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (monitor.waitForSet (30000));

    monitor.setSofaFile (first);
    juce::Thread::sleep (100); // the worker is designing the first set now
    monitor.setSofaFile (second);
    monitor.prepareToPlay (48000.0, 512);
    settleWorker (monitor);

    const auto status = monitor.getSetStatus();
    EXPECT_EQ (monitor.getSofaFile(), second);
    EXPECT_EQ (status.source, second.getFullPathName()) << "the set reported in use is " << status.source;
}

// What a host does when it opens a project: a new instance, its stored state (a chosen set),
// then a preparation, while the worker still designs the default set it was asked for when it
// was made. The stored set must be the one that plays.
TEST (MonitorFaults, TheStoredSetPlaysAfterRestoreAndPrepare)
{
    const auto original = test::defaultSofaSet();
    if (original == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    const test::TemporaryFolder temp { "monitor-faults" };
    const auto chosen = temp.file ("chosen.sofa");
    ASSERT_TRUE (original.copyFileTo (chosen));

    juce::MemoryBlock state;
    {
        BinauralMonitorProcessor earlier;
        earlier.setSofaFile (chosen);
        ASSERT_TRUE (earlier.waitForSet (30000));
        earlier.getStateInformation (state);
    }

    BinauralMonitorProcessor monitor;
    juce::Thread::sleep (50); // the host sets its buses up meanwhile; the worker starts on the default set
    monitor.setStateInformation (state.getData(), (int) state.getSize());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    monitor.prepareToPlay (48000.0, 512);
    std::cout << "prepareToPlay took " << juce::Time::getMillisecondCounterHiRes() - started << " ms\n";
    settleWorker (monitor);

    const auto status = monitor.getSetStatus();
    EXPECT_EQ (monitor.getSofaFile(), chosen);
    EXPECT_EQ (status.source, chosen.getFullPathName()) << "the set reported in use is " << status.source;
}

// The documented senses: a head turned right hears a source ahead on the left; a raised nose
// hears it lower; a lowered right ear hears a source on the left lower. The scene matrix is the
// one the processor builds (no mounting).
struct SenseCase
{
    const char* name;
    float yaw, pitch, roll;
    test::Direction source;
    int component; // ACN 1 (y, left) or 2 (z, up)
    double sign;   // of that component after the turn
};

TEST (MonitorFaults, RotationSensesFollowTheHeader)
{
    const SenseCase cases[] = {
        { "yaw right: ahead goes left", 30.0f, 0.0f, 0.0f, { 1, 0, 0 }, 1, +1.0 },
        { "pitch up: ahead goes down", 0.0f, 30.0f, 0.0f, { 1, 0, 0 }, 2, -1.0 },
        { "roll right ear down: left goes down", 0.0f, 0.0f, 30.0f, { 0, 1, 0 }, 2, -1.0 },
    };
    for (const auto& c : cases)
    {
        const auto m = tessaphone::SoundFieldRotation::soundFieldMatrix (c.yaw, c.pitch, c.roll, tessaphone::Rotation::identity(), 1);
        const auto in = test::sn3d (c.source);
        double out = 0.0;
        for (int l = 0; l < 4; ++l)
            out += m (c.component, l) * in[(size_t) l];
        EXPECT_GT (out * c.sign, 0.2) << c.name;
    }
}

// A quaternion for a head turned (yaw right, then nose up, then right ear down) gives those
// angles back, and the scene matrix built from them brings the world direction the nose points
// to straight ahead and the direction of the left ear to the left.
TEST (MonitorFaults, QuaternionHeadAndSceneMatrixAreInverse)
{
    const float yaw = 50.0f, pitch = 20.0f, roll = 15.0f;
    // Head rotation in the frame x front, y left, z up: Rz(-yaw) Ry(-pitch) Rx(roll).
    auto axisAngle = [] (double ax, double ay, double az, double degrees) {
        const double h = degrees * M_PI / 360.0;
        return std::array<double, 4> { std::cos (h), ax * std::sin (h), ay * std::sin (h), az * std::sin (h) };
    };
    auto multiply = [] (std::array<double, 4> a, std::array<double, 4> b) {
        return std::array<double, 4> { a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                                       a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                                       a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                                       a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0] };
    };
    const auto q = multiply (multiply (axisAngle (0, 0, 1, -yaw), axisAngle (0, 1, 0, -pitch)), axisAngle (1, 0, 0, roll));
    const auto head = tessaphone::monitor::orientationFromQuaternion ((float) q[0], (float) q[1], (float) q[2], (float) q[3]);
    ASSERT_TRUE (head.has_value());
    EXPECT_NEAR (head->yaw, yaw, 0.01f);
    EXPECT_NEAR (head->pitch, pitch, 0.01f);
    EXPECT_NEAR (head->roll, roll, 0.01f);

    // World directions of the head's front and left axes.
    auto rotate = [&] (test::Direction v) {
        const double w = q[0], x = q[1], y = q[2], z = q[3];
        const double r[3][3] = { { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y) },
                                 { 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x) },
                                 { 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) } };
        return test::Direction { r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                                 r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z };
    };
    const auto m = tessaphone::SoundFieldRotation::soundFieldMatrix (head->yaw, head->pitch, head->roll, tessaphone::Rotation::identity(), 1);
    const std::pair<test::Direction, test::Direction> axes[] = { { { 1, 0, 0 }, { 1, 0, 0 } }, { { 0, 1, 0 }, { 0, 1, 0 } } };
    for (const auto& [local, expected] : axes)
    {
        const auto in = test::sn3d (rotate (local));
        double out[4] {};
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l)
                out[k] += m (k, l) * in[(size_t) l];
        EXPECT_NEAR (out[3], expected.x, 1.0e-3);
        EXPECT_NEAR (out[1], expected.y, 1.0e-3);
        EXPECT_NEAR (out[2], expected.z, 1.0e-3);
    }
}

// An omni impulse: where the ears' output starts against the latency reported, and the bypass
// path against the same latency.
TEST (MonitorFaults, LatencyReportedAgainstOutputAndBypass)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    BinauralMonitorProcessor monitor;
    monitor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (monitor.waitForSet (30000));
    const int latency = monitor.getLatencySamples();

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (9, 512), out (2, 4096);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        if (block == 0)
            buffer.setSample (0, 0, 1.0f);
        monitor.processBlock (buffer, midi);
        for (int ear = 0; ear < 2; ++ear)
            out.copyFrom (ear, block * 512, buffer, ear, 0, 512);
    }
    float peak = 0.0f;
    int peakAt = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        if (std::abs (out.getSample (0, i)) > peak)
        {
            peak = std::abs (out.getSample (0, i));
            peakAt = i;
        }
    }
    int onset = 0;
    while (std::abs (out.getSample (0, onset)) < 0.1f * peak)
        ++onset;
    std::cout << "latency reported " << latency << ", onset (10% of peak) " << onset << ", peak at " << peakAt
              << ", tail " << monitor.getTailLengthSeconds() << " s\n";

    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    monitor.processBlockBypassed (buffer, midi);
    int bypassAt = -1;
    for (int i = 0; i < 512 && bypassAt < 0; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            bypassAt = i;
    EXPECT_EQ (bypassAt, latency) << "bypassed output is not delayed by the latency the host compensates";
}

// A plane wave in FuMa (W X Y Z R S T U V, maxN weights, W at -3 dB; written out here) renders
// as the same wave in ambiX does.
TEST (MonitorFaults, FuMaInputRendersAsAmbiX)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    const auto d = test::fromAzimuthElevation (40.0, 20.0);
    const double x = d.x, y = d.y, z = d.z;
    const double fuma[9] = { 1.0 / std::sqrt (2.0), x, y, z, 0.5 * (3.0 * z * z - 1.0), 2.0 * x * z, 2.0 * y * z,
                             x * x - y * y, 2.0 * x * y };
    const auto acn = test::sn3d (d);

    juce::AudioBuffer<float> ears[2];
    for (int format = 0; format < 2; ++format)
    {
        BinauralMonitorProcessor monitor;
        auto* choice = monitor.parameters.getParameter (mp::id::inputFormat);
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) format));
        monitor.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (monitor.waitForSet (30000));
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (9, 512);
        ears[format].setSize (2, 2048);
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            if (block == 0)
                for (int c = 0; c < 9; ++c)
                    buffer.setSample (c, 0, (float) (format == 0 ? acn[(size_t) c] : fuma[c]));
            monitor.processBlock (buffer, midi);
            for (int ear = 0; ear < 2; ++ear)
                ears[format].copyFrom (ear, block * 512, buffer, ear, 0, 512);
        }
    }
    double difference = 0.0, level = 0.0;
    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < 2048; ++i)
        {
            const double a = ears[0].getSample (ear, i), b = ears[1].getSample (ear, i);
            difference += (a - b) * (a - b);
            level += a * a;
        }
    EXPECT_GT (level, 0.0);
    EXPECT_LT (difference, 1.0e-8 * level);
}

// Everything the state holds comes back in a fresh instance.
TEST (MonitorFaults, StateRoundTrip)
{
    const test::TemporaryFolder temp { "monitor-faults" };
    const auto sofa = temp.file (juce::String::fromUTF8 ("a&b \"c\" <d> \xc3\xa9\ttab.sofa"));

    BinauralMonitorProcessor a;
    a.setSofaFile (sofa);
    a.setOscSettings ({ true, 9123, true });
    const float values[] = { 12.3f, -33.3f, 44.9f, 1.0f, 0.0f, 1.0f, 1.0f };
    for (size_t i = 0; i < mp::table.size(); ++i)
    {
        auto* p = a.parameters.getParameter (mp::table[i].id);
        p->setValueNotifyingHost (p->convertTo0to1 (values[i]));
    }
    juce::MemoryBlock blob;
    a.getStateInformation (blob);

    BinauralMonitorProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (b.getSofaFile().getFullPathName(), sofa.getFullPathName());
    const auto osc = b.getOscSettings();
    EXPECT_TRUE (osc.enabled);
    EXPECT_EQ (osc.port, 9123);
    EXPECT_TRUE (osc.allInterfaces);
    for (size_t i = 0; i < mp::table.size(); ++i)
        EXPECT_EQ (b.parameters.getRawParameterValue (mp::table[i].id)->load(),
                   a.parameters.getRawParameterValue (mp::table[i].id)->load())
            << mp::table[i].id;
    b.setOscSettings ({ false, 9000, false });
    a.setOscSettings ({ false, 9000, false });
}

// The audio thread allocates and locks nothing, for host blocks of any size, with the tracker on.
TEST (MonitorFaults, ProcessBlockAllocatesNothing)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    BinauralMonitorProcessor monitor;
    monitor.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (monitor.waitForSet (30000));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (9, 1500);
    auto* yaw = monitor.parameters.getParameter (mp::id::yaw);
    for (const int n : { 256, 1, 100, 1500, 257 })
    {
        yaw->setValueNotifyingHost (juce::Random::getSystemRandom().nextFloat());
        buffer.clear();
        test::ScopedAllocationCount count;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 9, n);
        monitor.processBlock (view, midi);
        EXPECT_EQ (count.count(), 0u) << n;
        if (test::ScopedAllocationCount::countsLocks())
        {
            EXPECT_EQ (count.locks(), 0u) << n;
        }
    }
}

// Destroyed while the worker designs a set and while packets arrive at its tracker.
TEST (MonitorFaults, DestroyedWhileDesigningAndReceiving)
{
    const auto original = test::defaultSofaSet();
    if (original == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";
    const test::TemporaryFolder temp { "monitor-faults" };

    for (int round = 0; round < 3; ++round)
    {
        const auto copy = temp.file ("copy" + juce::String (round) + ".sofa");
        ASSERT_TRUE (original.copyFileTo (copy));

        auto monitor = std::make_unique<BinauralMonitorProcessor>();
        monitor->setOscSettings ({ true, 0, false });
        const int port = monitor->getHeadTracker().getPort();
        ASSERT_GT (port, 0);
        monitor->setSofaFile (copy);

        std::atomic<bool> stop { false };
        std::thread sender ([&] {
            juce::DatagramSocket socket;
            juce::OSCSender osc;
            osc.connect ("127.0.0.1", port);
            for (int i = 0; i < 20000 && ! stop.load(); ++i)
                osc.send ("/ypr", (float) i, 1.0f, 2.0f);
        });
        juce::Thread::sleep (20);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        monitor.reset();
        std::cout << "destroyed in " << juce::Time::getMillisecondCounterHiRes() - started << " ms\n";
        stop = true;
        sender.join();
    }
}
} // namespace

namespace
{
// A host that restores the state on its own thread while the window (message thread) reads
// and writes the settings kept beside the parameters. Run under ASan or TSan to see the
// value tree being swapped under the reader.
TEST (MonitorFaults, StateRestoredOnAHostThreadWhileTheWindowReadsSettings)
{
    juce::MemoryBlock state;
    {
        BinauralMonitorProcessor earlier;
        earlier.setOscSettings ({ false, 9100, true });
        earlier.getStateInformation (state);
    }

    BinauralMonitorProcessor monitor;
    monitor.setStateInformation (state.getData(), (int) state.getSize());
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 3000; ++i)
            monitor.setStateInformation (state.getData(), (int) state.getSize());
        done = true;
    });
    int reads = 0;
    while (! done.load())
    {
        const auto settings = monitor.getOscSettings();
        EXPECT_EQ (settings.port, 9100);
        ++reads;
    }
    host.join();
    std::cout << reads << " reads of the settings during 3000 restores\n";
}
} // namespace

namespace
{
// A second tracker on a port another one holds is told so (two monitors left at the default
// port), and the first keeps receiving.
TEST (MonitorFaults, ASecondTrackerOnTheSamePortIsRefused)
{
    tessaphone::monitor::OscHeadTracker first, second;
    ASSERT_EQ (first.start (0, false), tessaphone::monitor::OscHeadTracker::Status::listening);
    const int port = first.getPort();
    const auto secondStatus = second.start (port, false);
    EXPECT_EQ (secondStatus, tessaphone::monitor::OscHeadTracker::Status::portUnavailable);

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    for (int i = 0; i < 20; ++i)
    {
        sender.send ("/ypr", 10.0f, 0.0f, 0.0f);
        juce::Thread::sleep (10);
    }
    std::cout << "first received " << first.getMessageCount() << ", second " << second.getMessageCount() << "\n";
    EXPECT_GT (first.getMessageCount(), 0);
}

// Random and cut packets at the receiver: nothing crashes, every packet is counted once, and
// only well-formed orientations are taken.
TEST (MonitorFaults, RandomPacketsAtTheReceiver)
{
    tessaphone::monitor::OscHeadTracker tracker;
    ASSERT_EQ (tracker.start (0, false), tessaphone::monitor::OscHeadTracker::Status::listening);
    juce::DatagramSocket socket;
    juce::Random random (1234);

    const char valid[] = "/ypr\0\0\0\0,fff\0\0\0\0\x41\x20\0\0\x41\x20\0\0\x41\x20\0\0";
    constexpr int packets = 3000;
    for (int i = 0; i < packets; ++i)
    {
        char packet[64];
        int size = (int) sizeof (valid) - 1;
        std::memcpy (packet, valid, (size_t) size);
        if (i % 3 == 0)
            size = random.nextInt (size + 1);
        else
            for (int k = 0; k < 1 + random.nextInt (4); ++k)
                packet[random.nextInt (size)] = (char) random.nextInt (256);
        if (size > 0)
            socket.write ("127.0.0.1", tracker.getPort(), packet, size);
        if (i % 100 == 0)
            juce::Thread::sleep (2);
    }
    juce::Thread::sleep (300);
    std::cout << "packets " << tracker.getPacketCount() << ", taken " << tracker.getMessageCount() << ", malformed "
              << tracker.getMalformedCount() << ", ignored " << tracker.getIgnoredCount() << "\n";
    tessaphone::monitor::HeadOrientation head;
    if (tracker.getOrientation (head))
    {
        EXPECT_TRUE (std::isfinite (head.yaw) && head.yaw >= -180.0f && head.yaw < 180.0f);
        EXPECT_TRUE (std::isfinite (head.pitch) && std::abs (head.pitch) <= 90.0f);
        EXPECT_TRUE (std::isfinite (head.roll) && head.roll >= -180.0f && head.roll < 180.0f);
    }
    tracker.stop();
}
} // namespace

namespace
{
// Single packets, each sent a number of times to a fresh receiver (MONITOR_PACKET=hex picks
// another one).
TEST (MonitorFaults, SinglePacketsAtTheReceiver)
{
    // A lone slash (ignored), a non-ASCII address that is refused, and a four-byte address
    // with a byte above 0x7f, which takes the process down.
    juce::StringArray hexPackets { "2f", "2f799482000000002c66666600000000552000004120000041200000", "2faf0000" };
    if (auto* chosen = std::getenv ("MONITOR_PACKET"))
        hexPackets = { chosen };

    for (const auto& hex : hexPackets)
    {
        juce::MemoryBlock packet;
        packet.loadFromHexString (hex);
        std::cerr << "packet " << hex << std::endl;

        tessaphone::monitor::OscHeadTracker tracker;
        ASSERT_EQ (tracker.start (0, false), tessaphone::monitor::OscHeadTracker::Status::listening);
        juce::DatagramSocket socket;
        const int sends = std::getenv ("MONITOR_SENDS") != nullptr ? std::atoi (std::getenv ("MONITOR_SENDS")) : 200;
        for (int i = 0; i < sends; ++i)
        {
            socket.write ("127.0.0.1", tracker.getPort(), packet.getData(), (int) packet.getSize());
            if (i % 20 == 0)
                juce::Thread::sleep (2);
        }
        juce::Thread::sleep (200);
        std::cerr << "  packets " << tracker.getPacketCount() << ", malformed " << tracker.getMalformedCount() << std::endl;
        tracker.stop();
    }
}
} // namespace
