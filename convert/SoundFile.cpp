// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundFile.h"

#include <cstring>

namespace tessaphone::convert
{
namespace
{
// On Windows a narrow path goes through the ANSI code page, which cannot name every file: the
// path is handed over in UTF-16 there.
SNDFILE* openPath (const juce::File& path, int mode, SF_INFO& info)
{
#if JUCE_WINDOWS
    return sf_wchar_open (path.getFullPathName().toWideCharPointer(), mode, &info);
#else
    return sf_open (path.getFullPathName().toRawUTF8(), mode, &info);
#endif
}
} // namespace

// Takes ownership of the handle, which close() gives back to libsndfile.
SoundFile::SoundFile (SNDFILE* f, const SF_INFO& i) : file (f), info (i) {}

SoundFile::~SoundFile()
{
    // Runs before chunkData is destroyed. The result is lost here, so a writer that must know
    // whether the header was finished calls close() itself.
    close();
}

std::unique_ptr<SoundFile> SoundFile::openForReading (const juce::File& path, juce::String& error)
{
    // Zeroed because libsndfile expects format 0 when reading and fills in the rest from the
    // file's header.
    SF_INFO info {};
    auto* file = openPath (path, SFM_READ, info);
    if (file == nullptr)
    {
        // No handle exists after a failed open, so the reason comes from libsndfile's global
        // error, asked for with null.
        error = juce::String (sf_strerror (nullptr));
        return {};
    }
    return std::unique_ptr<SoundFile> (new SoundFile (file, info));
}

std::unique_ptr<SoundFile> SoundFile::openForWriting (const juce::File& path, int format, int channels, int sampleRate, juce::String& error)
{
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    auto* file = openPath (path, SFM_WRITE, info);
    if (file == nullptr)
    {
        error = juce::String (sf_strerror (nullptr));
        return {};
    }

    // Float samples beyond full scale are clipped in integer formats rather than wrapped, and
    // float files get no PEAK chunk, whose time stamp would make equal conversions differ.
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return std::unique_ptr<SoundFile> (new SoundFile (file, info));
}

juce::String SoundFile::formatName() const
{
    // Only the container bits are looked up; the null handle asks the library itself, not an open
    // file.
    SF_FORMAT_INFO major {};
    major.format = info.format & SF_FORMAT_TYPEMASK;
    const juce::String container = sf_command (nullptr, SFC_GET_FORMAT_INFO, &major, sizeof (major)) == 0 ? major.name : "unknown";

    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return container + " 8-bit";
        case SF_FORMAT_PCM_16:
            return container + " 16-bit";
        case SF_FORMAT_PCM_24:
            return container + " 24-bit";
        case SF_FORMAT_PCM_32:
            return container + " 32-bit";
        case SF_FORMAT_FLOAT:
            return container + " 32-bit float";
        case SF_FORMAT_DOUBLE:
            return container + " 64-bit float";
        default:
            return container + " (encoding " + juce::String::toHexString (info.format & SF_FORMAT_SUBMASK) + ")";
    }
}

bool SoundFile::isRiff() const
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

juce::int64 SoundFile::read (float* interleaved, juce::int64 count)
{
    // Counts are in frames, so the buffer must hold count * channels() floats: 512 frames of 8
    // channels need 4096.
    return (juce::int64) sf_readf_float (file, interleaved, (sf_count_t) count);
}

bool SoundFile::write (const float* interleaved, juce::int64 count)
{
    // A short write, as on a full disk, counts as failure.
    return sf_writef_float (file, interleaved, (sf_count_t) count) == (sf_count_t) count;
}

bool SoundFile::addChunk (const char* id, const void* data, size_t size)
{
    // A std::list does not move its elements, so the pointer put in chunk.data stays valid as
    // further chunks are added.
    auto& kept = chunkData.emplace_back (data, size);
    SF_CHUNK_INFO chunk {};
    // Exactly four bytes are copied, so a shorter id must be padded with spaces, as in "cue ".
    std::memcpy (chunk.id, id, 4);
    chunk.id_size = 4;
    chunk.datalen = (unsigned) size;
    chunk.data = kept.getData();
    return sf_set_chunk (file, &chunk) == SF_ERR_NO_ERROR;
}

juce::String SoundFile::lastError() const
{
    return juce::String (sf_strerror (file));
}

bool SoundFile::close()
{
    // A repeated call returns true whatever the first one returned, so only the first result tells
    // whether the file was finished.
    if (file == nullptr)
        return true;

    const bool ok = sf_close (file) == 0;
    // Cleared even when closing failed, so that the destructor does not close the handle a second
    // time.
    file = nullptr;
    return ok;
}
} // namespace tessaphone::convert
