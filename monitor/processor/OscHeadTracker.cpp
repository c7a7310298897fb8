// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscHeadTracker.h"

#include <osc/OscException.h>
#include <osc/OscReceivedElements.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace tessaphone::monitor
{
namespace
{
// A message taken from a packet: oscpack reads any address; OSC's start with '/'.
template <typename Element>
void collectMessage (const Element& element, std::vector<osc::ReceivedMessage>& out)
{
    osc::ReceivedMessage message (element);
    if (message.AddressPattern()[0] != '/')
        throw osc::MalformedMessageException ("an address without its leading '/'");
    out.push_back (message);
}

void collectBundle (const osc::ReceivedBundle& bundle, int depth, std::vector<osc::ReceivedMessage>& out)
{
    if (depth > OscHeadTracker::maximumBundleDepth)
        throw osc::MalformedBundleException ("bundles nested too deep");

    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element)
    {
        if (element->IsBundle())
            collectBundle (osc::ReceivedBundle (*element), depth + 1, out);
        else
            collectMessage (*element, out);
    }
}

// Collects the messages of `packet` (a message, or a bundle of messages and bundles), in
// order. oscpack checks each frame as it is opened (sizes, terminated strings, every argument
// against the message's length) and throws osc::Exception on what is not OSC.
void collect (const osc::ReceivedPacket& packet, int depth, std::vector<osc::ReceivedMessage>& out)
{
    if (packet.IsBundle())
        collectBundle (osc::ReceivedBundle (packet), depth, out);
    else
        collectMessage (packet, out);
}

// The message's arguments as `count` numbers, or false. The type tags are checked before any
// argument is read, so only numbers are ever stepped over.
bool readNumbers (const osc::ReceivedMessage& message, float* values, int count)
{
    if ((int) message.ArgumentCount() != count)
        return false;

    const char* types = message.TypeTags();
    for (int i = 0; i < count; ++i)
        if (types[i] == '\0' || std::strchr ("fdih", types[i]) == nullptr)
            return false;

    auto argument = message.ArgumentsBegin();
    for (int i = 0; i < count; ++i, ++argument)
    {
        switch (types[i])
        {
            case osc::FLOAT_TYPE_TAG: values[i] = argument->AsFloatUnchecked(); break;
            case osc::DOUBLE_TYPE_TAG:
            {
                // Beyond a float's range (or NaN) is passed on as not finite, which is refused.
                const double value = argument->AsDoubleUnchecked();
                values[i] = std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value
                                                                                           : std::numeric_limits<float>::infinity();
                break;
            }
            case osc::INT32_TYPE_TAG: values[i] = (float) argument->AsInt32Unchecked(); break;
            case osc::INT64_TYPE_TAG: values[i] = (float) argument->AsInt64Unchecked(); break;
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
        // Out of memory for one packet's messages: that packet is counted as refused, and the
        // receiver goes on (the counters change only after the packet's messages are read).
        if (bytes > 0)
        {
            try
            {
                handlePacket (buffer.data(), (size_t) bytes);
            }
            catch (const std::bad_alloc&)
            {
                ++malformed;
                ++packets;
            }
        }
    }
}

void OscHeadTracker::handlePacket (const void* data, size_t size)
{
    // Too short to hold anything (not even an empty address): dropped uncounted.
    if (size < 4)
        return;

    std::vector<osc::ReceivedMessage> decoded;
    bool decodes = size <= (size_t) maximumPacketBytes;
    if (decodes)
    {
        try
        {
            collect (osc::ReceivedPacket (static_cast<const char*> (data), (osc::osc_bundle_element_size_t) size), 1, decoded);
        }
        catch (const osc::Exception&)
        {
            decodes = false;
        }
    }
    if (! decodes)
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
        const auto is = [&message] (const char* address) { return std::strcmp (message.AddressPattern(), address) == 0; };
        // Each message means what its own receiver makes of it: /ypr and /quaternion are the
        // head's turn, the /SceneRotator/ messages the scene's (HeadOrientation.h).
        const bool isHeadYpr = is ("/ypr"), isSceneYpr = is ("/SceneRotator/ypr");
        const bool isHeadQuaternion = is ("/quaternion"), isSceneQuaternion = is ("/SceneRotator/quaternions");
        const bool isYpr = isHeadYpr || isSceneYpr;
        const bool isQuaternion = isHeadQuaternion || isSceneQuaternion;

        float values[4] {};
        std::optional<HeadOrientation> orientation;
        if (isYpr && readNumbers (message, values, 3))
            orientation = isHeadYpr ? orientationFromHeadAngles (values[0], values[1], values[2])
                                    : orientationFromSceneAngles (values[0], values[1], values[2]);
        else if (isQuaternion && readNumbers (message, values, 4))
            orientation = isHeadQuaternion ? orientationFromQuaternion (values[0], values[1], values[2], values[3])
                                           : orientationFromSceneQuaternion (values[0], values[1], values[2], values[3]);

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
