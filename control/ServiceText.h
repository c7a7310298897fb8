// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Text handling of the panel's service section: the hexadecimal entry fields of "Send" and the
// dump of state-report bytes.
namespace tessaphone::service
{
// The byte an entry field holds: hexadecimal digits, upper or lower case, with an optional 0x
// prefix and surrounding blanks ("1f", "0x1F", " 3 ", "00ff"). Returns nothing when the entry holds
// no hexadecimal digit, anything besides them, or a value above 0xFF: "Send" then sends nothing
// rather than an undefined byte.
std::optional<juce::uint8> parseHexByte (const juce::String& entry);

// Bytes first to first + count - 1 of a buffer, each as two lower-case hexadecimal digits followed
// by one space ("00 10 14 ").
juce::String dumpBytes (const juce::uint8* buffer, std::size_t first, std::size_t count);
} // namespace tessaphone::service
