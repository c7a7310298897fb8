// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaphone::monitor
{
// One message of an OSC packet: its address and type tags as written (the tags without their
// comma), and the bytes of its arguments, which the tags describe.
struct OscMessageView
{
    std::string_view address, tags;
    const std::uint8_t* arguments = nullptr;

    // The first `count` arguments as numbers: true when each is an int32 or a float32.
    bool readNumbers (float* values, std::size_t count) const noexcept;
};

// Reads OSC packets that come from outside (a head tracker, or anyone who can reach the port):
// a message, or a bundle of messages and bundles nested at most maximumDepth deep. Strings must
// end and be padded with zeros, and every size must fit, within the element that holds them;
// the type tags understood are i, f, s, b and r (all that a message may carry here). Addresses
// are compared as bytes, never decoded as text. The framework's OSC reader is not used for
// such packets: it follows nested bundles without a limit (a 64 kB packet of them overflows a
// thread's stack of 1 MB) and fails on an address that is not UTF-8.
class OscPacketReader
{
public:
    static constexpr int maximumDepth = 8;

    // The packet's messages in order, or false (and nothing) when any part of it is not well
    // formed or its bundles are nested too deep. The views point into `data`.
    static bool read (const std::uint8_t* data, std::size_t size, std::vector<OscMessageView>& messages);
};
} // namespace tessaphone::monitor
