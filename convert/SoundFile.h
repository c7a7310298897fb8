// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <list>
#include <memory>

namespace tessaphone::convert
{
// An open audio file, read or written through libsndfile, closed on destruction. Frames are
// interleaved floats, full scale +-1.
class SoundFile
{
public:
    ~SoundFile();

    // Null, with the reason in `error`, when the file cannot be opened.
    static std::unique_ptr<SoundFile> openForReading (const juce::File& file, juce::String& error);
    static std::unique_ptr<SoundFile> openForWriting (const juce::File& file, int format, int channels, int sampleRate, juce::String& error);

    SNDFILE* handle() const { return file; }
    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    juce::int64 frames() const { return info.frames; }
    int format() const { return info.format; }

    // "WAV (Microsoft) 24-bit": the container and sample format, for messages.
    juce::String formatName() const;

    // WAV, WAVE_FORMAT_EXTENSIBLE or RF64: chunks are RIFF chunks that carry over unchanged.
    bool isRiff() const;

    // Reads up to `count` frames; fewer at the end of the file or on a damaged one.
    juce::int64 read (float* interleaved, juce::int64 count);
    bool write (const float* interleaved, juce::int64 count);

    // Adds a chunk before the first frame is written; the data is copied and kept until closing.
    bool addChunk (const char* id, const void* data, size_t size);

    juce::String lastError() const;

    // Closes the file; false if finishing it (its header) failed.
    bool close();

private:
    SoundFile (SNDFILE* file, const SF_INFO& info);

    SNDFILE* file;
    SF_INFO info;
    std::list<juce::MemoryBlock> chunkData;
};
} // namespace tessaphone::convert
