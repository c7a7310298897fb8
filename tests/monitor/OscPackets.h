// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// OSC packets written byte by byte (big-endian numbers, strings padded with zeros to four
// bytes), independently of the framework's writer, so that tests can also send what no writer
// would: wrong type tags, cut packets, non-finite values and deep bundles.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test::osc
{
using Bytes = std::vector<std::uint8_t>;

inline void appendString (Bytes& out, const std::string& text)
{
    for (const char c : text)
        out.push_back ((std::uint8_t) c);
    do
        out.push_back (0);
    while (out.size() % 4 != 0);
}

inline void appendInt (Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) (value >> shift));
}

inline void appendFloat (Bytes& out, float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    appendInt (out, bits);
}

// A message whose arguments are all floats (or whose type tags say otherwise: `tags` is written
// as given, the values follow as floats).
inline Bytes message (const std::string& address, const std::string& tags, const std::vector<float>& values)
{
    Bytes out;
    appendString (out, address);
    appendString (out, tags);
    for (auto value : values)
        appendFloat (out, value);
    return out;
}

inline Bytes floatMessage (const std::string& address, const std::vector<float>& values)
{
    return message (address, "," + std::string (values.size(), 'f'), values);
}

// A bundle (time tag "immediately") of the given elements, each preceded by its size.
inline Bytes bundle (const std::vector<Bytes>& elements)
{
    Bytes out;
    appendString (out, "#bundle");
    appendInt (out, 0);
    appendInt (out, 1);
    for (const auto& element : elements)
    {
        appendInt (out, (std::uint32_t) element.size());
        out.insert (out.end(), element.begin(), element.end());
    }
    return out;
}

// `content` inside `depth` bundles, each holding the next.
inline Bytes nested (Bytes content, int depth)
{
    for (int i = 0; i < depth; ++i)
        content = bundle ({ content });
    return content;
}
} // namespace test::osc
