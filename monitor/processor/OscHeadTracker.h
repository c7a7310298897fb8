// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HeadOrientation.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tessaphone::monitor
{
// Receives a head tracker's orientation over OSC (UDP) on a thread of its own. Each datagram
// is read whole (up to 64 KiB) and decoded by oscpack, which checks the bundle frames' sizes,
// the address and type tags, and every argument against the message's length; bundles inside
// bundles are opened here, their nesting limited.
// The messages understood (addresses taken literally, not as OSC patterns), with arguments of
// 32-bit or 64-bit float or integer:
//   /ypr f f f                   yaw, pitch, roll in degrees (HeadOrientation's senses)
//   /quaternion f f f f          w, x, y, z (x front, y left, z up)
//   /SceneRotator/ypr f f f      as /ypr
//   /SceneRotator/quaternions f f f f   as /quaternion
// A packet that does not decode, or a message of these addresses with other arguments or
// values that are not finite, changes nothing and is counted as malformed (a bundle with any
// such part is refused whole); other addresses are ignored (and counted apart); datagrams
// under four bytes are dropped uncounted.
//
// The latest orientation is read by the audio thread without waiting (a sequence counter
// around three atomics, one writer at a time). Start and stop from one thread (the message
// thread).
class OscHeadTracker
{
public:
    enum class Status
    {
        off,
        listening,
        portUnavailable // in use by another program, or not allowed
    };

    static constexpr int defaultPort = 9000;

    // Largest packet read; longer datagrams are cut by the socket and then refused.
    static constexpr int maximumPacketBytes = 65536;

    // Bundles inside bundles are opened this deep; deeper ones are refused.
    static constexpr int maximumBundleDepth = 8;

    OscHeadTracker() = default;
    ~OscHeadTracker();

    // Listens on `port` (1 to 65535; 0 takes a free one, see getPort()) of the loopback address,
    // or of all interfaces; stops listening first. A port another socket holds is refused.
    // The orientation counts as received only from the first message after this.
    Status start (int port, bool allInterfaces);
    void stop();

    Status getStatus() const noexcept { return status.load(); }
    int getPort() const noexcept { return boundPort.load(); }

    // The latest orientation received since start(); false before any (or, rarely, while one
    // is being written: the caller keeps what it had). Any thread, never waits.
    bool getOrientation (HeadOrientation& orientation) const noexcept;

    // Whether an orientation was received since start().
    bool hasOrientation() const noexcept { return received.load (std::memory_order_acquire); }

    // Counters since construction: orientations taken, packets or messages refused, messages
    // of other addresses, and packets seen in all (each datagram of four bytes or more counts
    // once, after it was handled).
    juce::int64 getMessageCount() const noexcept { return messages.load(); }
    juce::int64 getMalformedCount() const noexcept { return malformed.load(); }
    juce::int64 getIgnoredCount() const noexcept { return ignored.load(); }
    juce::int64 getPacketCount() const noexcept { return packets.load(); }

    // Time of the last orientation taken (juce::Time::getMillisecondCounterHiRes), 0 before any.
    double getLastMessageTimeMs() const noexcept { return lastMessageMs.load(); }

    // Handles one datagram as the receiver's thread does (for that thread, and for tests and
    // the fuzzer, which feed packets without a socket).
    void handlePacket (const void* data, size_t size);

private:
    void run();
    void store (const HeadOrientation& orientation) noexcept;

    std::unique_ptr<juce::DatagramSocket> socket;
    std::thread receiver;
    std::atomic<bool> stopping { false };

    std::atomic<Status> status { Status::off };
    std::atomic<int> boundPort { 0 };

    std::atomic<juce::uint32> sequence { 0 }; // odd while being written
    std::atomic<float> yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
    std::atomic<bool> received { false };

    std::atomic<juce::int64> messages { 0 }, malformed { 0 }, ignored { 0 }, packets { 0 };
    std::atomic<double> lastMessageMs { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (OscHeadTracker)
};
} // namespace tessaphone::monitor
