// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscHeadTracker.h"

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

// Bundles inside bundles are opened this deep; deeper ones count as malformed.
constexpr int maximumBundleDepth = 8;

// The message's arguments as `count` numbers (float or integer), or nothing.
bool readNumbers (const juce::OSCMessage& message, float* values, int count)
{
    if (message.size() != count)
        return false;

    for (int i = 0; i < count; ++i)
    {
        const auto& argument = message[i];
        if (argument.isFloat32())
            values[i] = argument.getFloat32();
        else if (argument.isInt32())
            values[i] = (float) argument.getInt32();
        else
            return false;
    }
    return true;
}
} // namespace

OscHeadTracker::OscHeadTracker()
{
    receiver.addListener (this);
    receiver.registerFormatErrorHandler ([this] (const char*, int) {
        ++malformed;
        ++packets;
    });
}

OscHeadTracker::~OscHeadTracker()
{
    stop();
    receiver.removeListener (this);
}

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
    receiver.connectToSocket (*socket);
    status = Status::listening;
    return status;
}

void OscHeadTracker::stop()
{
    // The receiver's thread is stopped before the socket it reads goes.
    receiver.disconnect();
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

void OscHeadTracker::handleMessage (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    const bool isYpr = address == "/ypr" || address == "/SceneRotator/ypr";
    const bool isQuaternion = address == "/quaternion" || address == "/SceneRotator/quaternions";
    if (! isYpr && ! isQuaternion)
    {
        ++ignored;
        return;
    }

    float values[4] {};
    std::optional<HeadOrientation> orientation;
    if (isYpr && readNumbers (message, values, 3))
        orientation = orientationFromDegrees (values[0], values[1], values[2]);
    else if (isQuaternion && readNumbers (message, values, 4))
        orientation = orientationFromQuaternion (values[0], values[1], values[2], values[3]);

    if (orientation.has_value())
        store (*orientation);
    else
        ++malformed;
}

void OscHeadTracker::handleBundle (const juce::OSCBundle& bundle, int depth)
{
    if (depth > maximumBundleDepth)
    {
        ++malformed;
        return;
    }

    for (const auto& element : bundle)
    {
        if (element.isMessage())
            handleMessage (element.getMessage());
        else if (element.isBundle())
            handleBundle (element.getBundle(), depth + 1);
    }
}

void OscHeadTracker::oscMessageReceived (const juce::OSCMessage& message)
{
    handleMessage (message);
    ++packets;
}

void OscHeadTracker::oscBundleReceived (const juce::OSCBundle& bundle)
{
    handleBundle (bundle, 1);
    ++packets;
}
} // namespace tessaphone::monitor
