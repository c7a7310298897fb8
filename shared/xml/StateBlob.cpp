// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateBlob.h"

#include <algorithm>

namespace tessaphone
{
// Checks the eight bytes of the wrapper in turn and hands only the text behind them to the parser,
// so that no read goes past the caller's buffer.
std::unique_ptr<juce::XmlElement> readStateBlobXml (const void* data, int sizeInBytes, const LimitedXmlReader::Limits& limits,
                                                    LimitedXmlReader::AttributeFilter keepAttribute)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto* text = bytes + 8;
    // The stored length may claim more than there is: with 20 bytes in all and a length of 100,
    // the text ends after 12.
    const auto* end = text + juce::jmin (length, sizeInBytes - 8);
    const auto textLength = (size_t) (std::find (text, end, '\0') - text);
    return LimitedXmlReader::parse (text, textLength, limits, nullptr, keepAttribute, false);
}
} // namespace tessaphone
