// SPDX-License-Identifier: GPL-3.0-or-later
// The service section's entry parsing and report dump.
#include "ServiceText.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using tessaphone::service::dumpBytes;
using tessaphone::service::parseHexByte;

TEST (ServiceText, AnEntryHoldsOneHexadecimalByteOrNothing)
{
    // The limit is on the value, not on the number of digits: "00ff" and "000" pass, while "100"
    // is 256 and is refused. The twenty-digit entry must come back as nothing too, not as whatever
    // is left after an overflow.
    const struct
    {
        const char* entry;
        std::optional<int> byte;
    } cases[] = {
        { "1f", 0x1F },
        { "1F", 0x1F },
        { "3", 0x03 },
        { "0", 0x00 },
        { "ff", 0xFF },
        { "00ff", 0xFF },
        { "0x1f", 0x1F },
        { "0X0a", 0x0A },
        { "  7\t", 0x07 },
        { "000", 0x00 },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "0x", std::nullopt },
        { "g", std::nullopt },
        { "100", std::nullopt },
        { "0x100", std::nullopt },
        { "1ff", std::nullopt },
        { "-1", std::nullopt },
        { "+1", std::nullopt },
        { "1f 2", std::nullopt },
        { "12g", std::nullopt },
        { "0x0x1f", std::nullopt },
        { "12345678901234567890", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseHexByte (c.entry);
        EXPECT_EQ (parsed.has_value(), c.byte.has_value()) << '"' << c.entry << '"';
        // EXPECT_EQ carries on after a failure, so both sides are checked again before either
        // optional is dereferenced.
        if (parsed.has_value() && c.byte.has_value())
        {
            EXPECT_EQ ((int) *parsed, *c.byte) << '"' << c.entry << '"';
        }
    }
}

TEST (ServiceText, ADumpWritesEachByteAsTwoLowerCaseDigitsAndASpace)
{
    const std::array<juce::uint8, 6> bytes { 0x00, 0x05, 0xAB, 0x10, 0xFF, 0x7E };
    EXPECT_EQ (dumpBytes (bytes.data(), 0, 6), "00 05 ab 10 ff 7e ");
    // The second argument is the index of the first byte and the third a count: two bytes from
    // index 2 are AB and 10.
    EXPECT_EQ (dumpBytes (bytes.data(), 2, 2), "ab 10 ");
    // A count of zero gives an empty text, without even the trailing space.
    EXPECT_EQ (dumpBytes (bytes.data(), 1, 0), "");
}
} // namespace
