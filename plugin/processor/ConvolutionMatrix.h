// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace tessaphone
{
// The A-to-B filter matrix: 64 mono convolution engines, engine 8 * row + capsule, each
// filtering a private copy of its capsule in place. The eight rows are summed into a
// nine-channel ACN buffer: rows 0-5 feed channels 0-5, rows 6 and 7 feed channels 7 and 8,
// and channel 6 is never written here.
class ConvolutionMatrix
{
public:
    static constexpr int numCapsules = 8;
    static constexpr int numRows = 8;
    static constexpr int numEngines = numRows * numCapsules;
    static constexpr int numBFormatChannels = 9;

    ConvolutionMatrix();
    ~ConvolutionMatrix();

    // Sizes the work buffers (reallocating only what differs) and prepares every engine
    // for one channel at the given rate and maximum block size.
    void prepare (double sampleRate, int maximumBlockSize);

    // Clears every engine's history; the loaded responses stay.
    void reset();

    // Queues a new response for engine 8 * row + capsule. Responses queued before prepare()
    // are live when it returns; later ones arrive from the background loader and crossfade.
    void loadResponse (int row, int capsule, juce::AudioBuffer<float>&& response, double responseSampleRate);

    // Convolves numCapsulesUsed capsules (capsules[c] points at n samples) through rows
    // 0 .. numCapsulesUsed - 1 and writes the sum into bFormat, which is cleared first.
    void process (const float* const* capsules, int numCapsulesUsed, int n, juce::AudioBuffer<float>& bFormat);

    static constexpr int channelForRow (int row) noexcept { return row < 6 ? row : row + 1; }

    juce::dsp::Convolution& engine (int index) noexcept { return *convolutionEngines[(size_t) index]; }

private:
    // Declared first so that it outlives the engines that post to it.
    juce::dsp::ConvolutionMessageQueue loadQueue { 1024 };
    std::array<std::unique_ptr<juce::dsp::Convolution>, numEngines> convolutionEngines;
    std::array<juce::AudioBuffer<float>, numEngines> engineInputBuffers;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionMatrix)
};
} // namespace tessaphone
