// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include "SoundFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace tessaphone::convert
{
// The eight capsule signals of one take, streamed block by block from one 8-channel file or
// from eight mono files (capsule 1 to 8) that agree in rate, length and format.
class TakeReader
{
public:
    static constexpr int numCapsules = ambisonic::numCapsules;

    // Opens the files; a failure names the file and the reason.
    juce::Result open (const juce::Array<juce::File>& files);

    double sampleRate() const { return rate; }
    juce::int64 length() const { return frames; }

    // The file whose metadata describes the take (the first one).
    SoundFile& metadataSource() const { return *files.front(); }

    // Reads the next `n` frames into channels 0-7 of `block`; false with `error()` set if the
    // files end early or cannot be read.
    bool readNext (juce::AudioBuffer<float>& block, int n);

    const juce::String& error() const { return readError; }

private:
    std::vector<std::unique_ptr<SoundFile>> files;
    juce::Array<juce::File> paths;
    std::vector<float> interleaved;
    double rate = 0.0;
    juce::int64 frames = 0;
    juce::int64 position = 0;
    juce::String readError;
};
} // namespace tessaphone::convert
