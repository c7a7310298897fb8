// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HeadOrientation.h"
#include "OscPacketReader.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

namespace tessaphone::monitor
{
// Receives a head tracker's orientation over OSC (UDP). Packets are read by OscPacketReader on
// the tracker's own thread; the messages understood, with float or integer arguments:
//   /ypr f f f                   yaw, pitch, roll in degrees (HeadOrientation's senses)
//   /quaternion f f f f          w, x, y, z (x front, y left, z up)
//   /SceneRotator/ypr f f f      as /ypr
//   /SceneRotator/quaternions f f f f   as /quaternion
// Bundles are opened (elements in order). A packet that does not decode, or a message of these
// addresses with other arguments or values that are not finite, changes nothing and is counted
// as malformed; other addresses are ignored (and counted apart).
//
// The latest orientation is read by the audio thread without waiting (a sequence counter
// around three atomics, one writer at a time). Start and stop from the message thread.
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

    OscHeadTracker();
    ~OscHeadTracker();

    // Listens on `port` (1 to 65535; 0 takes a free one, see getPort()) of the loopback address,
    // or of all interfaces; stops listening first. The orientation counts as received only
    // from the first message after this. Message thread.
    Status start (int port, bool allInterfaces);
    void stop();

    Status getStatus() const noexcept { return status.load(); }
    int getPort() const noexcept { return boundPort.load(); }

    // The latest orientation received since start(); false before any. Any thread, never waits.
    bool getOrientation (HeadOrientation& orientation) const noexcept;

    // Counters since construction: orientations taken, packets or messages refused, messages
    // of other addresses, and packets seen in all (each packet counts once here).
    juce::int64 getMessageCount() const noexcept { return messages.load(); }
    juce::int64 getMalformedCount() const noexcept { return malformed.load(); }
    juce::int64 getIgnoredCount() const noexcept { return ignored.load(); }
    juce::int64 getPacketCount() const noexcept { return packets.load(); }

    // Time of the last orientation taken (juce::Time::getMillisecondCounterHiRes), 0 before any.
    double getLastMessageTimeMs() const noexcept { return lastMessageMs.load(); }

    // Interprets one decoded message as the receiver does (for tests that build messages
    // without a socket).
    void handleMessage (const juce::OSCMessage& message);

private:
    void receive();
    void handlePacket (const std::uint8_t* data, std::size_t size);
    // A message of `count` arguments, of which the first (up to four) are in `values` when
    // `numbers` says they all are numbers.
    void handleValues (std::string_view address, std::size_t count, bool numbers, const float* values);
    void store (const HeadOrientation& orientation) noexcept;

    std::unique_ptr<juce::DatagramSocket> socket;
    std::thread receiver;
    std::atomic<bool> stopping { false };
    std::vector<OscMessageView> packetMessages; // receiver's thread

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
