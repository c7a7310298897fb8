// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvolutionMatrix.h"

#include "BufferSizing.h"

namespace tessaphone
{
// Turns capsule signals into B-format: each used capsule is convolved once for each used row, and
// the results are added into that row's output channel. The constructor ties the engines to the
// shared load queue, loadResponse gives each one its filter, and process copies, filters and sums.
// prepare must run before process, whose n may not exceed the block size given there, because the
// work buffers have exactly that length.
ConvolutionMatrix::ConvolutionMatrix()
{
    // One background loader serves all 64 engines instead of a thread each.
    for (auto& engine : convolutionEngines)
        engine = std::make_unique<juce::dsp::Convolution> (loadQueue);
}

ConvolutionMatrix::~ConvolutionMatrix() = default;

void ConvolutionMatrix::prepare (double sampleRate, int maximumBlockSize)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, 1 };

    for (int e = 0; e < numEngines; ++e)
    {
        ensureSize (engineInputBuffers[(size_t) e], 1, maximumBlockSize);
        convolutionEngines[(size_t) e]->prepare (spec);
    }
}

void ConvolutionMatrix::reset()
{
    for (auto& engine : convolutionEngines)
        engine->reset();
}

void ConvolutionMatrix::loadResponse (int row, int capsule, juce::AudioBuffer<float>&& response, double responseSampleRate)
{
    // Row 2, capsule 3 is engine 19. Trimming would shift the filters' relative timing and
    // normalising would change their relative gains, and the summed rows depend on both.
    convolutionEngines[(size_t) (numCapsules * row + capsule)]->loadImpulseResponse (
        std::move (response),
        responseSampleRate,
        juce::dsp::Convolution::Stereo::no,
        juce::dsp::Convolution::Trim::no,
        juce::dsp::Convolution::Normalise::no);
}

void ConvolutionMatrix::process (const float* const* capsules, int numCapsulesUsed, int n, juce::AudioBuffer<float>& bFormat)
{
    // Rows are accumulated with addFrom, so old samples must go first; channels that no row feeds
    // stay silent.
    bFormat.clear (0, n);

    // Every copy is made before any engine runs, so the engines may be fed from a buffer
    // that the caller overwrites afterwards.
    for (int r = 0; r < numCapsulesUsed; ++r)
        for (int c = 0; c < numCapsulesUsed; ++c)
            engineInputBuffers[(size_t) (numCapsules * r + c)].copyFrom (0, 0, capsules[c], n);

    for (int r = 0; r < numCapsulesUsed; ++r)
    {
        const int channel = channelForRow (r);

        for (int c = 0; c < numCapsulesUsed; ++c)
        {
            // The stride stays 8 when fewer capsules are used: with four, row 1 still starts at
            // engine 8.
            const int e = numCapsules * r + c;
            auto& work = engineInputBuffers[(size_t) e];
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 1, 0, (size_t) n);
            convolutionEngines[(size_t) e]->process (juce::dsp::ProcessContextReplacing<float> (block));
            bFormat.addFrom (channel, 0, work, 0, 0, n);
        }
    }
}
} // namespace tessaphone
