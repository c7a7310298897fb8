// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tessaphone
{
// Reads XML text that comes from outside (a host's stored state, a recording's iXML chunk)
// into an element tree, through a streaming parser that keeps its own stack (no recursion per
// nesting level), never loads external entities and refuses a document type declaration with
// an internal subset (where entities are declared). Depth, element count, kept attributes
// and the size of the text are counted as it parses; text beyond a limit is refused whole.
// The tree it returns is bounded by the limits, so the framework's recursive writer and
// destructor can take it.
//
// The text is read in the encoding it declares (UTF-8 without a declaration; ISO-8859-1,
// Windows-1252, US-ASCII and UTF-16 declared), and the tree holds Unicode. Numeric references to
// characters that XML does not allow but the framework's strings hold (control characters,
// surrogates, U+FFFE, U+FFFF, numbers past U+10FFFF up to U+3FFFFF), which the framework's own
// writer makes of such characters in a value, are read as those characters, in text between
// tags and in attribute values; CDATA sections, comments and processing instructions are read
// as they are. (Text in UTF-16 gets no such reading.)
class LimitedXmlReader
{
public:
    struct Limits
    {
        size_t maximumBytes = 1 << 20;
        int maximumDepth = 32;              // the root is at depth 1
        int maximumElements = 65536;        // text elements not counted
        int maximumAttributes = 64;         // kept per element (see AttributeFilter)
        int maximumAttributesInAll = 16384; // kept in the whole text
    };

    // Which attributes to keep: the element's name, its depth (root 1) and the attribute's
    // name. Attributes not kept cost nothing beyond reading them and are not counted.
    using AttributeFilter = bool (*) (const char* element, int depth, const char* attribute);

    // The root element of UTF-8 text, or nothing (with the reason in `error`) when the text
    // is not well-formed XML or goes past a limit. Text between elements is kept as text
    // elements unless `keepText` is false; text of white space only is dropped.
    static std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t length, const Limits& limits,
                                                    juce::String* error = nullptr, AttributeFilter keepAttribute = nullptr,
                                                    bool keepText = true);
};
} // namespace tessaphone
