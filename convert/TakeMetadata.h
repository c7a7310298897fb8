// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LimitedXmlReader.h"
#include "SoundFile.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaphone::convert
{
// What a recording says about itself, read from its file and written to each converted one:
// the broadcast-wave `bext` chunk, the `iXML` chunk with its track list rewritten to the
// output's channels, the other chunks that describe the take (LIST, cue, cart, axml, XMP), and
// for non-RIFF inputs the title/artist/comment strings that libsndfile knows.
class TakeMetadata
{
public:
    TakeMetadata();
    ~TakeMetadata();

    static TakeMetadata readFrom (SoundFile& file);

    TakeMetadata (TakeMetadata&&) noexcept;
    TakeMetadata& operator= (TakeMetadata&&) noexcept;

    // Writes everything to a file opened for writing, before its first frame. `channelNames`
    // are the file's channels (their numbers in the whole output start at `firstChannel`, 1
    // based), `codingHistoryLine` the line added to the bext coding history for this
    // conversion. Reasons why something could not be carried over go into `warnings`.
    void writeTo (SoundFile& file, const juce::StringArray& channelNames, int firstChannel, const juce::String& codingHistoryLine,
                  juce::StringArray& warnings) const;

    // Chunks that describe the take and stay true after conversion: the output lines up with
    // the input, so cue points and time stamps keep their meaning.
    static const char* const descriptiveChunks[];

    // The largest chunk carried over; bigger ones are left out with a warning.
    static constexpr size_t maximumChunkSize = 16 << 20;

private:
    struct Broadcast;
    struct Chunk
    {
        juce::String id;
        juce::MemoryBlock data;
    };

    std::unique_ptr<Broadcast> broadcast;
    juce::MemoryBlock ixml; // the chunk's text as recorded, in its own encoding, without padding
    std::vector<Chunk> chunks;
    std::vector<std::pair<int, std::string>> strings; // as libsndfile gives them, byte for byte
    juce::StringArray readWarnings;
};

// Limits on an iXML chunk's text (a recorder's document is a few kilobytes, two or three
// levels deep); text beyond them is refused like text that is not XML.
inline constexpr LimitedXmlReader::Limits ixmlLimits { TakeMetadata::maximumChunkSize, 32, 65536, 64, 8192 };

// The iXML document with its TRACK_LIST replaced by the given channels (numbered from
// `firstChannel`, interleaved from 1) and a FILE_SET of several files removed, since the
// converted file no longer belongs to the recorder's set. Empty if the text is not XML or
// goes past ixmlLimits (the reason in `error`). The chunk's bytes are read in the encoding they
// declare or start with (UTF-8, ISO-8859-1, Windows-1252, UTF-16 with or without a byte-order
// mark); the document returned is UTF-8 and declares so.
juce::String rewriteIxmlTracks (const juce::MemoryBlock& ixml, const juce::StringArray& channelNames, int firstChannel,
                                juce::String* error = nullptr);
juce::String rewriteIxmlTracks (const juce::String& ixml, const juce::StringArray& channelNames, int firstChannel,
                                juce::String* error = nullptr);
} // namespace tessaphone::convert
