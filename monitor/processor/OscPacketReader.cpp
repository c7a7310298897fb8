// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscPacketReader.h"

#include <cstring>

namespace tessaphone::monitor
{
namespace
{
// Checks a whole OSC packet against its own sizes and type tags, and lists its messages as views
// into the caller's bytes, copying no text or arguments. The reader starts at the outermost
// element; bundles recurse into their elements, and each message is walked string by string and
// tag by tag with one running position. Numbers are converted only later, when readNumbers is
// called on a view, so the packet's bytes must outlive the views.
std::uint32_t bigEndian (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[3];
}

// A zero-terminated string at `position`, padded with zeros to four bytes, within `size`; the
// position after it, or 0 when there is none.
std::size_t skipString (const std::uint8_t* data, std::size_t size, std::size_t position, std::string_view& text) noexcept
{
    const auto* end = static_cast<const std::uint8_t*> (std::memchr (data + position, 0, size - position));
    if (end == nullptr)
        return 0;
    const auto length = (std::size_t) (end - (data + position));
    // Rounds up past at least one zero: a length of 3 takes 4 bytes, a length of 4 takes 8.
    const auto next = position + ((length + 4) & ~(std::size_t) 3);
    if (next > size)
        return 0;
    for (auto i = position + length; i < next; ++i)
        if (data[i] != 0)
            return 0;
    text = std::string_view (reinterpret_cast<const char*> (data + position), length);
    return next;
}

bool readMessage (const std::uint8_t* data, std::size_t size, std::vector<OscMessageView>& messages)
{
    OscMessageView message;
    auto position = skipString (data, size, 0, message.address);
    // An address that ends the element leaves no type tags, which are required here even for a
    // message without arguments.
    if (position == 0 || position == size)
        return false;

    std::string_view tags;
    position = skipString (data, size, position, tags);
    if (position == 0 || tags.empty() || tags[0] != ',')
        return false;
    message.tags = tags.substr (1);
    message.arguments = data + position;

    for (const char tag : message.tags)
    {
        std::string_view text;
        switch (tag)
        {
            case 'i':
            case 'f':
            case 'r':
                position += 4;
                break;
            case 's':
                if (position >= size || (position = skipString (data, size, position, text)) == 0)
                    return false;
                break;
            case 'b':
            {
                // Tested first because the subtraction in the next check is unsigned and would
                // wrap with fewer than 4 bytes left.
                if (size - position < 4)
                    return false;
                const auto length = (std::size_t) bigEndian (data + position);
                if (length > size - position - 4)
                    return false;
                // The size field plus the padded content: a blob of 5 bytes advances 4 + 8 = 12.
                position += 4 + ((length + 3) & ~(std::size_t) 3);
                break;
            }
            default:
                return false;
        }
        // Keeps position within size before the next tag, whose checks subtract the one from the
        // other.
        if (position > size)
            return false;
    }

    // The tags must account for every byte: /ypr with ,fff takes 8 + 8 + 12, so exactly 28.
    if (position != size)
        return false;
    messages.push_back (message);
    return true;
}

// A message or a bundle filling `size` bytes; `depth` is the bundle nesting it would have.
bool readElement (const std::uint8_t* data, std::size_t size, int depth, std::vector<OscMessageView>& messages)
{
    // Also refuses an element of length 0, so data[0] can be read.
    if (size < 4 || size % 4 != 0)
        return false;
    if (data[0] == '/')
        return readMessage (data, size, messages);
    // Eight bytes are compared, so the name's terminating zero counts too. With the outermost
    // bundle at depth 1, a ninth nested one is refused.
    if (size < 16 || std::memcmp (data, "#bundle", 8) != 0 || depth > OscPacketReader::maximumDepth)
        return false;

    // After the name and the time tag: elements, each preceded by its size.
    for (std::size_t position = 16; position < size;)
    {
        if (size - position < 4)
            return false;
        const auto length = (std::size_t) bigEndian (data + position);
        position += 4;
        if (length > size - position || ! readElement (data + position, length, depth + 1, messages))
            return false;
        position += length;
    }
    return true;
}
} // namespace

// Extra arguments are allowed, and values may be partly written when this returns false.
bool OscMessageView::readNumbers (float* values, std::size_t count) const noexcept
{
    if (tags.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Every argument before this one was a number of four bytes.
        if (tags[i] != 'f' && tags[i] != 'i')
            return false;
        const auto bits = bigEndian (arguments + 4 * i);
        if (tags[i] == 'f')
            std::memcpy (&values[i], &bits, sizeof (float));
        else
            values[i] = (float) (std::int32_t) bits;
    }
    return true;
}

bool OscPacketReader::read (const std::uint8_t* data, std::size_t size, std::vector<OscMessageView>& messages)
{
    messages.clear();
    if (! readElement (data, size, 1, messages))
    {
        // Messages read before the faulty part are already in the list, so they are dropped here.
        messages.clear();
        return false;
    }
    return true;
}
} // namespace tessaphone::monitor
