// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateTextCheck.h"

#include <cstring>

namespace tessaphone
{
namespace
{
// The length test comes before memcmp, so the text needs no terminating zero and a prefix cut off
// by the end does not match.
bool startsWith (const char* text, std::size_t length, std::size_t at, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
}

// Position just after the next `terminator` from `at`, or length when there is none.
std::size_t skipPast (const char* text, std::size_t length, std::size_t at, const char* terminator) noexcept
{
    const auto n = std::strlen (terminator);
    for (auto i = at; i + n <= length; ++i)
        if (std::memcmp (text + i, terminator, n) == 0)
            return i + n;
    return length;
}

bool isLetter (char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

// One forward pass with a counter of open elements instead of recursion. Tag names are not
// compared, and every branch moves i forward, so the loop ends.
bool StateTextCheck::isAcceptable (const char* text, std::size_t length) noexcept
{
    int depth = 0;
    std::size_t i = 0;

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        // Comments and CDATA sections are tested before the general "<!" case, which would
        // otherwise scan their content as markup.
        if (startsWith (text, length, i, "<!--"))
        {
            i = skipPast (text, length, i + 4, "-->");
        }
        else if (startsWith (text, length, i, "<![CDATA["))
        {
            i = skipPast (text, length, i + 9, "]]>");
        }
        else if (startsWith (text, length, i, "<!"))
        {
            // <!DOCTYPE, <!ENTITY, <!ELEMENT, <!ATTLIST ...: our state never declares anything.
            if (i + 2 < length && isLetter (text[i + 2]))
                return false;
            i += 2;
        }
        else if (startsWith (text, length, i, "<?"))
        {
            i = skipPast (text, length, i + 2, "?>");
        }
        else if (startsWith (text, length, i, "</"))
        {
            // A stray end tag leaves the count at zero; a negative count would let later elements
            // nest past the limit.
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast (text, length, i + 2, ">");
        }
        else
        {
            // A start tag: to its closing '>' outside quoted values; "/>" closes it at once.
            char quote = 0;
            bool selfClosing = false;
            // In a tag ending with b="x>y"/> the first '>' lies inside quotes and is passed over;
            // the second ends the tag, and the '/' before it marks it as self-closing.
            for (++i; i < length; ++i)
            {
                const char c = text[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    selfClosing = text[i - 1] == '/';
                    ++i;
                    break;
                }
            }

            // With a limit of 8, the eighth open element passes and the ninth returns false.
            if (! selfClosing && ++depth > maximumDepth)
                return false;
        }
    }

    return true;
}
} // namespace tessaphone
