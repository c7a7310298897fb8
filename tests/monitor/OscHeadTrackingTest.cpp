// SPDX-License-Identifier: GPL-3.0-or-later
// Head tracking over OSC, end to end: a real OSC client (liblo's oscsend) sends to the monitor's
// port and the monitor renders a frontal click as it does with the same head set by its
// parameters; packets of every wrong kind change nothing and are counted; the port and the
// interface the receiver binds to are the ones asked for.
#include "BinauralMonitorProcessor.h"
#include "Harmonics.h"
#include "OscPackets.h"
#include "OscRotation.h"
#include "SofaSets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
using tessaphone::monitor::HeadOrientation;
using tessaphone::monitor::OscHeadTracker;

constexpr int blockSize = 512;

// Waits for a condition that another thread brings about; generous for a busy machine.
bool waitUntil (const std::function<bool()>& condition, double seconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

bool send (int port, const test::osc::Bytes& packet, const char* address = "127.0.0.1")
{
    juce::DatagramSocket sender (false);
    return sender.write (address, port, packet.data(), (int) packet.size()) == (int) packet.size();
}

// A UDP port nobody uses now (taken and given back).
int freePort()
{
    juce::DatagramSocket probe (false);
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}

bool hasOscsend() { return juce::File ("/usr/bin/oscsend").existsAsFile() || juce::File ("/usr/local/bin/oscsend").existsAsFile(); }

//==============================================================================
// The monitor with its set designed, shared by the rendering cases (designing takes seconds).
class OscRendering : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test::defaultSofaSet() == juce::File())
            return;
        monitor = new BinauralMonitorProcessor();
        monitor->prepareToPlay (48000.0, blockSize);
        monitor->waitForSet (60000);
    }

    static void TearDownTestSuite()
    {
        delete monitor;
        monitor = nullptr;
    }

    void SetUp() override
    {
        if (monitor == nullptr)
            GTEST_SKIP() << "no default SOFA set installed";
        if (! hasOscsend())
            GTEST_SKIP() << "oscsend is not installed (scripts/setup.sh installs liblo-tools)";
        monitor->setOscSettings ({ false, 9000, false });
        setHead ({}, false);
    }

    void TearDown() override
    {
        if (monitor != nullptr)
            monitor->setOscSettings ({ false, 9000, false });
    }

    static void set (const char* id, float value)
    {
        auto* parameter = monitor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static void setHead (HeadOrientation head, bool flips)
    {
        set ("yaw", head.yaw);
        set ("pitch", head.pitch);
        set ("roll", head.roll);
        for (const char* id : { "flipYaw", "flipPitch", "flipRoll" })
            set (id, flips ? 1.0f : 0.0f);
    }

    // Both ears for a click from straight ahead (or from another azimuth), after silent blocks
    // in which the rotation settles and the last render's tail dies away.
    static juce::AudioBuffer<float> renderFrontalClick (double azimuth = 0.0)
    {
        const auto gains = test::sn3d (test::fromAzimuthElevation (azimuth, 0.0));
        juce::AudioBuffer<float> buffer (9, blockSize), out (2, 16 * blockSize);
        juce::MidiBuffer midi;
        for (int block = -24; block < 16; ++block)
        {
            buffer.clear();
            if (block == 0)
                for (int c = 0; c < 9; ++c)
                    buffer.setSample (c, 0, (float) gains[(size_t) c]);
            monitor->processBlock (buffer, midi);
            if (block >= 0)
                for (int ear = 0; ear < 2; ++ear)
                    out.copyFrom (ear, block * blockSize, buffer, ear, 0, blockSize);
        }
        return out;
    }

    static double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double worst = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (ear, i) - b.getSample (ear, i)));
        return worst;
    }

    static inline BinauralMonitorProcessor* monitor = nullptr;
};

std::string number (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

std::string quaternionArguments (const test::Quaternion& q)
{
    return "ffff " + number (q[0]) + " " + number (q[1]) + " " + number (q[2]) + " " + number (q[3]);
}

// What each receiver that defines a message does with it, written from that receiver's own
// definition as the head's turn in the frame x front, y left, z up.
constexpr double toRadians = test::radiansPerDegree;

// The head's yaw, pitch and roll: the scene is turned by the passive turns about z, y and x
// (yaw first), Rx'(roll) Ry'(pitch) Rz'(yaw) with R'(t) = R(-t); the head by its inverse.
test::Matrix headForHeadAngles (double yaw, double pitch, double roll)
{
    const auto scene = test::multiply (test::multiply (test::aboutX (-roll * toRadians), test::aboutY (-pitch * toRadians)),
                                       test::aboutZ (-yaw * toRadians));
    return test::transposed (scene);
}

// The scene's yaw, pitch and roll: the scene is turned by Rx(roll) Ry(pitch) Rz(yaw).
test::Matrix headForSceneAngles (double yaw, double pitch, double roll)
{
    const auto scene = test::multiply (test::multiply (test::aboutX (roll * toRadians), test::aboutY (pitch * toRadians)),
                                       test::aboutZ (yaw * toRadians));
    return test::transposed (scene);
}

test::Quaternion aboutAxis (int axis, double degrees)
{
    test::Quaternion q { std::cos (degrees * toRadians / 2), 0, 0, 0 };
    q[(size_t) axis + 1] = std::sin (degrees * toRadians / 2);
    return q;
}

TEST_F (OscRendering, EachMessageTurnsTheSceneAsItsOwnReceiverDefinesIt)
{
    struct Case
    {
        std::string message;  // oscsend's address, types and values
        bool flips;           // the flip switches on while tracking
        test::Matrix head;    // the head's turn by the receiver's definition
        double azimuth = 0.0; // of the click: a roll shows on a source at the side
    };
    // Turns whose angles in the monitor's parameters fall on their 0.1-degree steps: the head's
    // turn for yaw 30, pitch 20, roll 10, and the scene's turn that is its inverse.
    const auto headTurn = test::headQuaternion (30, 20, 10);
    const test::Quaternion sceneTurn { headTurn[0], -headTurn[1], -headTurn[2], -headTurn[3] };
    const Case cases[] = {
        // The head's angles: a positive yaw turns it left, a positive pitch lowers the nose.
        { "/ypr fff 90 0 0", false, headForHeadAngles (90, 0, 0) },
        { "/ypr iii 90 0 0", false, headForHeadAngles (90, 0, 0) },
        { "/ypr fff 0 30 0", false, headForHeadAngles (0, 30, 0) },
        { "/ypr fff 0 0 30", false, headForHeadAngles (0, 0, 30), 90.0 },
        { "/ypr fff 30 20 10", false, headForHeadAngles (30, 20, 10) },
        // The head's quaternion.
        { "/quaternion " + quaternionArguments (aboutAxis (2, 90)), false, test::quaternionMatrix (aboutAxis (2, 90)) },
        { "/quaternion " + quaternionArguments (aboutAxis (1, 30)), false, test::quaternionMatrix (aboutAxis (1, 30)) },
        { "/quaternion " + quaternionArguments (aboutAxis (0, 30)), false, test::quaternionMatrix (aboutAxis (0, 30)), 90.0 },
        { "/quaternion " + quaternionArguments (headTurn), false, test::quaternionMatrix (headTurn) },
        // The scene's angles and quaternion.
        { "/SceneRotator/ypr fff -40 0 0", false, headForSceneAngles (-40, 0, 0) },
        { "/SceneRotator/ypr fff 0 -15 0", false, headForSceneAngles (0, -15, 0) },
        { "/SceneRotator/ypr fff 0 0 25", false, headForSceneAngles (0, 0, 25), 90.0 },
        { "/SceneRotator/ypr fff -40 -15 25", false, headForSceneAngles (-40, -15, 25) },
        { "/SceneRotator/quaternions " + quaternionArguments (aboutAxis (2, -40)), false, test::transposed (test::quaternionMatrix (aboutAxis (2, -40))) },
        { "/SceneRotator/quaternions " + quaternionArguments (aboutAxis (1, -15)), false, test::transposed (test::quaternionMatrix (aboutAxis (1, -15))) },
        { "/SceneRotator/quaternions " + quaternionArguments (aboutAxis (0, 25)), false, test::transposed (test::quaternionMatrix (aboutAxis (0, 25))), 90.0 },
        { "/SceneRotator/quaternions " + quaternionArguments (sceneTurn), false, test::transposed (test::quaternionMatrix (sceneTurn)) },
        // The flips reverse the angles that the message gives.
        { "/ypr fff 30 20 10", true, headForHeadAngles (30, 20, 10) },
        { "/SceneRotator/quaternions " + quaternionArguments (sceneTurn), true, test::transposed (test::quaternionMatrix (sceneTurn)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message + (c.flips ? " (flipped)" : ""));
        monitor->setOscSettings ({ false, 9000, false });
        setHead ({}, false);
        const auto ahead = renderFrontalClick (c.azimuth);
        const double peak = ahead.getMagnitude (0, ahead.getNumSamples());
        ASSERT_GT (peak, 1e-3);

        const auto angles = test::parametersFor (c.head);
        const double sign = c.flips ? -1.0 : 1.0;
        setHead ({ (float) (sign * angles[0]), (float) (sign * angles[1]), (float) (sign * angles[2]) }, false);
        const auto wanted = renderFrontalClick (c.azimuth);
        ASSERT_GT (largestDifference (wanted, ahead), 0.05 * peak) << "the case does not turn the head enough to show";

        // The parameters stay away from the head the tracker gives.
        setHead ({ 5, -5, 5 }, c.flips);
        const int port = freePort();
        monitor->setOscSettings ({ true, port, false });
        const auto& tracker = monitor->getHeadTracker();
        ASSERT_EQ (tracker.getStatus(), OscHeadTracker::Status::listening);
        const auto before = tracker.getMessageCount();
        const auto command = "oscsend 127.0.0.1 " + std::to_string (port) + " " + c.message + " >/dev/null 2>&1";
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
        ASSERT_TRUE (waitUntil ([&] { return tracker.getMessageCount() == before + 1; })) << "not received";

        const auto got = renderFrontalClick (c.azimuth);
        EXPECT_TRUE (monitor->isTracking());
        EXPECT_LT (largestDifference (got, wanted), 1e-3 * peak);
    }
}

// A port that another program holds (or another monitor in the same host): the monitor says so
// and goes on rendering from its parameters.
TEST_F (OscRendering, APortInUseIsReportedAndTheParametersGoOn)
{
    struct Case
    {
        const char* occupant;
        bool occupantOnAll; // else on loopback
        bool trackerOnAll;
    };
    const Case cases[] = {
        { "a program on all interfaces", true, false },
        { "a program on loopback", false, true },
        { "a program on loopback", false, false },
        { "another monitor", false, false },
    };

    setHead ({ 60, 0, 0 }, false);
    const auto wanted = renderFrontalClick();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.occupant) + (c.trackerOnAll ? ", tracker on all" : ", tracker on loopback"));
        int port = 0;
        int occupant = -1;
        OscHeadTracker otherMonitor;
        if (juce::String (c.occupant) == "another monitor")
        {
            ASSERT_EQ (otherMonitor.start (0, c.occupantOnAll), OscHeadTracker::Status::listening);
            port = otherMonitor.getPort();
        }
        else
        {
            occupant = ::socket (AF_INET, SOCK_DGRAM, 0);
            ASSERT_GE (occupant, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = c.occupantOnAll ? htonl (INADDR_ANY) : htonl (INADDR_LOOPBACK);
            ASSERT_EQ (::bind (occupant, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
            socklen_t length = sizeof (address);
            ::getsockname (occupant, reinterpret_cast<sockaddr*> (&address), &length);
            port = ntohs (address.sin_port);
        }

        monitor->setOscSettings ({ true, port, c.trackerOnAll });
        EXPECT_EQ (monitor->getHeadTracker().getStatus(), OscHeadTracker::Status::portUnavailable);
        const auto got = renderFrontalClick();
        EXPECT_FALSE (monitor->isTracking());
        EXPECT_LT (largestDifference (got, wanted), 1e-6);
        if (occupant >= 0)
            ::close (occupant);
        monitor->setOscSettings ({ false, 9000, false });
    }
}

//==============================================================================
// The tracker alone, on a port of its own, fed packets written byte by byte.
class OscPacketsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (tracker.start (0, false), OscHeadTracker::Status::listening);
        port = tracker.getPort();
        ASSERT_GT (port, 0);
    }

    // Sends and waits until the receiver has dealt with the packet.
    void deliver (const test::osc::Bytes& packet)
    {
        const auto before = tracker.getPacketCount();
        ASSERT_TRUE (send (port, packet));
        ASSERT_TRUE (waitUntil ([&] { return tracker.getPacketCount() == before + 1; })) << "the packet was not counted";
    }

    HeadOrientation orientation() const
    {
        HeadOrientation head;
        EXPECT_TRUE (tracker.getOrientation (head));
        return head;
    }

    OscHeadTracker tracker;
    int port = 0;
};

TEST_F (OscPacketsTest, BundlesAreOpenedInOrder)
{
    using namespace test::osc;
    deliver (bundle ({ floatMessage ("/ypr", { 1, 2, 3 }), nested (floatMessage ("/SceneRotator/ypr", { 4, 5, 6 }), 3),
                       floatMessage ("/elsewhere", { 7 }) }));
    EXPECT_EQ (orientation(), (HeadOrientation { 4, 5, -6 }));
    EXPECT_EQ (tracker.getMessageCount(), 2);
    EXPECT_EQ (tracker.getIgnoredCount(), 1);
    EXPECT_EQ (tracker.getMalformedCount(), 0);
}

// A bridge from head trackers sends one head orientation (yaw to the left, pitch, roll) as
// /SceneRotator/ypr [-yaw, pitch, -roll], /SceneRotator/quaternions [w, -x, y, -z] and
// /ypr [yaw, pitch, roll]: each must give the same head. Its pitch goes to the two receivers
// unchanged although one turns the scene by it and the other the head, so the scene's two
// messages are compared for pitch alone; and its two scene messages agree for a turn about one
// axis (for a combined turn they compose the axes in opposite orders), so turns about one axis
// are compared.
TEST_F (OscPacketsTest, OneHeadTurnAsABridgeSendsItGivesOneOrientation)
{
    using namespace test::osc;
    struct Turn
    {
        float yaw, pitch, roll;
        bool headAnglesToo;
    };
    for (const auto& t : { Turn { 35, 0, 0, true }, Turn { 0, 0, 20, true }, Turn { -120, 0, 0, true }, Turn { 0, 0, -70, true },
                           Turn { 0, 25, 0, false }, Turn { 0, -60, 0, false } })
    {
        SCOPED_TRACE (std::to_string (t.yaw) + " " + std::to_string (t.pitch) + " " + std::to_string (t.roll));
        const auto q = test::product (test::product (aboutAxis (2, t.yaw), aboutAxis (1, t.pitch)), aboutAxis (0, t.roll));
        std::vector<Bytes> packets { floatMessage ("/SceneRotator/ypr", { -t.yaw, t.pitch, -t.roll }),
                                     floatMessage ("/SceneRotator/quaternions", { (float) q[0], (float) -q[1], (float) q[2], (float) -q[3] }) };
        if (t.headAnglesToo)
            packets.push_back (floatMessage ("/ypr", { t.yaw, t.pitch, t.roll }));

        std::vector<test::Matrix> heads;
        for (const auto& packet : packets)
        {
            deliver (packet);
            const auto head = orientation();
            heads.push_back (test::headMatrix (head.yaw, head.pitch, head.roll));
        }
        for (size_t i = 1; i < heads.size(); ++i)
            for (size_t e = 0; e < 9; ++e)
                EXPECT_NEAR (heads[i][e], heads[0][e], 1e-4) << "message " << i << ", element " << e;
    }
}

TEST_F (OscPacketsTest, MalformedPacketsChangeNothingAndAreCounted)
{
    using namespace test::osc;
    const float nan = std::nanf (""), inf = INFINITY;
    const auto good = floatMessage ("/ypr", { 50, 60, 70 });
    struct Case
    {
        const char* name;
        Bytes packet;
    };
    const Case cases[] = {
        { "a string argument", message ("/ypr", ",ffs", { 50, 60, 0 }) },
        { "an unknown type tag", message ("/ypr", ",ffq", { 50, 60, 70 }) },
        { "no type tags", [] { Bytes b; appendString (b, "/ypr"); appendFloat (b, 50); return b; }() },
        { "two arguments", floatMessage ("/ypr", { 50, 60 }) },
        { "four arguments to /ypr", floatMessage ("/SceneRotator/ypr", { 50, 60, 70, 80 }) },
        { "three arguments to /quaternion", floatMessage ("/quaternion", { 0.5f, 0.5f, 0.5f }) },
        { "no arguments", floatMessage ("/SceneRotator/quaternions", {}) },
        { "NaN yaw", floatMessage ("/ypr", { nan, 60, 70 }) },
        { "infinite roll", floatMessage ("/SceneRotator/ypr", { 50, 60, inf }) },
        { "NaN in a quaternion", floatMessage ("/quaternion", { 1, 0, nan, 0 }) },
        { "a zero quaternion", floatMessage ("/quaternion", { 0, 0, 0, 0 }) },
        { "cut short", Bytes (good.begin(), good.end() - 4) },
        { "cut inside the address", Bytes (good.begin(), good.begin() + 6) },
        { "not a message", Bytes { 'x', 'y', 'z', 0, 0, 0, 0, 0 } },
        { "a bundle of a bad message", bundle ({ floatMessage ("/ypr", { 50, 60 }) }) },
        { "a bundle element longer than the bundle", [&] { auto b = bundle ({ good }); b[19] += 8; return b; }() },
        { "a bundle nested too deep", nested (good, 12) },
        // Found by the fuzzer: a blob that claims more bytes than the message holds, before
        // another blob (whose size the reader took from far past the packet).
        { "a blob longer than the message", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",bb"); appendInt (b, 0x7ffffff0u); appendInt (b, 0); return b; }() },
        { "a bundle element of zero bytes", [&] { auto b = bundle ({}); appendInt (b, 0); return b; }() },
        // Found by the fuzzer: the framework's reader failed on the address (not UTF-8).
        { "an address that is not UTF-8", Bytes { '/', 'S', 'c', 0xaf, 'n', 'e', 'R', 'o', 't', 'a', 'a', 0, 0, 0, 'r', 0, 0, 0, 0, 0, 0, 0, 'A', 'R', 'o', 't', 'a', 'a', 0, 'A', 0x1b, 0, 0 } },
        // Each level is 20 bytes: as deep as the largest datagram allows (65507 bytes).
        { "bundles nested as deep as a datagram goes", nested (good, (65507 - (int) good.size()) / 20) },
    };

    deliver (floatMessage ("/ypr", { 10, 20, 30 }));
    const HeadOrientation known { -10, -20, 30 };
    ASSERT_EQ (orientation(), known);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto messages = tracker.getMessageCount(), malformed = tracker.getMalformedCount();
        deliver (c.packet);
        EXPECT_EQ (orientation(), known);
        EXPECT_EQ (tracker.getMessageCount(), messages);
        EXPECT_EQ (tracker.getMalformedCount(), malformed + 1);
    }

    // Still listening: a good message after all of them is taken.
    deliver (good);
    EXPECT_EQ (orientation(), (HeadOrientation { -50, -60, 70 }));
}

// Loopback only: a packet to another address of the machine is not heard. The machine's own
// addresses are not used: the test makes a network namespace of its own, with a second address
// (from the documentation range) on its loopback device, and sends there. Needs the right to
// make namespaces (root in CI); skipped without it.
TEST (OscInterfaces, LoopbackOnlyDoesNotHearAnotherAddress)
{
    const int original = ::open ("/proc/thread-self/ns/net", O_RDONLY);
    ASSERT_GE (original, 0);
    if (::unshare (CLONE_NEWNET) != 0)
    {
        ::close (original);
        GTEST_SKIP() << "cannot make a network namespace here";
    }

    const char* other = "192.0.2.1";
    const bool ready = std::system ("ip link set lo up && ip addr add 192.0.2.1/32 dev lo") == 0;
    if (ready)
    {
        for (const bool allInterfaces : { false, true })
        {
            SCOPED_TRACE (allInterfaces ? "all interfaces" : "loopback only");
            OscHeadTracker tracker;
            ASSERT_EQ (tracker.start (0, allInterfaces), OscHeadTracker::Status::listening);
            ASSERT_TRUE (send (tracker.getPort(), test::osc::floatMessage ("/ypr", { 10, 0, 0 }), other));
            // A packet to loopback after it: once that is counted, the first would have been too.
            ASSERT_TRUE (send (tracker.getPort(), test::osc::floatMessage ("/elsewhere", {})));
            ASSERT_TRUE (waitUntil ([&] { return tracker.getIgnoredCount() == 1; }));
            if (allInterfaces)
            {
                ASSERT_TRUE (waitUntil ([&] { return tracker.getMessageCount() == 1; }));
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            EXPECT_EQ (tracker.getMessageCount(), allInterfaces ? 1 : 0);
        }
    }

    ASSERT_EQ (::setns (original, CLONE_NEWNET), 0);
    ::close (original);
    if (! ready)
        GTEST_SKIP() << "cannot give the namespace's loopback another address";
}
} // namespace
