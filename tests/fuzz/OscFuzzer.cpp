// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary datagrams to the monitor's head tracker, the whole way a packet goes: each input as
// one UDP datagram over loopback to a tracker listening on a port of its own (its receiving
// thread, the packet decoding, the interpretation), and the fuzzer waits until the tracker has
// counted it. Checked: nothing
// crashes; each datagram of four bytes or more counts as exactly one packet (shorter ones as
// none); the orientation changes only when a message of ours was taken, and is always finite
// and in range; a message is taken only from a datagram that holds one of our addresses.
#include "OscHeadTracker.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
using tessaphone::monitor::HeadOrientation;
using tessaphone::monitor::OscHeadTracker;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "osc fuzzer: %s\n", what);
        std::abort();
    }
}

// Created once and kept for the life of the process: the fuzzer exits without unwinding.
struct Loopback
{
    Loopback()
    {
        check (tracker.start (0, false) == OscHeadTracker::Status::listening, "the tracker cannot listen");
        port = tracker.getPort();
    }

    OscHeadTracker tracker;
    juce::DatagramSocket sender { false };
    int port = 0;
};

Loopback& loopback()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new Loopback();
    juce::ignoreUnused (initialiser);
    return *instance;
}

// A message of an address the tracker ignores: sent after a datagram too short to count, so
// that the wait has something to end on.
const std::uint8_t sentinel[] = { '/', 'f', 'u', 'z', 'z', 0, 0, 0, ',', 0, 0, 0 };

// The largest datagram that IPv4 carries.
constexpr std::size_t largestDatagram = 65507;

bool waitForPackets (const OscHeadTracker& tracker, juce::int64 count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (tracker.getPacketCount() < count)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool contains (const std::uint8_t* data, std::size_t size, const char* text)
{
    const auto length = std::strlen (text) + 1; // with its terminating zero, as OSC writes it
    for (std::size_t i = 0; i + length <= size; ++i)
        if (std::memcmp (data + i, text, length) == 0)
            return true;
    return false;
}

bool inRange (const HeadOrientation& head)
{
    return std::isfinite (head.yaw) && std::isfinite (head.pitch) && std::isfinite (head.roll) && head.yaw >= -180.0f
        && head.yaw < 180.0f && head.pitch >= -90.0f && head.pitch <= 90.0f && head.roll >= -180.0f && head.roll < 180.0f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > largestDatagram)
        return -1; // not a datagram: kept out of the corpus

    auto& l = loopback();
    auto& tracker = l.tracker;

    HeadOrientation before;
    const bool hadOrientation = tracker.getOrientation (before);
    const auto packets = tracker.getPacketCount(), messages = tracker.getMessageCount(), ignored = tracker.getIgnoredCount();

    check (l.sender.write ("127.0.0.1", l.port, data, (int) size) == (int) size, "the datagram was not sent");
    const bool counts = size >= 4;
    if (! counts)
        check (l.sender.write ("127.0.0.1", l.port, sentinel, (int) sizeof (sentinel)) == (int) sizeof (sentinel), "the sentinel was not sent");

    check (waitForPackets (tracker, packets + 1), "the datagram was not counted within 30 s");
    if (! counts)
        check (tracker.getIgnoredCount() == ignored + 1, "a datagram under four bytes was read");
    check (tracker.getPacketCount() == packets + 1, "a datagram counted more than once");

    HeadOrientation after;
    const bool hasOrientation = tracker.getOrientation (after);
    if (tracker.getMessageCount() == messages)
    {
        check (hasOrientation == hadOrientation, "the orientation appeared without a message");
        check (! hasOrientation || after == before, "the orientation changed without a message");
    }
    else
    {
        check (counts
                   && (contains (data, size, "/ypr") || contains (data, size, "/quaternion")
                       || contains (data, size, "/SceneRotator/ypr") || contains (data, size, "/SceneRotator/quaternions")),
               "a message was taken from a datagram without our addresses");
        check (hasOrientation, "a message was taken but no orientation is there");
    }
    if (hasOrientation)
        check (inRange (after), "the orientation is not finite or out of range");
    return 0;
}
