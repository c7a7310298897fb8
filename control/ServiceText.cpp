// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceText.h"

namespace tessaphone::service
{
std::optional<juce::uint8> parseHexByte (const juce::String& entry)
{
    auto digits = entry.trim();

    if (digits.startsWithIgnoreCase ("0x"))
        digits = digits.substring (2);

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    // Leading zeros are fine; the value itself must fit into one byte.
    digits = digits.trimCharactersAtStart ("0");
    if (digits.length() > 2)
        return std::nullopt;

    return static_cast<juce::uint8> (digits.getHexValue32());
}

juce::String dumpBytes (const juce::uint8* buffer, std::size_t first, std::size_t count)
{
    juce::String text;
    text.preallocateBytes (count * 3);

    for (std::size_t i = first; i < first + count; ++i)
        text << juce::String::toHexString (static_cast<int> (buffer[i])).paddedLeft ('0', 2) << " ";

    return text;
}
} // namespace tessaphone::service
