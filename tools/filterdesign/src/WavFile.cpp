// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessaphone::filterdesign
{

namespace
{
// Converts PcmAudio to and from a RIFF/WAVE byte image and moves that image to and from disk.
// encode appends fields through putTag and putLe, and decode walks the chunks through tagIs and
// getLe. Integers are built by shifts, so the result does not depend on the byte order of the
// host. Failures surface as exceptions: invalid_argument for audio that cannot be encoded,
// runtime_error for bad bytes or files.
void putTag (std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

// Least significant byte first: 0x0102 with bytes = 2 is stored as 02 01.
void putLe (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<std::uint8_t> ((value >> (8 * i)) & 0xffu));
}

std::uint32_t getLe (const std::vector<std::uint8_t>& in, std::size_t offset, int bytes)
{
    // Throwing here spares decode a length check before each fmt field it reads.
    if (offset + static_cast<std::size_t> (bytes) > in.size())
        throw std::runtime_error ("WAV: truncated file");
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t> (in[offset + static_cast<std::size_t> (i)]) << (8 * i);
    return value;
}

// Too few remaining bytes count as no match rather than an error.
bool tagIs (const std::vector<std::uint8_t>& in, std::size_t offset, const char* tag)
{
    return offset + 4 <= in.size() && std::memcmp (in.data() + offset, tag, 4) == 0;
}
} // namespace

std::vector<std::uint8_t> WavFile::encode (const PcmAudio& audio)
{
    const std::uint64_t dataBytes = static_cast<std::uint64_t> (audio.samples.size()) * 4u;
    // Zero frames with no samples is accepted and yields a file with an empty data chunk.
    if (audio.channels <= 0 || audio.sampleRate <= 0 || audio.samples.size() != static_cast<std::size_t> (audio.frames) * static_cast<std::size_t> (audio.channels))
        throw std::invalid_argument ("WAV: inconsistent audio dimensions");
    // The RIFF size field has 32 bits and counts what follows it: 4 bytes for WAVE, 24 for the fmt
    // chunk and 8 for the data header make the 36.
    if (dataBytes + 36u > 0xffffffffu)
        throw std::invalid_argument ("WAV: data too large for RIFF");

    // Bytes per frame: stereo gives 8, and so 384000 bytes per second at 48 kHz.
    const std::uint32_t blockAlign = static_cast<std::uint32_t> (audio.channels) * 4u;
    std::vector<std::uint8_t> out;
    out.reserve (static_cast<std::size_t> (dataBytes) + 44u);
    putTag (out, "RIFF");
    putLe (out, static_cast<std::uint32_t> (36u + dataBytes), 4);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    putLe (out, 16, 4);
    putLe (out, 1, 2); // integer PCM
    putLe (out, static_cast<std::uint32_t> (audio.channels), 2);
    putLe (out, static_cast<std::uint32_t> (audio.sampleRate), 4);
    putLe (out, static_cast<std::uint32_t> (audio.sampleRate) * blockAlign, 4);
    putLe (out, blockAlign, 2);
    putLe (out, 32, 2);
    putTag (out, "data");
    putLe (out, static_cast<std::uint32_t> (dataBytes), 4);
    for (std::int32_t sample : audio.samples)
        putLe (out, static_cast<std::uint32_t> (sample), 4);
    return out;
}

PcmAudio WavFile::decode (const std::vector<std::uint8_t>& bytes)
{
    if (! tagIs (bytes, 0, "RIFF") || ! tagIs (bytes, 8, "WAVE"))
        throw std::runtime_error ("WAV: not a RIFF/WAVE file");

    PcmAudio audio;
    bool haveFormat = false;
    std::size_t offset = 12;
    // A chunk header takes 8 bytes; a shorter remainder ends the walk and leads to the missing
    // data error.
    while (offset + 8 <= bytes.size())
    {
        const std::uint32_t size = getLe (bytes, offset + 4, 4);
        const std::size_t body = offset + 8;
        if (tagIs (bytes, offset, "fmt "))
        {
            // A longer fmt chunk is accepted, and its extra bytes are skipped with the rest of the
            // chunk.
            if (size < 16)
                throw std::runtime_error ("WAV: short fmt chunk");
            const auto formatTag = getLe (bytes, body, 2);
            audio.channels = static_cast<int> (getLe (bytes, body + 2, 2));
            audio.sampleRate = static_cast<int> (getLe (bytes, body + 4, 4));
            const auto blockAlign = getLe (bytes, body + 12, 2);
            const auto bits = getLe (bytes, body + 14, 2);
            if (formatTag != 1 || bits != 32 || blockAlign != static_cast<std::uint32_t> (audio.channels) * 4u)
                throw std::runtime_error ("WAV: expected 32-bit integer PCM");
            haveFormat = true;
        }
        else if (tagIs (bytes, offset, "data"))
        {
            // The channel count from fmt is needed to split the data into frames.
            if (! haveFormat)
                throw std::runtime_error ("WAV: data chunk before fmt chunk");
            if (body + size > bytes.size())
                throw std::runtime_error ("WAV: truncated data chunk");
            const std::size_t frameBytes = static_cast<std::size_t> (audio.channels) * 4u;
            // The division drops an incomplete last frame: 20 bytes of stereo give 2 frames, and
            // the last 4 bytes are ignored.
            audio.frames = static_cast<int> (size / frameBytes);
            audio.samples.resize (static_cast<std::size_t> (audio.frames) * static_cast<std::size_t> (audio.channels));
            for (std::size_t i = 0; i < audio.samples.size(); ++i)
                audio.samples[i] = static_cast<std::int32_t> (getLe (bytes, body + 4 * i, 4));
            return audio;
        }
        // RIFF pads odd chunks to an even length without counting the pad: size 5 moves on by 8 +
        // 5 + 1 = 14 bytes.
        offset = body + size + (size & 1u);
    }
    throw std::runtime_error ("WAV: no data chunk");
}

void WavFile::write (const std::string& path, const PcmAudio& audio)
{
    const auto bytes = encode (audio);
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    // A failed open leaves the stream in a failed state too, so it is reported here.
    if (! out)
        throw std::runtime_error ("cannot write " + path);
}

std::vector<std::uint8_t> WavFile::readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot open " + path);
    // Stream buffer iterators copy raw bytes, whereas istream_iterator would skip whitespace
    // values.
    return std::vector<std::uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

PcmAudio WavFile::read (const std::string& path)
{
    return decode (readBytes (path));
}

} // namespace tessaphone::filterdesign
