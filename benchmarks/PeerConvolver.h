// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// The same 8 x 8 filter matrix run as one multichannel convolution by a peer engine: eight
// forward and eight inverse transforms per block instead of one of each per response.
class PeerConvolver
{
public:
    // set: 64 channels, channel 8 x capsule + row, as the converter's filter sets.
    PeerConvolver (const juce::AudioBuffer<float>& set, int blockSize);
    ~PeerConvolver();

    // Convolves one block: in and out hold blockSize samples for each of the eight channels.
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
