// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscHeadTracker.h"

#include <lo/lo_lowlevel.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tessaphone::monitor
{
namespace
{
// A message decoded by liblo, freed with it.
struct Message
{
    lo_message message = nullptr;
    const char* path = nullptr;

    ~Message()
    {
        if (message != nullptr)
            lo_message_free (message);
    }

    Message() = default;
    Message (Message&& other) noexcept : message (other.message), path (other.path) { other.message = nullptr; }
    Message& operator= (Message&&) = delete;
    Message (const Message&) = delete;
};

juce::uint32 readBigEndian32 (const unsigned char* p) noexcept
{
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3];
}

bool isBundle (const unsigned char* data, size_t size) noexcept
{
    return size >= 8 && std::memcmp (data, "#bundle", 8) == 0;
}

// Decodes a packet into its messages, in order; false when any part of it is not OSC.
bool decode (const unsigned char* data, size_t size, int depth, std::vector<Message>& out)
{
    if (! isBundle (data, size))
    {
        if (size < 4 || size % 4 != 0 || data[0] != '/')
            return false;

        int result = 0;
        Message decoded;
        decoded.message = lo_message_deserialise (const_cast<unsigned char*> (data), size, &result);
        if (decoded.message == nullptr || result != 0)
            return false;
        decoded.path = reinterpret_cast<const char*> (data); // checked by liblo: terminated, padded
        out.push_back (std::move (decoded));
        return true;
    }

    // "#bundle", an 8-byte time tag, then elements of a 4-byte size and that many bytes.
    if (depth > OscHeadTracker::maximumBundleDepth || size < 16)
        return false;

    size_t position = 16;
    while (position < size)
    {
        if (size - position < 4)
            return false;
        const auto elementSize = (size_t) readBigEndian32 (data + position);
        position += 4;
        if (elementSize == 0 || elementSize % 4 != 0 || elementSize > size - position)
            return false;
        if (! decode (data + position, elementSize, depth + 1, out))
            return false;
        position += elementSize;
    }
    return true;
}

// The message's arguments as `count` numbers, or false.
bool readNumbers (lo_message message, float* values, int count)
{
    if (lo_message_get_argc (message) != count)
        return false;

    const char* types = lo_message_get_types (message);
    lo_arg** arguments = lo_message_get_argv (message);
    if (types == nullptr || arguments == nullptr)
        return false;

    // liblo's arguments sit at OSC's 4-byte alignment, under what its union asks for: copied
    // out byte by byte, never read through the union.
    for (int i = 0; i < count; ++i)
    {
        const void* argument = arguments[i];
        switch (types[i])
        {
            case LO_FLOAT:
            {
                float value;
                std::memcpy (&value, argument, sizeof (value));
                values[i] = value;
                break;
            }
            case LO_DOUBLE:
            {
                double value;
                std::memcpy (&value, argument, sizeof (value));
                values[i] = (float) value;
                break;
            }
            case LO_INT32:
            {
                std::int32_t value;
                std::memcpy (&value, argument, sizeof (value));
                values[i] = (float) value;
                break;
            }
            case LO_INT64:
            {
                std::int64_t value;
                std::memcpy (&value, argument, sizeof (value));
                values[i] = (float) value;
                break;
            }
            default: return false;
        }
    }
    return true;
}
} // namespace

OscHeadTracker::~OscHeadTracker() { stop(); }

OscHeadTracker::Status OscHeadTracker::start (int port, bool allInterfaces)
{
    stop();

    if (port < 0 || port > 65535)
    {
        status = Status::portUnavailable;
        return status;
    }

    // The framework's socket allows another socket on the same port unless told otherwise: a
    // second listener would take the packets meant for the first.
    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    newSocket->setEnablePortReuse (false);
    if (! newSocket->bindToPort (port, allInterfaces ? juce::String() : juce::String ("127.0.0.1")))
    {
        status = Status::portUnavailable;
        return status;
    }

    received = false;
    stopping = false;
    socket = std::move (newSocket);
    boundPort = socket->getBoundPort();
    receiver = std::thread ([this] { run(); });
    status = Status::listening;
    return status;
}

void OscHeadTracker::stop()
{
    stopping = true;
    if (socket != nullptr)
        socket->shutdown();
    if (receiver.joinable())
        receiver.join();
    socket.reset();
    boundPort = 0;
    status = Status::off;
}

void OscHeadTracker::run()
{
    juce::Thread::setCurrentThreadName ("Head tracker OSC");
    std::vector<unsigned char> buffer ((size_t) maximumPacketBytes);

    while (! stopping.load())
    {
        const int ready = socket->waitUntilReady (true, 100);
        if (ready < 0 || stopping.load())
            return;
        if (ready == 0)
            continue;

        const int bytes = socket->read (buffer.data(), (int) buffer.size(), false);
        if (bytes < 0)
            return;
        if (bytes > 0)
            handlePacket (buffer.data(), (size_t) bytes);
    }
}

void OscHeadTracker::handlePacket (const void* data, size_t size)
{
    // Too short to hold anything (not even an empty address): dropped uncounted.
    if (size < 4)
        return;

    std::vector<Message> decoded;
    if (size > (size_t) maximumPacketBytes || ! decode (static_cast<const unsigned char*> (data), size, 1, decoded))
    {
        ++malformed;
        ++packets;
        return;
    }

    // Every message is checked before any is taken, so that a refused bundle changes nothing.
    std::vector<std::optional<HeadOrientation>> orientations;
    bool refused = false;
    for (const auto& message : decoded)
    {
        // Addresses are taken literally: trackers send them so, and a pattern from the network
        // is not worth matching.
        const auto is = [&message] (const char* address) { return std::strcmp (message.path, address) == 0; };
        const bool isYpr = is ("/ypr") || is ("/SceneRotator/ypr");
        const bool isQuaternion = is ("/quaternion") || is ("/SceneRotator/quaternions");

        float values[4] {};
        std::optional<HeadOrientation> orientation;
        if (isYpr && readNumbers (message.message, values, 3))
            orientation = orientationFromDegrees (values[0], values[1], values[2]);
        else if (isQuaternion && readNumbers (message.message, values, 4))
            orientation = orientationFromQuaternion (values[0], values[1], values[2], values[3]);

        if ((isYpr || isQuaternion) && ! orientation.has_value())
            refused = true;
        orientations.push_back (orientation);
    }

    if (refused)
        ++malformed;
    else
        for (const auto& orientation : orientations)
            if (orientation.has_value())
                store (*orientation);
            else
                ++ignored;

    ++packets;
}

bool OscHeadTracker::getOrientation (HeadOrientation& orientation) const noexcept
{
    if (! received.load (std::memory_order_acquire))
        return false;

    // The writer is quick: a few tries find a settled value; otherwise the caller keeps the
    // one it had.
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
} // namespace tessaphone::monitor
