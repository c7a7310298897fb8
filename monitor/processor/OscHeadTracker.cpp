// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscHeadTracker.h"

#include <algorithm>
#include <optional>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

namespace tessaphone::monitor
{
namespace
{
#if JUCE_WINDOWS
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

// The largest datagram that UDP carries, and more than any packet of ours.
constexpr int bufferSize = 65536;
} // namespace

OscHeadTracker::OscHeadTracker() = default;

OscHeadTracker::~OscHeadTracker() { stop(); }

OscHeadTracker::Status OscHeadTracker::start (int port, bool allInterfaces)
{
    stop();

    if (port < 0 || port > 65535)
    {
        status = Status::portUnavailable;
        return status;
    }

    // The framework makes its sockets reusable, with which a second listener on the same port
    // (another instance of the monitor) binds without complaint and takes every packet away
    // from the first. Without it, the second is told that the port is in use.
    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    const int reuse = 0;
    setsockopt ((NativeSocket) newSocket->getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&reuse),
                sizeof (reuse));
    if (! newSocket->bindToPort (port, allInterfaces ? juce::String() : juce::String ("127.0.0.1")))
    {
        status = Status::portUnavailable;
        return status;
    }

    received = false;
    socket = std::move (newSocket);
    boundPort = socket->getBoundPort();
    stopping = false;
    receiver = std::thread ([this] { receive(); });
    status = Status::listening;
    return status;
}

void OscHeadTracker::stop()
{
    // The receiver's thread is stopped before the socket it reads goes (it looks at the flag
    // at least ten times a second).
    stopping = true;
    if (receiver.joinable())
        receiver.join();
    if (socket != nullptr)
        socket->shutdown();
    socket.reset();
    boundPort = 0;
    status = Status::off;
}

bool OscHeadTracker::getOrientation (HeadOrientation& orientation) const noexcept
{
    if (! received.load (std::memory_order_acquire))
        return false;

    // The writer is quick: a few tries always find a settled value; otherwise the caller keeps
    // the one it had.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;

        const HeadOrientation read { yaw.load (std::memory_order_relaxed), pitch.load (std::memory_order_relaxed),
                                     roll.load (std::memory_order_relaxed) };
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
        {
            orientation = read;
            return true;
        }
    }
    return false;
}

void OscHeadTracker::store (const HeadOrientation& orientation) noexcept
{
    sequence.fetch_add (1, std::memory_order_acq_rel);
    std::atomic_thread_fence (std::memory_order_release);
    yaw.store (orientation.yaw, std::memory_order_relaxed);
    pitch.store (orientation.pitch, std::memory_order_relaxed);
    roll.store (orientation.roll, std::memory_order_relaxed);
    sequence.fetch_add (1, std::memory_order_release);
    received.store (true, std::memory_order_release);

    ++messages;
    lastMessageMs = juce::Time::getMillisecondCounterHiRes();
}

void OscHeadTracker::receive()
{
    std::vector<std::uint8_t> buffer ((size_t) bufferSize);
    packetMessages.reserve (16);
    while (! stopping.load())
    {
        const int ready = socket->waitUntilReady (true, 100);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        const int bytes = socket->read (buffer.data(), bufferSize, false);
        if (bytes >= 4)
            handlePacket (buffer.data(), (size_t) bytes);
    }
}

void OscHeadTracker::handlePacket (const std::uint8_t* data, std::size_t size)
{
    if (OscPacketReader::read (data, size, packetMessages))
    {
        for (const auto& message : packetMessages)
        {
            float values[4] {};
            const bool numbers = message.readNumbers (values, std::min<std::size_t> (message.tags.size(), 4));
            handleValues (message.address, message.tags.size(), numbers, values);
        }
    }
    else
    {
        ++malformed;
    }
    ++packets;
}

void OscHeadTracker::handleValues (std::string_view address, std::size_t count, bool numbers, const float* values)
{
    const bool isYpr = address == "/ypr" || address == "/SceneRotator/ypr";
    const bool isQuaternion = address == "/quaternion" || address == "/SceneRotator/quaternions";
    if (! isYpr && ! isQuaternion)
    {
        ++ignored;
        return;
    }

    std::optional<HeadOrientation> orientation;
    if (isYpr && numbers && count == 3)
        orientation = orientationFromDegrees (values[0], values[1], values[2]);
    else if (isQuaternion && numbers && count == 4)
        orientation = orientationFromQuaternion (values[0], values[1], values[2], values[3]);

    if (orientation.has_value())
        store (*orientation);
    else
        ++malformed;
}

void OscHeadTracker::handleMessage (const juce::OSCMessage& message)
{
    float values[4] {};
    bool numbers = true;
    for (int i = 0; i < juce::jmin (4, message.size()); ++i)
    {
        const auto& argument = message[i];
        if (argument.isFloat32())
            values[i] = argument.getFloat32();
        else if (argument.isInt32())
            values[i] = (float) argument.getInt32();
        else
            numbers = false;
    }
    const auto address = message.getAddressPattern().toString().toStdString();
    handleValues (address, (std::size_t) message.size(), numbers, values);
}
} // namespace tessaphone::monitor
