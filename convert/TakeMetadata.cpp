// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeMetadata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tessaphone::convert
{
// libsndfile's broadcast structure, with room for a long coding history; libsndfile takes one
// smaller than its own 16 KiB buffer, which also has to hold the line it adds itself.
struct TakeMetadata::Broadcast
{
    SF_BROADCAST_INFO_VAR (12288)
    info;
};

const char* const TakeMetadata::descriptiveChunks[] = { "LIST", "cue ", "plst", "cart", "axml", "_PMX", "DISP" };

namespace
{
// Every chunk of the given id, in file order.
template <typename Visit>
void forEachChunk (SoundFile& file, const char* id, Visit&& visit)
{
    SF_CHUNK_INFO wanted {};
    std::memcpy (wanted.id, id, 4);
    wanted.id_size = 4;

    for (auto* it = sf_get_chunk_iterator (file.handle(), &wanted); it != nullptr; it = sf_next_chunk_iterator (it))
    {
        SF_CHUNK_INFO chunk {};
        if (sf_get_chunk_size (it, &chunk) != SF_ERR_NO_ERROR)
            continue;
        visit (it, chunk.datalen);
    }
}

bool readChunk (SF_CHUNK_ITERATOR* it, unsigned size, juce::MemoryBlock& data)
{
    data.setSize (size, true);
    SF_CHUNK_INFO chunk {};
    chunk.datalen = size;
    chunk.data = data.getData();
    if (sf_get_chunk_data (it, &chunk) != SF_ERR_NO_ERROR)
        return false;
    data.setSize (chunk.datalen);
    return true;
}

// An iXML chunk's text without the padding after it. Text in UTF-16 (a byte-order mark, or
// "<" as its first code unit) holds a zero byte in every ASCII character: it ends after its last
// code unit that is not zero. Other text ends at its first NUL.
juce::MemoryBlock ixmlText (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const auto size = data.getSize();
    const bool utf16 = size >= 2
        && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == '<' && bytes[1] == 0)
            || (bytes[0] == 0 && bytes[1] == '<'));

    size_t length = 0;
    if (utf16)
    {
        length = size & ~(size_t) 1;
        while (length >= 2 && bytes[length - 1] == 0 && bytes[length - 2] == 0)
            length -= 2;
    }
    else
        length = (size_t) (std::find (bytes, bytes + size, 0) - bytes);

    return juce::MemoryBlock (bytes, length);
}

// libsndfile pads every chunk it writes to a multiple of four bytes with zeros, and its own
// reader then takes the padding of a LIST chunk for the start of another subchunk and loses
// the file's data. A LIST that would be padded grows its last subchunk by the two bytes
// instead (zeros after text or a label); false if the chunk is not a list of subchunks.
bool padListToFourBytes (juce::MemoryBlock& list)
{
    const auto size = list.getSize();
    if (size % 4 == 0)
        return true;
    if (size % 2 != 0 || size < 12)
        return false;

    const auto* bytes = static_cast<const uint8_t*> (list.getData());
    size_t last = 0;
    for (size_t at = 4; at < size;)
    {
        if (at + 8 > size)
            return false;
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        last = at;
        at += 8 + length + (length & 1);
        if (at > size)
            return false;
    }

    const auto length = juce::ByteOrder::littleEndianInt (bytes + last + 4);
    const auto grown = length + (length & 1) + 2;
    list.append ("\0\0", 2);
    auto* out = static_cast<uint8_t*> (list.getData()) + last + 4;
    out[0] = (uint8_t) grown;
    out[1] = (uint8_t) (grown >> 8);
    out[2] = (uint8_t) (grown >> 16);
    out[3] = (uint8_t) (grown >> 24);
    return true;
}

// The bytes of a fixed-size text field up to its first NUL. The bext fields are bytes in
// whatever encoding the recorder wrote (UTF-8, or often ISO-8859-1 or a Windows code page), so
// they are handled as bytes and never decoded: what this program does not rewrite stays as it was.
std::string fieldBytes (const char* field, size_t size)
{
    return std::string (field, std::find (field, field + size, '\0'));
}

// Fills a fixed-size field, zero-padded, cut to its size; text that is UTF-8 is cut between
// characters.
void setField (char* field, size_t size, const std::string& bytes)
{
    auto length = std::min (size, bytes.size());
    if (length < bytes.size() && juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        while (length > 0 && (static_cast<uint8_t> (bytes[length]) & 0xc0) == 0x80)
            --length;
    std::memset (field, 0, size);
    std::memcpy (field, bytes.data(), length);
}

// Recorders also name their tracks in the bext description, one "sTRKn=name" line each;
// those lines are replaced by the output's channels. The other lines keep their bytes.
std::string rewriteDescriptionTracks (const std::string& description, const juce::StringArray& channelNames, int firstChannel)
{
    // Lines end in CR LF, LF or CR.
    std::vector<std::string> lines;
    for (size_t at = 0; at < description.size();)
    {
        const auto end = std::min (description.find_first_of ("\r\n", at), description.size());
        lines.push_back (description.substr (at, end - at));
        at = end;
        if (at < description.size() && description[at] == '\r')
            ++at;
        if (at < description.size() && description[at] == '\n')
            ++at;
    }

    const auto isTrack = [] (const std::string& line) { return line.rfind ("sTRK", 0) == 0 && line.find ('=') != std::string::npos; };
    if (std::none_of (lines.begin(), lines.end(), isTrack))
        return description;

    std::string result;
    for (const auto& line : lines)
        if (! line.empty() && ! isTrack (line))
            result += line + "\r\n";
    for (int i = 0; i < channelNames.size(); ++i)
        result += ("sTRK" + juce::String (firstChannel + i) + "=" + channelNames[i]).toStdString() + "\r\n";
    return result;
}
} // namespace

TakeMetadata::TakeMetadata() = default;
TakeMetadata::~TakeMetadata() = default;
TakeMetadata::TakeMetadata (TakeMetadata&&) noexcept = default;
TakeMetadata& TakeMetadata::operator= (TakeMetadata&&) noexcept = default;

TakeMetadata TakeMetadata::readFrom (SoundFile& file)
{
    TakeMetadata metadata;

    auto broadcast = std::make_unique<Broadcast>();
    std::memset (broadcast.get(), 0, sizeof (Broadcast));
    if (sf_command (file.handle(), SFC_GET_BROADCAST_INFO, &broadcast->info, sizeof (broadcast->info)) == SF_TRUE)
        metadata.broadcast = std::move (broadcast);

    // The first iXML chunk; the bytes are decoded when the track list is rewritten.
    bool ixmlSeen = false;
    forEachChunk (file, "iXML", [&] (SF_CHUNK_ITERATOR* it, unsigned size) {
        if (std::exchange (ixmlSeen, true))
            return;
        juce::MemoryBlock data;
        if (size > maximumChunkSize)
            metadata.readWarnings.add ("the iXML chunk of " + juce::String (size) + " bytes is left out (too large)");
        else if (! readChunk (it, size, data))
            metadata.readWarnings.add ("the iXML chunk could not be read");
        else
            metadata.ixml = ixmlText (data);
    });

    if (file.isRiff())
    {
        for (const char* id : descriptiveChunks)
            forEachChunk (file, id, [&] (SF_CHUNK_ITERATOR* it, unsigned size) {
                Chunk chunk { juce::String (id, 4), {} };
                if (size > maximumChunkSize)
                    metadata.readWarnings.add ("the " + chunk.id.trim() + " chunk of " + juce::String (size) + " bytes is left out (too large)");
                else if (! readChunk (it, size, chunk.data))
                    metadata.readWarnings.add ("the " + chunk.id.trim() + " chunk could not be read");
                else if (chunk.id == "LIST" && ! padListToFourBytes (chunk.data))
                    metadata.readWarnings.add ("a LIST chunk that is not a list of subchunks is left out");
                else
                    metadata.chunks.push_back (std::move (chunk));
            });
    }
    else
    {
        // Other containers keep their descriptions in forms of their own; libsndfile gives
        // the common ones as strings and writes them to a WAV file's LIST chunk.
        for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
            if (const char* text = sf_get_string (file.handle(), type))
                metadata.strings.emplace_back (type, std::string (text));
    }

    return metadata;
}

void TakeMetadata::writeTo (SoundFile& file, const juce::StringArray& channelNames, int firstChannel, const juce::String& codingHistoryLine,
                            juce::StringArray& warnings) const
{
    warnings.addArray (readWarnings);

    if (broadcast != nullptr)
    {
        // Description, originator, its reference, origination date and time, time reference
        // and UMID carry over as they are: the output lines up with the input sample for
        // sample; track names in the description become the output's channels. The loudness
        // figures described the capsule signals and are cleared.
        auto out = std::make_unique<Broadcast> (*broadcast);
        auto& info = out->info;
        info.loudness_value = info.loudness_range = info.max_true_peak_level = 0;
        info.max_momentary_loudness = info.max_shortterm_loudness = 0;

        setField (info.description, sizeof (info.description),
                  rewriteDescriptionTracks (fieldBytes (info.description, sizeof (info.description)), channelNames, firstChannel));

        auto history = fieldBytes (info.coding_history, sizeof (info.coding_history));
        history.erase (history.find_last_not_of (" \t\r\n") + 1);
        if (! history.empty())
            history += "\r\n";
        history += codingHistoryLine.toStdString() + "\r\n";

        setField (info.coding_history, sizeof (info.coding_history) - 1, history);
        info.coding_history[sizeof (info.coding_history) - 1] = 0;
        info.coding_history_size = (uint32_t) std::strlen (info.coding_history);

        if (sf_command (file.handle(), SFC_SET_BROADCAST_INFO, &info, sizeof (info)) != SF_TRUE)
            warnings.add ("the bext chunk could not be written: " + file.lastError());
    }

    if (! ixml.isEmpty())
    {
        juce::String reason;
        const auto rewritten = rewriteIxmlTracks (ixml, channelNames, firstChannel, &reason);
        if (rewritten.isEmpty())
            warnings.add ("the iXML chunk is left out (" + reason + ")");
        else if (! file.addChunk ("iXML", rewritten.toRawUTF8(), rewritten.getNumBytesAsUTF8()))
            warnings.add ("the iXML chunk could not be written: " + file.lastError());
    }

    for (const auto& chunk : chunks)
        if (! file.addChunk (chunk.id.toRawUTF8(), chunk.data.getData(), chunk.data.getSize()))
            warnings.add ("the " + chunk.id.trim() + " chunk could not be written: " + file.lastError());

    for (const auto& [type, text] : strings)
        sf_set_string (file.handle(), type, text.c_str());
}

juce::String rewriteIxmlTracks (const juce::String& ixml, const juce::StringArray& channelNames, int firstChannel, juce::String* error)
{
    // The bytes the string holds, as they are (to its first NUL).
    const auto* bytes = ixml.toRawUTF8();
    return rewriteIxmlTracks (juce::MemoryBlock (bytes, std::strlen (bytes)), channelNames, firstChannel, error);
}

juce::String rewriteIxmlTracks (const juce::MemoryBlock& ixml, const juce::StringArray& channelNames, int firstChannel, juce::String* error)
{
    // The chunk is text from anywhere: read with limits, never by the framework's own parser,
    // which recurses once per nested element. The reader takes the bytes with their length (text
    // in UTF-16 holds zero bytes) and reads them in the encoding they declare or start with.
    auto document = LimitedXmlReader::parse (static_cast<const char*> (ixml.getData()), ixml.getSize(), ixmlLimits, error);
    if (document == nullptr)
        return {};

    auto* tracks = new juce::XmlElement ("TRACK_LIST");
    tracks->createNewChildElement ("TRACK_COUNT")->addTextElement (juce::String (channelNames.size()));
    for (int i = 0; i < channelNames.size(); ++i)
    {
        auto* track = tracks->createNewChildElement ("TRACK");
        track->createNewChildElement ("CHANNEL_INDEX")->addTextElement (juce::String (firstChannel + i));
        track->createNewChildElement ("INTERLEAVE_INDEX")->addTextElement (juce::String (i + 1));
        track->createNewChildElement ("NAME")->addTextElement (channelNames[i]);
    }

    if (auto* old = document->getChildByName ("TRACK_LIST"))
        document->replaceChildElement (old, tracks);
    else
        document->addChildElement (tracks);

    if (auto* set = document->getChildByName ("FILE_SET"); set != nullptr && set->getChildElementAllSubText ("TOTAL_FILES", {}).getIntValue() > 1)
        document->removeChildElement (set, true);

    return document->toString();
}
} // namespace tessaphone::convert
