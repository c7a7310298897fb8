// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideText.h"

#include <algorithm>

namespace hidemu
{
// Converts between UTF-8 and wide text with bit operations alone, treating each wide character as
// a whole code point, so surrogate pairs are neither formed nor joined. The narrowing direction
// picks one to four bytes from the size of the code, and copyWide cuts text to fit a C caller's
// buffer.
std::wstring widen (const std::string& utf8)
{
    std::wstring result;
    const auto* bytes = reinterpret_cast<const unsigned char*> (utf8.data());
    const std::size_t size = utf8.size();

    for (std::size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0xA9 matches nothing and gets 0.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
            : (lead >> 4) == 0xe                                  ? 3
            : (lead >> 3) == 0x1e                                 ? 4
                                                                  : 0;
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1f)
            : length == 3                                ? (lead & 0x0f)
                                                         : (lead & 0x07);

        // The bounds test comes first, so a sequence cut off by the end of the text is not read
        // past it.
        bool valid = length != 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k)
        {
            valid = (bytes[i + k] & 0xc0) == 0x80;
            // For 0xC3 0xA9 this gives (3 << 6) | 0x29 = 0xE9.
            code = (code << 6) | (bytes[i + k] & 0x3f);
        }

        if (valid)
        {
            result.push_back (static_cast<wchar_t> (code));
            i += length;
        }
        else
        {
            result.push_back (static_cast<wchar_t> (0xfffd));
            // Skips one byte only, so that good text after a broken lead survives: 0xC3 0x41
            // becomes U+FFFD and then "A".
            ++i;
        }
    }
    return result;
}

std::string narrow (const std::wstring& wide)
{
    std::string result;
    for (wchar_t character : wide)
    {
        const auto code = static_cast<char32_t> (character);
        if (code < 0x80)
            result.push_back (static_cast<char> (code));
        else if (code < 0x800)
        {
            result.push_back (static_cast<char> (0xc0 | (code >> 6)));
            result.push_back (static_cast<char> (0x80 | (code & 0x3f)));
        }
        else if (code < 0x10000)
        {
            result.push_back (static_cast<char> (0xe0 | (code >> 12)));
            result.push_back (static_cast<char> (0x80 | ((code >> 6) & 0x3f)));
            result.push_back (static_cast<char> (0x80 | (code & 0x3f)));
        }
        else
        {
            // U+1F3A4 comes out as F0 9F 8E A4.
            result.push_back (static_cast<char> (0xf0 | ((code >> 18) & 0x07)));
            result.push_back (static_cast<char> (0x80 | ((code >> 12) & 0x3f)));
            result.push_back (static_cast<char> (0x80 | ((code >> 6) & 0x3f)));
            result.push_back (static_cast<char> (0x80 | (code & 0x3f)));
        }
    }
    return result;
}

void copyWide (const std::wstring& text, wchar_t* buffer, std::size_t maxlen)
{
    if (buffer == nullptr || maxlen == 0)
        return;
    // Keeps one place for the terminator: with maxlen 4, "serial" becomes "ser". The check above
    // also stops maxlen - 1 from wrapping around at 0.
    const auto count = std::min (text.size(), maxlen - 1);
    std::copy_n (text.begin(), count, buffer);
    buffer[count] = L'\0';
}
} // namespace hidemu
