// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's files: containers in and out, the metadata carried over, takes of mono
// files and folders. Files are made and read back through libsndfile.
#include "ConverterProgram.h"
#include "FileConverter.h"
#include "TakeMetadata.h"
#include "TakeWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
using namespace tessaphone::convert;
using convert_test::ConverterProgram;
#if ! JUCE_WINDOWS
using convert_test::ConverterChild;
#endif
using convert_test::noise;

typedef SF_BROADCAST_INFO_VAR (4096) Broadcast;
typedef SF_CUES_VAR (1) OneCue;

// Writes `content` in the given libsndfile format; `decorate` adds metadata before the first frame.
void writeSound (const juce::File& file, const juce::AudioBuffer<float>& content, int rate, int format,
                 const std::function<void (SNDFILE*)>& decorate = {})
{
    file.getParentDirectory().createDirectory();
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = content.getNumChannels();
    info.format = format;
    SNDFILE* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sound, nullptr) << file.getFullPathName() << ": " << sf_strerror (nullptr);
    sf_command (sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (decorate)
        decorate (sound);

    std::vector<float> frames ((size_t) (content.getNumSamples() * info.channels));
    for (int ch = 0; ch < info.channels; ++ch)
        for (int i = 0; i < content.getNumSamples(); ++i)
            frames[(size_t) (i * info.channels + ch)] = content.getSample (ch, i);
    EXPECT_EQ (sf_writef_float (sound, frames.data(), content.getNumSamples()), content.getNumSamples());
    sf_close (sound);
}

// A file read back whole, with its metadata.
struct ReadBack
{
    bool opened = false;
    SF_INFO info {};
    juce::AudioBuffer<float> audio;
    bool hasBext = false;
    Broadcast bext {};
    juce::String ixml;
    std::map<juce::String, juce::MemoryBlock> chunks; // the first chunk of each descriptive id
    juce::String comment;
    std::vector<uint32_t> cuePositions;

    std::unique_ptr<juce::XmlElement> ixmlDocument() const { return juce::XmlDocument::parse (ixml); }
};

ReadBack readSound (const juce::File& file)
{
    ReadBack result;
    SNDFILE* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &result.info);
    if (sound == nullptr)
        return result;
    result.opened = true;

    const int channels = result.info.channels;
    std::vector<float> frames ((size_t) (result.info.frames * channels));
    sf_readf_float (sound, frames.data(), result.info.frames);
    result.audio.setSize (channels, (int) result.info.frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < (int) result.info.frames; ++i)
            result.audio.setSample (ch, i, frames[(size_t) (i * channels + ch)]);

    result.hasBext = sf_command (sound, SFC_GET_BROADCAST_INFO, &result.bext, sizeof (result.bext)) == SF_TRUE;

    for (const char* id : { "iXML", "axml", "LIST", "cart" })
    {
        SF_CHUNK_INFO wanted {};
        std::memcpy (wanted.id, id, 4);
        wanted.id_size = 4;
        if (auto* it = sf_get_chunk_iterator (sound, &wanted))
        {
            SF_CHUNK_INFO chunk {};
            sf_get_chunk_size (it, &chunk);
            juce::MemoryBlock data (chunk.datalen, true);
            chunk.data = data.getData();
            sf_get_chunk_data (it, &chunk);
            result.chunks[id] = data;
        }
    }
    if (result.chunks.count ("iXML") != 0)
    {
        // Up to the padding, if any: the chunk need not end in a NUL.
        const auto* ixml = static_cast<const char*> (result.chunks["iXML"].getData());
        const auto size = result.chunks["iXML"].getSize();
        result.ixml = juce::String::fromUTF8 (ixml, (int) (std::find (ixml, ixml + size, '\0') - ixml));
    }

    if (const char* comment = sf_get_string (sound, SF_STR_COMMENT))
        result.comment = comment;

    uint32_t cueCount = 0;
    if (sf_command (sound, SFC_GET_CUE_COUNT, &cueCount, sizeof (cueCount)) == SF_TRUE && cueCount > 0)
    {
        SF_CUES cues {};
        if (sf_command (sound, SFC_GET_CUE, &cues, sizeof (cues)) == SF_TRUE)
            for (uint32_t i = 0; i < cues.cue_count; ++i)
                result.cuePositions.push_back (cues.cue_points[i].sample_offset);
    }

    sf_close (sound);
    return result;
}

// Puts a chunk into a WAV file before its audio data, where recorders put it (libsndfile itself
// would write a large chunk where its own reader no longer finds the data).
void insertChunkBeforeData (const juce::File& file, const char* id, const juce::MemoryBlock& content)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* start = static_cast<const char*> (bytes.getData());
    const char tag[] = "data";
    const auto* data = std::search (start + 12, start + bytes.getSize(), tag, tag + 4);
    ASSERT_NE (data, start + bytes.getSize());
    juce::MemoryOutputStream chunk;
    chunk.write (id, 4);
    chunk.writeInt ((int) content.getSize());
    chunk.write (content.getData(), content.getSize());
    if (content.getSize() % 2 != 0)
        chunk.writeByte (0);
    bytes.insert (chunk.getData(), chunk.getDataSize(), (size_t) (data - start));
    const auto riffSize = juce::ByteOrder::swapIfBigEndian (
        juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + 4) + (juce::uint32) chunk.getDataSize());
    std::memcpy (static_cast<char*> (bytes.getData()) + 4, &riffSize, 4);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// The take a field recorder leaves: bext with a time of day past 2^32 samples at 96 kHz,
// loudness figures and coding history, iXML with scene, take, notes and the capsules' track
// names, a comment in a LIST chunk, a cue point and an axml chunk.
constexpr int fieldRate = 96000;
constexpr uint64_t fieldTimeReference = 22ull * 3600 * 96000 + 30ull * 60 * 96000 + 12345; // 22:30:00 and a bit
const char* const fieldHistory = "A=PCM,F=96000,W=24,M=8chn,T=field recorder";
const char* const fieldAxml = "<ebuCoreMain><coreMetadata><title>Dawn chorus</title></coreMetadata></ebuCoreMain>";
constexpr uint32_t fieldCue = 4800;

juce::String fieldIxml()
{
    juce::String tracks;
    for (int i = 1; i <= 8; ++i)
        tracks << "<TRACK><CHANNEL_INDEX>" << i << "</CHANNEL_INDEX><INTERLEAVE_INDEX>" << i << "</INTERLEAVE_INDEX><NAME>Capsule " << i
               << "</NAME><FUNCTION>A-FORMAT</FUNCTION></TRACK>";

    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION><PROJECT>Forest</PROJECT>"
           "<SCENE>12</SCENE><TAKE>3</TAKE><TAPE>D1</TAPE><NOTE>owl, left</NOTE>"
           "<SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>1</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI></SPEED>"
           "<FILE_SET><TOTAL_FILES>1</TOTAL_FILES><FILE_SET_INDEX>A</FILE_SET_INDEX></FILE_SET>"
           "<TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT>"
        + tracks + "</TRACK_LIST></BWFXML>";
}

// The take's description, with the track names that recorders write there too.
juce::String fieldDescription()
{
    juce::String text ("Scene 12 take 3\r\n");
    for (int i = 1; i <= 8; ++i)
        text << "sTRK" << i << "=Capsule " << i << "\r\n";
    return text;
}

void writeFieldRecording (const juce::File& file, const juce::AudioBuffer<float>& audio, int format)
{
    writeSound (file, audio, fieldRate, format, [] (SNDFILE* sound) {
        Broadcast bext {};
        std::strcpy (bext.description, fieldDescription().toRawUTF8());
        std::strcpy (bext.originator, "Field recorder");
        std::strcpy (bext.originator_reference, "FR-0042");
        std::memcpy (bext.origination_date, "2026-05-17", 10);
        std::memcpy (bext.origination_time, "22:30:00", 8);
        bext.time_reference_low = (uint32_t) (fieldTimeReference & 0xffffffffu);
        bext.time_reference_high = (uint32_t) (fieldTimeReference >> 32);
        bext.loudness_value = -2300;
        bext.max_true_peak_level = -100;
        std::strcpy (bext.coding_history, fieldHistory);
        bext.coding_history_size = (uint32_t) std::strlen (fieldHistory);
        ASSERT_EQ (sf_command (sound, SFC_SET_BROADCAST_INFO, &bext, sizeof (bext)), SF_TRUE);

        static const juce::String ixml = fieldIxml();
        SF_CHUNK_INFO chunk { "iXML", 4, (unsigned) ixml.getNumBytesAsUTF8(), const_cast<char*> (ixml.toRawUTF8()) };
        ASSERT_EQ (sf_set_chunk (sound, &chunk), SF_ERR_NO_ERROR);
        SF_CHUNK_INFO axml { "axml", 4, (unsigned) std::strlen (fieldAxml), const_cast<char*> (fieldAxml) };
        ASSERT_EQ (sf_set_chunk (sound, &axml), SF_ERR_NO_ERROR);

        ASSERT_EQ (sf_set_string (sound, SF_STR_COMMENT, "wind from the north"), 0);

        OneCue cues {};
        cues.cue_count = 1;
        cues.cue_points[0].indx = 1;
        cues.cue_points[0].position = fieldCue;
        cues.cue_points[0].fcc_chunk = 0x61746164; // "data"
        cues.cue_points[0].sample_offset = fieldCue;
        // RF64 keeps no cue points through libsndfile.
        sf_command (sound, SFC_SET_CUE, &cues, sizeof (cues));
    });
}

juce::String text (const char* field, size_t size)
{
    return juce::String::fromUTF8 (field, (int) (std::find (field, field + size, '\0') - field));
}

struct MetadataCase
{
    const char* name;
    int inputFormat;
    std::vector<const char*> arguments;
    const char* outputName;
    int outputContainer;
    std::vector<std::pair<const char*, std::vector<const char*>>> files; // output file suffix and its track names
    bool metadata = true;
};

// By name: the default printer dumps the case's bytes, padding included.
void PrintTo (const MetadataCase& c, std::ostream* os) { *os << c.name; }

class BroadcastWaveMetadata : public ConverterProgram, public testing::WithParamInterface<MetadataCase>
{
};

TEST_P (BroadcastWaveMetadata, CarriesOverWithTheTimeReferenceAndTheOutputsTrackNames)
{
    const auto& param = GetParam();
    const auto input = folder.getChildFile ("S12T03.wav");
    writeFieldRecording (input, noise (8, 9600, 5), param.inputFormat);
    const auto recorded = readSound (input);
    const auto inputHistory = juce::StringArray::fromLines (text (recorded.bext.coding_history, sizeof (recorded.bext.coding_history)).trim());
    ASSERT_EQ (inputHistory[0], fieldHistory);

    juce::StringArray arguments { input.getFullPathName() };
    for (auto* a : param.arguments)
        arguments.add (a);
    const auto outcome = run (arguments);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    for (size_t k = 0; k < param.files.size(); ++k)
    {
        const auto& [suffix, names] = param.files[k];
        const auto output = readSound (folder.getChildFile (juce::String ("S12T03") + suffix));
        ASSERT_TRUE (output.opened) << suffix;
        SCOPED_TRACE (suffix);

        EXPECT_EQ (output.info.format & SF_FORMAT_TYPEMASK, param.outputContainer);
        EXPECT_EQ (output.info.channels, (int) names.size());

        if (! param.metadata)
        {
            EXPECT_FALSE (output.hasBext);
            EXPECT_TRUE (output.chunks.empty());
            EXPECT_TRUE (output.comment.isEmpty());
            EXPECT_TRUE (output.cuePositions.empty());
            continue;
        }

        // bext: the take's description and time carry over; the history gains this conversion.
        ASSERT_TRUE (output.hasBext);
        const auto& bext = output.bext;
        juce::String description ("Scene 12 take 3\r\n");
        for (size_t i = 0; i < names.size(); ++i)
            description << "sTRK" << (param.files.size() > 1 ? (int) k + 1 : (int) i + 1) << "=" << names[i] << "\r\n";
        EXPECT_EQ (text (bext.description, sizeof (bext.description)), description);
        EXPECT_EQ (text (bext.originator, sizeof (bext.originator)), "Field recorder");
        EXPECT_EQ (text (bext.originator_reference, sizeof (bext.originator_reference)), "FR-0042");
        EXPECT_EQ (text (bext.origination_date, sizeof (bext.origination_date)), "2026-05-17");
        EXPECT_EQ (text (bext.origination_time, sizeof (bext.origination_time)), "22:30:00");
        EXPECT_EQ (((uint64_t) bext.time_reference_high << 32) | bext.time_reference_low, fieldTimeReference);
        EXPECT_EQ (bext.loudness_value, 0);
        EXPECT_EQ (bext.max_true_peak_level, 0);

        // The input's history (as libsndfile wrote it, with a line of its own), then ours.
        const auto history = juce::StringArray::fromLines (text (bext.coding_history, sizeof (bext.coding_history)).trim());
        ASSERT_GT (history.size(), inputHistory.size()) << history.joinIntoString ("|");
        for (int i = 0; i < inputHistory.size(); ++i)
            EXPECT_EQ (history[i].trim(), inputHistory[i].trim());
        const auto& added = history[inputHistory.size()];
        EXPECT_TRUE (added.startsWith ("A=PCM,F=96000,")) << added;
        EXPECT_TRUE (added.contains ("T=tessaphone-convert ")) << added;
        EXPECT_TRUE (added.contains (juce::String ("to ") + param.outputName)) << added;

        // iXML: everything but the track list as recorded; the tracks are the output's channels.
        const auto ixml = output.ixmlDocument();
        ASSERT_NE (ixml, nullptr) << output.ixml;
        for (const auto& [element, expected] : std::vector<std::pair<const char*, const char*>> {
                 { "PROJECT", "Forest" },
                 { "SCENE", "12" },
                 { "TAKE", "3" },
                 { "TAPE", "D1" },
                 { "NOTE", "owl, left" } })
            EXPECT_EQ (ixml->getChildElementAllSubText (element, {}), expected) << element;
        EXPECT_EQ (ixml->getChildByName ("SPEED")->getChildElementAllSubText ("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", {}), "1");
        EXPECT_NE (ixml->getChildByName ("FILE_SET"), nullptr);

        const auto* trackList = ixml->getChildByName ("TRACK_LIST");
        ASSERT_NE (trackList, nullptr);
        EXPECT_EQ (trackList->getChildElementAllSubText ("TRACK_COUNT", {}).getIntValue(), (int) names.size());
        juce::StringArray trackNames, channelIndices;
        for (auto* track : trackList->getChildWithTagNameIterator ("TRACK"))
        {
            trackNames.add (track->getChildElementAllSubText ("NAME", {}));
            channelIndices.add (track->getChildElementAllSubText ("CHANNEL_INDEX", {}));
        }
        juce::StringArray expectedNames, expectedIndices;
        for (size_t i = 0; i < names.size(); ++i)
        {
            expectedNames.add (names[i]);
            expectedIndices.add (juce::String (param.files.size() > 1 ? (int) k + 1 : (int) i + 1));
        }
        EXPECT_EQ (trackNames, expectedNames);
        EXPECT_EQ (channelIndices, expectedIndices);

        // The other descriptive chunks, unchanged.
        ASSERT_EQ (output.chunks.count ("axml"), 1u);
        EXPECT_EQ (output.chunks.at ("axml").toString().substring (0, (int) std::strlen (fieldAxml)), fieldAxml);
        EXPECT_EQ (output.comment, "wind from the north");
        if ((param.inputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && param.outputContainer == SF_FORMAT_WAV)
        {
            EXPECT_EQ (output.cuePositions, std::vector<uint32_t> { fieldCue });
        }
    }
}

constexpr int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
constexpr int rf6424 = SF_FORMAT_RF64 | SF_FORMAT_PCM_24;

INSTANTIATE_TEST_SUITE_P (
    Outputs,
    BroadcastWaveMetadata,
    testing::Values (
        MetadataCase { "ambiX2", wav24, {}, "ambiX 2nd Order", SF_FORMAT_WAV, { { "-ambix2.wav", { "W", "Y", "Z", "X", "V", "T", "R", "S", "U" } } } },
        MetadataCase { "fuMa2", wav24, { "--output", "fuma2", "--bits", "24" }, "FuMa 2nd Order", SF_FORMAT_WAV, { { "-fuma2.wav", { "W", "X", "Y", "Z", "R", "S", "T", "U", "V" } } } },
        MetadataCase { "fuMa1", wav24, { "--output", "fuma1" }, "FuMa 1st Order", SF_FORMAT_WAV, { { "-fuma1.wav", { "W", "X", "Y", "Z" } } } },
        MetadataCase { "virtualMics", wav24, { "--output", "vm" }, "Virtual Microphone", SF_FORMAT_WAV, { { "-vm.wav", { "L", "R" } } } },
        MetadataCase { "midSideRaw", wav24, { "--output", "ms", "--ms-output", "M-S" }, "Mid-Side", SF_FORMAT_WAV, { { "-ms.wav", { "M", "S" } } } },
        MetadataCase { "split", wav24, { "--output", "ambix1", "--split" }, "ambiX 1st Order", SF_FORMAT_WAV, { { "-ambix1_W.wav", { "W" } }, { "-ambix1_Y.wav", { "Y" } }, { "-ambix1_Z.wav", { "Z" } }, { "-ambix1_X.wav", { "X" } } } },
        MetadataCase { "rf64InAndOut", rf6424, { "--format", "rf64", "--output", "ambix1" }, "ambiX 1st Order", SF_FORMAT_RF64, { { "-ambix1.wav", { "W", "Y", "Z", "X" } } } },
        MetadataCase { "rf64InWavOut", rf6424, { "--output", "ambix1" }, "ambiX 1st Order", SF_FORMAT_WAV, { { "-ambix1.wav", { "W", "Y", "Z", "X" } } } },
        MetadataCase { "noMetadata", wav24, { "--no-metadata", "--output", "vm" }, "", SF_FORMAT_WAV, { { "-vm.wav", { "L", "R" } } }, false },
        MetadataCase { "noMetadataRf64", rf6424, { "--no-metadata", "--format", "rf64" }, "", SF_FORMAT_RF64, { { "-ambix2.wav", { "W", "Y", "Z", "X", "V", "T", "R", "S", "U" } } }, false }),
    [] (const testing::TestParamInfo<MetadataCase>& info) { return std::string (info.param.name); });

TEST (IxmlTracks, AreReplacedAndAFileSetOfSeveralFilesIsDropped)
{
    struct Case
    {
        const char* document;
        bool keepsFileSet;
    };

    const Case cases[] = {
        { "<BWFXML><FILE_SET><TOTAL_FILES>8</TOTAL_FILES></FILE_SET></BWFXML>", false },
        { "<BWFXML><FILE_SET><TOTAL_FILES>1</TOTAL_FILES></FILE_SET><TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT></TRACK_LIST></BWFXML>", true },
    };

    for (const auto& c : cases)
    {
        const auto rewritten = juce::XmlDocument::parse (rewriteIxmlTracks (c.document, { "L", "R" }, 1));
        ASSERT_NE (rewritten, nullptr) << c.document;
        EXPECT_EQ (rewritten->getChildByName ("FILE_SET") != nullptr, c.keepsFileSet) << c.document;
        EXPECT_EQ (rewritten->getChildByName ("TRACK_LIST")->getChildElementAllSubText ("TRACK_COUNT", {}), "2");
        EXPECT_EQ (rewritten->getChildByName ("TRACK_LIST")->getNumChildElements(), 3);
    }

    EXPECT_TRUE (rewriteIxmlTracks ("<BWFXML><SCENE>1</BWFXML>", { "W" }, 1).isEmpty());
}

// A damaged or hostile chunk is left out with the reason, and the take still converts: text
// nested deeper than the limit (300,000 levels overflowed the framework's recursive reader),
// declared entities, and markup that a stray quote puts out of step.
// Recorders that declare a single-byte encoding get their text read in it.
TEST (IxmlTracks, DeclaredEncodingsAreRead)
{
    const struct
    {
        const char* encoding;
        const char* note;     // in that encoding
        const char* expected; // UTF-8
    } cases[] = {
        { "ISO-8859-1", "caf\xe9 1\xb0", "caf\xc3\xa9 1\xc2\xb0" },
        { "windows-1252", "\x80 5 \x93ok\x94", "\xe2\x82\xac 5 \xe2\x80\x9cok\xe2\x80\x9d" },
        { "UTF-8", "caf\xc3\xa9", "caf\xc3\xa9" },
    };
    for (const auto& c : cases)
    {
        // As the converter reads a chunk: its bytes, kept as they are.
        juce::MemoryOutputStream bytes;
        bytes << "<?xml version=\"1.0\" encoding=\"" << c.encoding << "\"?><BWFXML><NOTE>";
        bytes.write (c.note, std::strlen (c.note));
        bytes << "</NOTE></BWFXML>";

        juce::String reason;
        const auto rewritten = juce::XmlDocument::parse (rewriteIxmlTracks (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize()), { "W" }, 1, &reason));
        ASSERT_NE (rewritten, nullptr) << c.encoding << ": " << reason;
        EXPECT_EQ (rewritten->getChildElementAllSubText ("NOTE", {}), juce::String::fromUTF8 (c.expected)) << c.encoding;
    }
}

// The chunk's text comes out as it was written: a CDATA section keeps the reference text it
// holds, a reference in a comment changes nothing, and references to characters XML does not
// allow (which the framework's writer makes) are written again as they were read.
TEST (IxmlTracks, TextComesOutAsWritten)
{
    const struct
    {
        const char* document;
        const char* written; // in the rewritten chunk
    } cases[] = {
        { "<BWFXML><NOTE><![CDATA[level &#1; ok]]></NOTE></BWFXML>", "<NOTE>level &amp;#1; ok</NOTE>" },
        { "<BWFXML><!-- &#1; --><NOTE>&#1048577;&#1048607;</NOTE></BWFXML>", "<NOTE>&#1048577;&#1048607;</NOTE>" },
        { "<BWFXML><NOTE>a&#1;b&#55296;c&#1114112;&amp;#2;</NOTE></BWFXML>", "<NOTE>a&#1;b&#55296;c&#1114112;&amp;#2;</NOTE>" },
    };
    for (const auto& c : cases)
    {
        juce::String reason;
        const auto rewritten = rewriteIxmlTracks (c.document, { "W" }, 1, &reason);
        EXPECT_TRUE (rewritten.contains (c.written)) << c.document << " -> " << rewritten << reason;
    }
}

TEST (IxmlTracks, TextBeyondTheLimitsIsRefusedWithAReason)
{
    const juce::String refused[] = {
        "<BWFXML>" + juce::String::repeatedString ("<a>", 300000) + juce::String::repeatedString ("</a>", 300000) + "</BWFXML>",
        "<BWFXML>" + juce::String::repeatedString ("<a>", ixmlLimits.maximumDepth) + juce::String::repeatedString ("</a>", ixmlLimits.maximumDepth) + "</BWFXML>",
        "<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><BWFXML><NOTE>&b;</NOTE></BWFXML>",
        "<BWFXML><a \"" + juce::String::repeatedString ("<b>", 50000) + "</BWFXML>",
    };
    for (const auto& text : refused)
    {
        juce::String reason;
        EXPECT_TRUE (rewriteIxmlTracks (text, { "W" }, 1, &reason).isEmpty()) << text.substring (0, 60);
        EXPECT_TRUE (reason.isNotEmpty()) << text.substring (0, 60);
    }

    // More attributes in all than the limit (each element within its own).
    juce::String attributes;
    for (int i = 0; i <= ixmlLimits.maximumAttributesInAll / 8; ++i)
        attributes << "<a x0=\"\" x1=\"\" x2=\"\" x3=\"\" x4=\"\" x5=\"\" x6=\"\" x7=\"" << i << "\"/>";
    EXPECT_TRUE (rewriteIxmlTracks ("<BWFXML>" + attributes + "</BWFXML>", { "W" }, 1).isEmpty());

    // As deep as the limit, with a plain document type, is read.
    const auto deepest = "<!DOCTYPE BWFXML><BWFXML>" + juce::String::repeatedString ("<a>", ixmlLimits.maximumDepth - 1)
        + juce::String::repeatedString ("</a>", ixmlLimits.maximumDepth - 1) + "</BWFXML>";
    EXPECT_TRUE (rewriteIxmlTracks (deepest, { "W" }, 1).isNotEmpty());
}

// Every container libsndfile reads gives the same output as WAV, sample for sample. All are
// converted in one run: the processor's FFT plans are chosen by measurement, so separate
// processes may round differently in the last bit.
TEST_F (ConverterProgram, Rf64Wave64AndOtherContainersConvertLikeWav)
{
    const auto take = noise (8, 7000, 21);
    const std::pair<const char*, int> containers[] = {
        { "wav.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "rf64.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24 },
        { "w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24 },
        { "flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
        { "caf.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24 },
    };

    juce::StringArray arguments { "--out-dir", path ("out"), "--jobs", "1" };
    for (const auto& [name, format] : containers)
    {
        writeSound (folder.getChildFile (name), take, 48000, format);
        arguments.add (path (name));
    }
    const auto outcome = run (arguments);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    const auto expected = readSound (folder.getChildFile ("out/wav-ambix2.wav"));
    ASSERT_TRUE (expected.opened);
    for (const auto& [name, format] : containers)
    {
        const auto converted = readSound (folder.getChildFile ("out").getChildFile (juce::File (path (name)).getFileNameWithoutExtension() + "-ambix2.wav"));
        ASSERT_EQ (converted.audio.getNumSamples(), expected.audio.getNumSamples()) << name;
        for (int ch = 0; ch < 9; ++ch)
            for (int i = 0; i < converted.audio.getNumSamples(); ++i)
                ASSERT_EQ (converted.audio.getSample (ch, i), expected.audio.getSample (ch, i)) << name << " channel " << ch << " sample " << i;
    }
}

// A WAV output that would not fit WAV's 32-bit sizes is written as RF64, metadata and all.
TEST_F (ConverterProgram, OutputPastTheWavLimitBecomesRf64)
{
    const auto input = folder.getChildFile ("long.wav");
    writeFieldRecording (input, noise (8, 6000, 8), wav24);

    struct Case
    {
        juce::int64 threshold;
        int container;
    };

    for (const auto& c : { Case { ConvertSettings().rf64Threshold, SF_FORMAT_WAV }, Case { 1000, SF_FORMAT_RF64 } })
    {
        auto settings = parseCommandLine ({ input.getFullPathName(), "--force", "--output", "ambix1" }).settings;
        settings.rf64Threshold = c.threshold;
        FileConverter converter (settings);
        const auto output = folder.getChildFile ("long-out.wav");
        ASSERT_TRUE (converter.convert (input, output).wasOk());
        EXPECT_EQ (converter.notes().joinIntoString (" ").contains ("RF64"), c.container == SF_FORMAT_RF64);

        const auto written = readSound (output);
        EXPECT_EQ (written.info.format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ (((uint64_t) written.bext.time_reference_high << 32) | written.bext.time_reference_low, fieldTimeReference);
        EXPECT_TRUE (written.ixml.contains ("<SCENE>12</SCENE>"));
    }
}

// Eight mono files of one take give exactly what the same take interleaved in one file gives:
// recognised by their names in a run together with the interleaved take (one process, see
// above), and given with --mono-set, converted here beside the interleaved one.
TEST_F (ConverterProgram, MonoFilesOfATakeEqualTheInterleavedTake)
{
    const auto take = noise (8, 8000, 33);
    writeSound (folder.getChildFile ("take.wav"), take, 48000, wav24);

    const auto monoFiles = [&] (const juce::String& subfolder, const std::function<juce::String (int)>& nameOf) {
        juce::StringArray paths;
        for (int capsule = 0; capsule < 8; ++capsule)
        {
            juce::AudioBuffer<float> mono (1, take.getNumSamples());
            mono.copyFrom (0, 0, take, capsule, 0, take.getNumSamples());
            const auto file = folder.getChildFile (subfolder).getChildFile (nameOf (capsule + 1));
            writeSound (file, mono, 48000, wav24);
            paths.add (file.getFullPathName());
        }
        return paths;
    };

    // Given shuffled, the named tracks still go to their capsules.
    auto arguments = monoFiles ("tr", [] (int n) { return "S01T02_Tr" + juce::String (n) + ".WAV"; });
    arguments.move (0, 5);
    arguments.addArray (monoFiles ("dash", [] (int n) { return "scene4-" + juce::String (n) + ".wav"; }));
    arguments.addArray ({ path ("take.wav"), "--jobs", "1" });

    const auto outcome = run (arguments, false);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("one take from the mono files S01T02_Tr1.WAV, S01T02_Tr2.WAV, S01T02_Tr3.WAV")) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("one take from the mono files scene4-1.wav, scene4-2.wav")) << outcome.output;

    const auto named = monoFiles ("named", [] (int n) { return "capsule " + juce::String::charToString ((juce::juce_wchar) ('a' + n - 1)) + ".wav"; });
    juce::Array<juce::File> namedFiles;
    for (const auto& name : named)
        namedFiles.add (juce::File (name));
    auto settings = parseCommandLine ({ "--mono-set", named[0], named[1], named[2], named[3], named[4], named[5], named[6], named[7] }).settings;
    FileConverter converter (settings);
    ASSERT_TRUE (converter.convert (namedFiles, folder.getChildFile ("named.wav")).wasOk());
    ASSERT_TRUE (converter.convert (folder.getChildFile ("take.wav"), folder.getChildFile ("interleaved.wav")).wasOk());

    const std::pair<const char*, const char*> comparisons[] = {
        { "tr/S01T02-ambix2.wav", "take-ambix2.wav" },
        { "dash/scene4-ambix2.wav", "take-ambix2.wav" },
        { "named.wav", "interleaved.wav" },
    };

    for (const auto& [monoTake, interleavedTake] : comparisons)
    {
        const auto converted = readSound (folder.getChildFile (monoTake));
        const auto expected = readSound (folder.getChildFile (interleavedTake));
        ASSERT_TRUE (converted.opened && expected.opened) << monoTake;
        ASSERT_EQ (converted.audio.getNumSamples(), expected.audio.getNumSamples()) << monoTake;
        for (int ch = 0; ch < 9; ++ch)
            for (int i = 0; i < converted.audio.getNumSamples(); ++i)
                ASSERT_EQ (converted.audio.getSample (ch, i), expected.audio.getSample (ch, i)) << monoTake << " channel " << ch << " sample " << i;
    }
}

TEST_F (ConverterProgram, MonoFilesThatDisagreeAreRefusedWithTheReason)
{
    struct Case
    {
        const char* name;
        int track; // the odd one out, 0: none
        int rate, length, format;
        bool missingLast;
        const char* message;
    };

    const Case cases[] = {
        { "rate", 5, 44100, 4800, wav24, false, "44100 Hz, but" },
        { "length", 2, 48000, 4700, wav24, false, "4700 samples long, but" },
        { "format", 7, 48000, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, "32-bit float, but" },
        { "missing", 0, 48000, 4800, wav24, true, "mono files of tracks 1, 2, 3, 4, 5, 6, 7:" },
    };

    for (const auto& c : cases)
    {
        const auto sub = folder.getChildFile (c.name);
        sub.createDirectory();
        juce::StringArray arguments;
        for (int n = 1; n <= (c.missingLast ? 7 : 8); ++n)
        {
            const bool odd = n == c.track;
            const auto file = sub.getChildFile ("take_Tr" + juce::String (n) + ".wav");
            writeSound (file, noise (1, odd ? c.length : 4800, n), odd ? c.rate : 48000, odd ? c.format : wav24);
            arguments.add (file.getFullPathName());
        }

        const auto outcome = run (arguments);
        EXPECT_EQ (outcome.exitCode, 1) << c.name;
        EXPECT_TRUE (outcome.output.contains (c.message)) << c.name << ": " << outcome.output;
        EXPECT_FALSE (sub.getChildFile ("take-ambix2.wav").exists()) << c.name;
        EXPECT_EQ (sub.findChildFiles (juce::File::findFiles, false, "*ambix2*").size() + sub.findChildFiles (juce::File::findFiles, false, ".*").size(), 0)
            << c.name;
    }
}

// A folder of takes converts in one run; a damaged file is reported and the rest converted.
TEST_F (ConverterProgram, FolderConvertsEverythingButTheDamagedFileAndSaysWhy)
{
    const auto in = folder.getChildFile ("in");
    const auto out = folder.getChildFile ("out");

    writeSound (in.getChildFile ("day1/T01.wav"), noise (8, 4800, 1), 48000, wav24);
    writeSound (in.getChildFile ("day1/T02.flac"), noise (8, 4800, 2), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    for (int n = 1; n <= 8; ++n)
        writeSound (in.getChildFile ("day2/mono/T03_Tr" + juce::String (n) + ".wav"), noise (1, 4800, 10 + n), 48000, wav24);
    writeSound (in.getChildFile ("day2/stereo mix.wav"), noise (2, 4800, 3), 48000, wav24);
    in.getChildFile ("day2/notes.txt").replaceWithText ("not audio, not looked at");

    // A take cut off inside its header, as a full card or a pulled cable leaves it.
    const auto damaged = in.getChildFile ("day2/T04.wav");
    writeSound (damaged, noise (8, 4800, 4), 48000, wav24);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (damaged.loadFileAsData (bytes));
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), 30));

    const auto first = run ({ in.getFullPathName(), "--recursive", "--out-dir", out.getFullPathName(), "--jobs", "2" }, false);
    EXPECT_EQ (first.exitCode, 1) << first.output;
    for (const char* converted : { "day1/T01-ambix2.wav", "day1/T02-ambix2.wav", "day2/mono/T03-ambix2.wav" })
        EXPECT_TRUE (readSound (out.getChildFile (converted)).opened) << converted << first.output;
    EXPECT_FALSE (out.getChildFile ("day2/T04-ambix2.wav").exists());
    EXPECT_FALSE (out.getChildFile ("day2/stereo mix-ambix2.wav").exists());
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, true, ".*").size(), 0); // no temporaries left

    EXPECT_TRUE (first.output.contains ("Summary: 3 converted, 1 skipped, 1 failed")) << first.output;
    EXPECT_TRUE (first.output.contains ("error: " + damaged.getFullPathName() + ": not a readable audio file")) << first.output;
    EXPECT_TRUE (first.output.contains ("failed   day2/T04.wav: not a readable audio file")) << first.output;
    EXPECT_TRUE (first.output.contains ("skipped  day2/stereo mix.wav: not A-format (2 channels)")) << first.output;
    EXPECT_TRUE (first.output.contains ("day2/mono/T03_Tr1-8.wav: one take from the mono files T03_Tr1.wav")) << first.output;

    // Run again: what is converted stays as it is, unless forced.
    const auto second = run ({ in.getFullPathName(), "-r", "--out-dir", out.getFullPathName() }, false);
    EXPECT_TRUE (second.output.contains ("Summary: 0 converted, 4 skipped, 1 failed")) << second.output;
    EXPECT_TRUE (second.output.contains ("skipped  day1/T01.wav: already converted")) << second.output;

    const auto forced = run ({ in.getFullPathName(), "-r", "--out-dir", out.getFullPathName(), "--force" }, false);
    EXPECT_TRUE (forced.output.contains ("Summary: 3 converted, 1 skipped, 1 failed")) << forced.output;

    // Without --recursive only the folder's own files count; a folder without takes is no failure.
    const auto flat = run ({ in.getFullPathName(), "--out-dir", out.getFullPathName() }, false);
    EXPECT_EQ (flat.exitCode, 0) << flat.output;
    EXPECT_TRUE (flat.output.contains ("Summary: 0 converted, 0 skipped, 0 failed")) << flat.output;
}

// A take whose iXML chunk nests 300,000 elements converts without its iXML, says why, and the
// rest of the folder converts too.
TEST_F (ConverterProgram, TakeWithADamagedIxmlChunkConvertsWithoutIt)
{
    const auto in = folder.getChildFile ("in");
    const auto out = folder.getChildFile ("out");
    const auto deep = "<BWFXML>" + juce::String::repeatedString ("<a>", 300000) + juce::String::repeatedString ("</a>", 300000) + "</BWFXML>";

    const auto take = in.getChildFile ("T01.wav");
    writeSound (take, noise (8, 4800, 1), 48000, wav24);
    insertChunkBeforeData (take, "iXML", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()));
    writeSound (in.getChildFile ("T02.wav"), noise (8, 4800, 2), 48000, wav24);

    const auto result = run ({ in.getFullPathName(), "--out-dir", out.getFullPathName(), "--jobs", "2" }, false);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Summary: 2 converted, 0 skipped, 0 failed")) << result.output;
    EXPECT_TRUE (result.output.contains ("the iXML chunk is left out (elements nested deeper than")) << result.output;

    const auto converted = readSound (out.getChildFile ("T01-ambix2.wav"));
    EXPECT_TRUE (converted.opened);
    EXPECT_EQ (converted.chunks.count ("iXML"), 0u);
}

// Two takes of a run that map to one output: the first in the run's order is converted, the
// other is refused before any job starts, with both inputs named. Each take has a length of its
// own, so the output's length tells which one it came from.
struct SharedOutputCase
{
    const char* name;
    struct Take
    {
        const char* path; // "%d" for the track number of mono files
        int format, length;
    };
    std::vector<Take> takes;
    std::vector<const char*> arguments; // "{}" for the scratch folder
    const char* output;
    const char* converted; // as the message names them
    const char* refused;
    int convertedLength;
};

void PrintTo (const SharedOutputCase& c, std::ostream* os) { *os << c.name; }

class SharedOutputs : public ConverterProgram, public testing::WithParamInterface<SharedOutputCase>
{
};

TEST_P (SharedOutputs, SecondTakeIsRefusedNamingBoth)
{
    const auto& param = GetParam();
    for (const auto& take : param.takes)
    {
        const juce::String path (take.path);
        if (! path.contains ("%d"))
            writeSound (folder.getChildFile (path), noise (8, take.length, take.length), 48000, take.format);
        else
            for (int track = 1; track <= 8; ++track)
                writeSound (folder.getChildFile (path.replace ("%d", juce::String (track))), noise (1, take.length, track), 48000, take.format);
    }

    juce::StringArray arguments;
    for (const auto* argument : param.arguments)
        arguments.add (juce::String (argument).replace ("{}", folder.getFullPathName()));
    const auto outcome = run (arguments, false);

    EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("Summary: 1 converted, 0 skipped, 1 failed")) << outcome.output;
    const auto output = folder.getChildFile (param.output);
    EXPECT_TRUE (outcome.output.contains ("maps to " + output.getFullPathName() + " like " + path (param.converted) + ", which is converted; "
                                          + path (param.refused) + " is not"))
        << outcome.output;

    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (processBuffer (parseCommandLine ({ "x.wav" }).settings, noise (8, param.convertedLength, 1), 48000.0, expected).wasOk());
    const auto written = readSound (output);
    ASSERT_TRUE (written.opened);
    EXPECT_EQ (written.audio.getNumSamples(), expected.getNumSamples());
    EXPECT_EQ (output.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

constexpr int flac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;

INSTANTIATE_TEST_SUITE_P (
    Table,
    SharedOutputs,
    testing::Values (
        // FLAC sorts before WAV in the folder.
        SharedOutputCase { "wavAndFlac", { { "take.wav", wav24, 6000 }, { "take.flac", flac24, 4800 } }, { "{}", "--jobs", "2" }, "take-ambix2.wav", "take.flac", "take.wav", 4800 },
        SharedOutputCase { "interleavedAndMonoFiles", { { "TAKE.wav", wav24, 4800 }, { "TAKE_Tr%d.wav", wav24, 6000 } }, { "{}", "--jobs", "2" }, "TAKE-ambix2.wav", "TAKE.wav", "TAKE_Tr1-8.wav", 4800 },
        SharedOutputCase { "twoNamingsOfMonoFiles", { { "TAKE_Tr%d.wav", wav24, 6000 }, { "TAKE-%d.wav", wav24, 4800 } }, { "{}", "--jobs", "2" }, "TAKE-ambix2.wav", "TAKE-1-8.wav", "TAKE_Tr1-8.wav", 4800 },
        SharedOutputCase { "twoFoldersIntoOne", { { "a/take.wav", wav24, 4800 }, { "b/take.wav", wav24, 6000 } }, { "{}/a/take.wav", "{}/b/take.wav", "--out-dir", "{}/out", "--jobs", "2" }, "out/take-ambix2.wav", "a/take.wav", "b/take.wav", 4800 },
        // With --force both are planned: still only one.
        SharedOutputCase { "forced", { { "take.wav", wav24, 6000 }, { "take.flac", flac24, 4800 } }, { "{}", "--force" }, "take-ambix2.wav", "take.flac", "take.wav", 4800 }),
    [] (const testing::TestParamInfo<SharedOutputCase>& info) { return std::string (info.param.name); });

// An output that would replace a file the run reads (with --force, as without it a folder's
// take with an existing output is skipped): that take is refused, the file stays as it was.
TEST_F (ConverterProgram, OutputThatIsAnInputOfTheRunIsRefused)
{
    writeSound (folder.getChildFile ("take.wav"), noise (8, 4800, 1), 48000, wav24);
    writeSound (folder.getChildFile ("take-ambix2.wav"), noise (8, 6000, 2), 48000, wav24);
    const auto before = readSound (folder.getChildFile ("take-ambix2.wav"));

    for (const auto& arguments : { juce::StringArray { folder.getFullPathName(), "--force" },
                                   juce::StringArray { path ("take-ambix2.wav"), "-o", path ("take-ambix2.wav"), "--force" } })
    {
        const auto outcome = run (arguments, false);
        EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE (outcome.output.contains ("maps to " + path ("take-ambix2.wav") + ", an input of this run")) << outcome.output;

        const auto after = readSound (folder.getChildFile ("take-ambix2.wav"));
        ASSERT_EQ (after.info.channels, 8);
        ASSERT_EQ (after.audio.getNumSamples(), before.audio.getNumSamples());
        for (int ch = 0; ch < 8; ++ch)
            for (int i = 0; i < after.audio.getNumSamples(); ++i)
                ASSERT_EQ (after.audio.getSample (ch, i), before.audio.getSample (ch, i));
    }
    // The other take of the folder is converted beside it.
    EXPECT_TRUE (folder.getChildFile ("take-ambix2-ambix2.wav").exists());
}

// Replacing earlier outputs: the new ones are moved into place by renames only when all are
// written, the old ones are never deleted first. Here a temporary file goes missing before the
// commit (as when another program removes it), so one rename fails: every old file must then be
// as it was and nothing hidden left behind.
TEST_F (ConverterProgram, FailedReplacementLeavesTheOldOutputsAsTheyWere)
{
    struct Case
    {
        const char* name;
        bool split, force;
        std::vector<const char*> old; // suffixes of the earlier outputs present
        const char* lost;             // suffix whose temporary goes missing; nullptr: none
        bool succeeds;
    };

    const Case cases[] = {
        { "replaced", false, true, { ".wav" }, nullptr, true },
        { "renameFails", false, true, { ".wav" }, ".wav", false },
        { "setReplaced", true, true, { "_W.wav", "_Y.wav", "_Z.wav", "_X.wav" }, nullptr, true },
        { "setFirstFails", true, true, { "_W.wav", "_Y.wav", "_Z.wav", "_X.wav" }, "_W.wav", false },
        { "setMiddleFails", true, true, { "_W.wav", "_Y.wav", "_Z.wav", "_X.wav" }, "_Z.wav", false },
        { "setLastFails", true, true, { "_W.wav", "_Y.wav", "_Z.wav", "_X.wav" }, "_X.wav", false },
        { "partOfASetFails", true, true, { "_W.wav", "_X.wav" }, "_Z.wav", false },
        // Without --force an output that appeared meanwhile is not replaced.
        { "appearedMeanwhile", false, false, { ".wav" }, nullptr, false },
    };

    const juce::StringArray suffixes { "_W.wav", "_Y.wav", "_Z.wav", "_X.wav" };
    const auto block = noise (4, 300, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sub = folder.getChildFile (c.name);
        sub.createDirectory();
        const auto output = sub.getChildFile ("take-ambix1.wav");
        for (const auto* suffix : c.old)
            ASSERT_TRUE (sub.getChildFile (juce::String ("take-ambix1") + suffix).replaceWithText (juce::String ("earlier ") + suffix));

        juce::StringArray arguments { "x.wav", "--output", "ambix1" };
        if (c.split)
            arguments.add ("--split");
        if (c.force)
            arguments.add ("--force");
        const auto settings = parseCommandLine (arguments).settings;

        {
            TakeWriter writer (settings);
            ASSERT_TRUE (writer.open (output, 48000, block.getNumSamples(), nullptr, "test").wasOk());
            ASSERT_TRUE (writer.write (block, 0, block.getNumSamples()));

            // The writer's hidden temporaries are named ".NAME_temp<random>.wav" beside NAME.wav.
            if (c.lost != nullptr)
            {
                const auto stem = juce::String ("take-ambix1") + (c.split ? juce::String (c.lost).upToLastOccurrenceOf (".", false, false) : "");
                const auto temporaries = sub.findChildFiles (juce::File::findFiles, false, "." + stem + "_temp*");
                ASSERT_EQ (temporaries.size(), 1);
                ASSERT_TRUE (temporaries[0].deleteFile());
            }

            EXPECT_EQ (writer.commit().wasOk(), c.succeeds);
        }

        const auto names = c.split ? suffixes : juce::StringArray { ".wav" };
        for (const auto& suffix : names)
        {
            const auto file = sub.getChildFile ("take-ambix1" + suffix);
            const bool hadOld = std::find_if (c.old.begin(), c.old.end(), [&] (const char* s) { return suffix == s; }) != c.old.end();
            if (c.succeeds)
            {
                const auto written = readSound (file);
                EXPECT_TRUE (written.opened) << suffix;
                EXPECT_EQ (written.audio.getNumSamples(), block.getNumSamples()) << suffix;
            }
            else if (hadOld)
                EXPECT_EQ (file.loadFileAsString(), "earlier " + suffix) << suffix;
            else
                EXPECT_FALSE (file.exists()) << suffix;
        }
        EXPECT_EQ (sub.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    }
}

// Writes an output of more than 4 GiB: about 50 minutes of audio, several minutes of work and
// 9 GB of disk, so it runs only when TESSAPHONE_LARGE_FILE_TEST is set. The input is RF64 too
// and silent but for bursts of noise, among them one where the output passes 4 GiB; around
// each burst the output must equal the burst converted on its own.
TEST_F (ConverterProgram, TakeOfMoreThanFourGibibytesStreamsToRf64)
{
    if (std::getenv ("TESSAPHONE_LARGE_FILE_TEST") == nullptr)
        GTEST_SKIP() << "set TESSAPHONE_LARGE_FILE_TEST=1 to run";

    constexpr juce::int64 frames = 140'000'000; // 4.48 GB of 8-channel float in, 5.04 GB of 9-channel float out
    if (folder.getBytesFreeOnVolume() < 10'000'000'000LL)
        GTEST_SKIP() << "needs 10 GB of free disk";

    const juce::int64 bursts[] = { 1000, (0x100000000LL / 36) - 2000, frames - 6000 };
    const auto burst = noise (8, 2000, 99);

    const auto input = folder.getChildFile ("long.wav");
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 8;
        info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
        SNDFILE* sound = sf_open (input.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sound, nullptr);
        Broadcast bext {};
        bext.time_reference_low = 123456;
        sf_command (sound, SFC_SET_BROADCAST_INFO, &bext, sizeof (bext));

        constexpr int block = 65536;
        std::vector<float> frameData ((size_t) block * 8);
        for (juce::int64 start = 0; start < frames; start += block)
        {
            const int n = (int) std::min<juce::int64> (block, frames - start);
            std::fill (frameData.begin(), frameData.end(), 0.0f);
            for (const auto at : bursts)
                for (juce::int64 i = std::max (at, start); i < std::min (at + burst.getNumSamples(), start + n); ++i)
                    for (int ch = 0; ch < 8; ++ch)
                        frameData[(size_t) ((i - start) * 8 + ch)] = burst.getSample (ch, (int) (i - at));
            ASSERT_EQ (sf_writef_float (sound, frameData.data(), n), n);
        }
        sf_close (sound);
    }

    const auto outcome = run ({ input.getFullPathName(), "-o", path ("long-out.wav") }, true, 3 * 3600 * 1000);
    input.deleteFile();
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    juce::AudioBuffer<float> alone;
    ASSERT_TRUE (processBuffer (parseCommandLine ({ "x.wav" }).settings, burst, 48000.0, alone).wasOk());

    SF_INFO info {};
    SNDFILE* sound = sf_open (path ("long-out.wav").toRawUTF8(), SFM_READ, &info);
    ASSERT_NE (sound, nullptr);
    EXPECT_EQ (info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ (info.frames, frames + alone.getNumSamples() - burst.getNumSamples());
    Broadcast bext {};
    EXPECT_EQ (sf_command (sound, SFC_GET_BROADCAST_INFO, &bext, sizeof (bext)), SF_TRUE);
    EXPECT_EQ (bext.time_reference_low, 123456u);

    std::vector<float> frameData ((size_t) alone.getNumSamples() * 9);
    for (const auto at : bursts)
    {
        ASSERT_EQ (sf_seek (sound, at, SEEK_SET), at);
        const auto n = std::min<juce::int64> (alone.getNumSamples(), info.frames - at);
        ASSERT_EQ (sf_readf_float (sound, frameData.data(), n), n);
        for (int ch = 0; ch < 9; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (frameData[(size_t) (i * 9 + ch)], alone.getSample (ch, i), 1.0e-5f) << "burst at " << at << " channel " << ch;
    }
    sf_close (sound);
}
// Text in a recorder's own encoding, not UTF-8 (here ISO-8859-1), comes through byte for byte:
// the description with no track lines unchanged, the lines beside track names as they were, and
// the coding history's earlier lines.
TEST_F (ConverterProgram, BroadcastWaveTextNotInUtf8IsKeptByteForByte)
{
    const std::string latin1 = "Caf\xe9 \xfc"
                               "ber B\xfchne";
    const std::string history = "A=PCM,F=48000,W=24,M=8chn,T=Stra\xdf"
                                "e";
    struct Case
    {
        const char* take;
        std::string description, expected;
    };
    const Case cases[] = {
        { "plain", latin1, latin1 },
        { "tracks", latin1 + "\r\nsTRK1=Kapsel \xe9ins\r\nsTRK2=2\r\n", latin1 + "\r\nsTRK1=W\r\nsTRK2=Y\r\nsTRK3=Z\r\nsTRK4=X\r\n" },
    };

    for (const auto& c : cases)
        writeSound (folder.getChildFile (juce::String (c.take) + ".wav"), noise (8, 4800, 1), 48000, wav24, [&] (SNDFILE* sound) {
            Broadcast bext {};
            std::memcpy (bext.description, c.description.data(), c.description.size());
            std::memcpy (bext.coding_history, history.data(), history.size());
            bext.coding_history_size = (uint32_t) history.size();
            ASSERT_EQ (sf_command (sound, SFC_SET_BROADCAST_INFO, &bext, sizeof (bext)), SF_TRUE);
        });

    const auto outcome = run ({ folder.getFullPathName(), "--output", "ambix1" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.take);
        const auto output = readSound (folder.getChildFile (juce::String (c.take) + "-ambix1.wav"));
        ASSERT_TRUE (output.hasBext);
        const auto& bext = output.bext;
        EXPECT_EQ (std::string (bext.description, std::find (bext.description, bext.description + sizeof (bext.description), '\0')), c.expected);
        EXPECT_EQ (std::string (bext.coding_history, history.size()), history);
    }
}

// An iXML chunk in UTF-16 (with a byte-order mark in either order, or without one and padded
// with zeros) is read: its note comes through and the track list is rewritten; the output's
// chunk is UTF-8 and declares so. A chunk past the size limit is left out with a note.
TEST_F (ConverterProgram, IxmlInUtf16IsReadAndAChunkTooLargeIsNoted)
{
    const auto note = juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\xbc"
                                              "ber B\xc3\xbchne \xe2\x99\xaa");
    const auto document = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><BWFXML><NOTE>" + note
        + "</NOTE><TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT></TRACK_LIST></BWFXML>";

    // The document's UTF-16 code units, little- or big-endian.
    const auto utf16 = [&] (bool bigEndian, bool mark, int zerosAfter) {
        juce::MemoryOutputStream bytes;
        const auto text = (mark ? juce::String::charToString ((juce::juce_wchar) 0xfeff) : juce::String()) + document;
        const auto units = text.toUTF16();
        for (auto* unit = units.getAddress(); *unit != 0; ++unit)
        {
            const auto value = (uint16_t) *unit;
            bytes.writeByte ((char) (bigEndian ? value >> 8 : value & 0xff));
            bytes.writeByte ((char) (bigEndian ? value & 0xff : value >> 8));
        }
        for (int i = 0; i < zerosAfter; ++i)
            bytes.writeByte (0);
        return bytes.getMemoryBlock();
    };

    const struct
    {
        const char* take;
        juce::MemoryBlock chunk;
    } cases[] = {
        { "littleEndian", utf16 (false, true, 0) },
        { "bigEndian", utf16 (true, true, 0) },
        { "noMarkPadded", utf16 (false, false, 4) },
    };
    for (const auto& c : cases)
    {
        const auto take = folder.getChildFile (juce::String (c.take) + ".wav");
        writeSound (take, noise (8, 4800, 1), 48000, wav24);
        insertChunkBeforeData (take, "iXML", c.chunk);
    }

    const auto large = folder.getChildFile ("large.wav");
    writeSound (large, noise (8, 4800, 1), 48000, wav24);
    const size_t largeSize = TakeMetadata::maximumChunkSize + 2;
    juce::MemoryBlock largeChunk (largeSize, true);
    std::memcpy (largeChunk.getData(), "<BWFXML>", 8);
    insertChunkBeforeData (large, "iXML", largeChunk);

    const auto outcome = run ({ folder.getFullPathName(), "--output", "ambix2" }, false);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("note: the iXML chunk of " + juce::String ((juce::int64) largeSize) + " bytes is left out (too large)"))
        << outcome.output;
    EXPECT_EQ (readSound (folder.getChildFile ("large-ambix2.wav")).chunks.count ("iXML"), 0u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.take);
        const auto output = readSound (folder.getChildFile (juce::String (c.take) + "-ambix2.wav"));
        EXPECT_TRUE (output.ixml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << output.ixml;
        const auto ixml = output.ixmlDocument();
        ASSERT_NE (ixml, nullptr) << output.ixml;
        EXPECT_EQ (ixml->getChildElementAllSubText ("NOTE", {}), note);
        EXPECT_EQ (ixml->getChildByName ("TRACK_LIST")->getChildElementAllSubText ("TRACK_COUNT", {}), "9");
    }
}

// Two mono files for one track, their names differing only in case: neither is picked, the
// take fails naming both, in a folder and named one by one; nothing of it is written.
TEST_F (ConverterProgram, MonoFilesNamingOneTrackTwiceFailTheTakeNamingBoth)
{
    juce::StringArray files;
    for (int track = 1; track <= 8; ++track)
        files.add (path ("TAKE_Tr%d.wav").replace ("%d", juce::String (track)));
    files.add (path ("TAKE_TR1.wav"));
    for (int i = 0; i < files.size(); ++i)
        writeSound (juce::File (files[i]), noise (1, 4800, i), 48000, wav24);

    for (const auto& arguments : { juce::StringArray { folder.getFullPathName() }, files })
    {
        const auto outcome = run (arguments, false);
        EXPECT_EQ (outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE (outcome.output.contains ("TAKE_TR1.wav and TAKE_Tr1.wav are both track 1")) << outcome.output;
        EXPECT_FALSE (folder.getChildFile ("TAKE-ambix2.wav").exists()) << outcome.output;
    }
}

#if ! JUCE_WINDOWS
// A run broken off by a signal, or a write past the file size limit (SIGXFSZ), leaves no hidden
// temporary and the earlier outputs as they were (one file, or a --split set); the signal ends
// the program as its default would, the limit fails the take with the file that failed named.
TEST_F (ConverterProgram, RunBrokenOffLeavesNoTemporaryAndTheEarlierOutputs)
{
    // A take long enough to be caught while it is written (about a second here).
    const auto input = folder.getChildFile ("long.wav");
    {
        const auto block = noise (8, 48000, 1);
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 8;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sound = sf_open (input.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sound, nullptr);
        std::vector<float> frames ((size_t) block.getNumSamples() * 8);
        for (int ch = 0; ch < 8; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                frames[(size_t) (i * 8 + ch)] = block.getSample (ch, i);
        for (int second = 0; second < 120; ++second)
            ASSERT_EQ (sf_writef_float (sound, frames.data(), block.getNumSamples()), block.getNumSamples());
        sf_close (sound);
    }

    struct Case
    {
        const char* name;
        int signal; // 0: a file size limit of 1 MiB
        bool split;
    };
    const Case cases[] = {
        { "interrupt", SIGINT, false },
        { "terminate", SIGTERM, false },
        { "hangUp", SIGHUP, false },
        { "interruptSplit", SIGINT, true },
        { "terminateSplit", SIGTERM, true },
        { "sizeLimit", 0, false },
        { "sizeLimitSplit", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = folder.getChildFile (c.name);
        ASSERT_TRUE (out.createDirectory());
        const juce::StringArray suffixes = c.split ? juce::StringArray { "_W.wav", "_Y.wav", "_Z.wav", "_X.wav" } : juce::StringArray { ".wav" };
        for (const auto& suffix : suffixes)
            ASSERT_TRUE (out.getChildFile ("take-ambix1" + suffix).replaceWithText ("earlier " + suffix));

        juce::StringArray arguments { input.getFullPathName(), "-o", out.getChildFile ("take-ambix1.wav").getFullPathName(), "--output", "ambix1", "--force" };
        if (c.split)
            arguments.add ("--split");
        const juce::StringArray sizeLimit { "/bin/sh", "-c", "ulimit -f 2048 && exec \"$@\"", "sh" };
        ConverterChild child (arguments, folder.getChildFile (juce::String (c.name) + ".log"), c.signal == 0 ? sizeLimit : juce::StringArray());
        ASSERT_TRUE (child.started());

        if (c.signal != 0)
        {
            // Signalled while its temporaries are there.
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
            while (out.findChildFiles (juce::File::findFiles, false, ".*").isEmpty() && ! child.poll()
                   && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::Thread::sleep (1);
            ASSERT_FALSE (child.poll()) << "ended before it was signalled: " << child.messages();
            child.signal (c.signal);
        }

        ASSERT_TRUE (child.waitFor (60.0)) << "still running after 60 s";
        if (c.signal != 0)
        {
            EXPECT_TRUE (child.signalled) << child.messages();
            EXPECT_EQ (child.code, c.signal) << child.messages();
        }
        else
        {
            EXPECT_FALSE (child.signalled) << child.messages();
            EXPECT_EQ (child.code, 1) << child.messages();
            // The first file each block goes to is the first to pass the limit.
            EXPECT_TRUE (child.messages().contains ("writing " + out.getChildFile ("take-ambix1" + suffixes[0]).getFullPathName() + " failed"))
                << child.messages();
        }

        EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << child.messages();
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), suffixes.size());
        for (const auto& suffix : suffixes)
            EXPECT_EQ (out.getChildFile ("take-ambix1" + suffix).loadFileAsString(), "earlier " + suffix) << suffix;
    }
}

// Files that are not regular files are never opened as takes: a FIFO in a scanned folder is
// passed by, one named as input or as a filter file is refused with a message, as is a device.
// The program runs with a deadline: opening a FIFO blocks until something writes to it.
TEST_F (ConverterProgram, FifoOrDeviceIsNeverOpened)
{
    const auto in = folder.getChildFile ("in");
    writeSound (in.getChildFile ("T01.wav"), noise (8, 4800, 1), 48000, wav24);
    ASSERT_EQ (mkfifo (in.getChildFile ("T02.wav").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (mkfifo (in.getChildFile ("T03_Tr1.wav").getFullPathName().toRawUTF8(), 0644), 0);

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    const auto out = folder.getChildFile ("out");
    const Case cases[] = {
        { "folder", { in.getFullPathName(), "--out-dir", out.getFullPathName() }, 0, "T01.wav -> " },
        { "fifoInput", { in.getChildFile ("T02.wav").getFullPathName(), "-o", out.getChildFile ("fifo.wav").getFullPathName() }, 1, "a FIFO (named pipe), not a regular file" },
        { "deviceInput", { "/dev/zero", "-o", out.getChildFile ("zero.wav").getFullPathName() }, 1, "/dev/zero: a device, not a regular file" },
        { "fifoFilter", { in.getChildFile ("T01.wav").getFullPathName(), "-o", out.getChildFile ("f.wav").getFullPathName(), "--custom-filter", in.getChildFile ("T02.wav").getFullPathName() }, 2, "is a FIFO (named pipe), not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConverterChild child (c.arguments, folder.getChildFile (juce::String (c.name) + ".log"));
        ASSERT_TRUE (child.started());
        ASSERT_TRUE (child.waitFor (60.0)) << "hung: " << child.messages();
        EXPECT_FALSE (child.signalled);
        EXPECT_EQ (child.code, c.exitCode) << child.messages();
        EXPECT_TRUE (child.messages().contains (c.message)) << child.messages();
    }
    EXPECT_TRUE (readSound (out.getChildFile ("T01-ambix2.wav")).opened);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);
}

// Links to folders that make a cycle ("a -> .", "b -> .", "sub/up -> ..") do not take a
// recursive scan round in circles: it ends, and each take is converted once.
TEST_F (ConverterProgram, RecursiveScanFollowsNoLinkCycles)
{
    const auto in = folder.getChildFile ("in");
    writeSound (in.getChildFile ("T01.wav"), noise (8, 4800, 1), 48000, wav24);
    writeSound (in.getChildFile ("sub/T02.wav"), noise (8, 4800, 2), 48000, wav24);
    for (const auto& [link, target] : { std::pair { "a", "." }, std::pair { "b", "." }, std::pair { "sub/up", ".." } })
        ASSERT_EQ (symlink (target, in.getChildFile (link).getFullPathName().toRawUTF8()), 0) << link;

    const auto out = folder.getChildFile ("out");
    ConverterChild child ({ in.getFullPathName(), "--recursive", "--out-dir", out.getFullPathName() }, folder.getChildFile ("run.log"));
    ASSERT_TRUE (child.started());
    ASSERT_TRUE (child.waitFor (60.0)) << "hung: " << child.messages().substring (0, 2000);
    EXPECT_EQ (child.code, 0) << child.messages();
    EXPECT_TRUE (child.messages().contains ("Summary: 2 converted, 0 skipped, 0 failed")) << child.messages();

    juce::StringArray written;
    for (const auto& file : out.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        written.add (file.getRelativePathFrom (out));
    written.sort (false);
    EXPECT_EQ (written, (juce::StringArray { "T01-ambix2.wav", "sub/T02-ambix2.wav" }));
}
#endif
} // namespace
