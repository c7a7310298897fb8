// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a recording's iXML chunk: the rewrite either refuses the text with a
// reason or gives a document that reads back within the limits, with the output's tracks.
#include "TakeMetadata.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "iXML fuzzer: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace tessaphone;

    // As the converter reads a chunk: text up to its first zero byte.
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto text = juce::String::fromUTF8 (bytes, (int) strnlen (bytes, size));

    juce::String reason;
    const auto rewritten = convert::rewriteIxmlTracks (text, { "W", "Y" }, 3, &reason);
    if (rewritten.isEmpty())
    {
        check (reason.isNotEmpty(), "a refused text gave no reason");
        return 0;
    }

    const auto utf8 = rewritten.toRawUTF8();
    const auto document = LimitedXmlReader::parse (utf8, std::strlen (utf8), convert::ixmlLimits);
    check (document != nullptr, "the rewritten document does not read back");
    const auto* tracks = document->getChildByName ("TRACK_LIST");
    check (tracks != nullptr && tracks->getChildElementAllSubText ("TRACK_COUNT", {}) == "2", "the track list is not the output's");
    return 0;
}
