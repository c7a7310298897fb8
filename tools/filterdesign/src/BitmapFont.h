// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace tessaphone::filterdesign
{

// A 5 x 7 pixel font with two descender rows for plot labels (ASCII letters, digits and
// common punctuation; other characters render blank).
class BitmapFont
{
public:
    static constexpr int glyphWidth = 5;
    static constexpr int capHeight = 7;   // rows above the baseline
    static constexpr int glyphHeight = 9; // including the descender rows

    // Rows of a glyph, top first; bit 4 is the leftmost pixel.
    static std::array<std::uint8_t, glyphHeight> glyph (char c);
};

} // namespace tessaphone::filterdesign
