// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tessaphone
{
// A look at a stored state's XML text before the framework's parser sees it. The parser
// expands entities from a document type declaration without limit (an undefined or
// self-referencing one crashes or empties the state) and descends recursively into nested
// elements, so text from a damaged or hostile project must not reach it with either.
struct StateTextCheck
{
    // The saved state is the root with one level of children; anything deeper is not ours.
    static constexpr int maximumDepth = 8;

    // True when the text has no markup declaration (<!DOCTYPE, <!ENTITY, ...) and no element
    // nested deeper than maximumDepth. Comments, CDATA sections and processing instructions
    // are skipped; quoted attribute values are read as the parser reads them. Unfinished
    // markup counts as acceptable here and is left for the parser to refuse.
    static bool isAcceptable (const char* text, std::size_t length) noexcept;
};
} // namespace tessaphone
