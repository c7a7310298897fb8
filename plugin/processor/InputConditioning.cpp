// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputConditioning.h"

#include "ParameterChoices.h"

#include <iterator>

namespace tessaphone
{
// Filters a buffer in place with a switchable high-pass and scales it with a ramped trim gain. The
// high-pass keeps its choice and sample rate, from which it derives the coefficients its filters
// share; process does nothing until prepare has run. The trim carries only the gain reached at the
// end of the previous block.
float HighPassStage::cutoffForChoice (int choice) noexcept
{
    // Out-of-range choices take the highest corner.
    constexpr int last = (int) std::size (params::highPassCutoffsHz) - 1;
    return params::highPassCutoffsHz[juce::jlimit (0, last, choice)];
}

void HighPassStage::computeCoefficients() noexcept
{
    // Assigning an array rewrites the shared set in place once its storage exists.
    *highPassFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, cutoffForChoice (storedChoice), q);
}

void HighPassStage::prepare (double newSampleRate, int maximumBlockSize, int choice)
{
    // The rate and choice are stored first because computeCoefficients reads both. The
    // coefficients precede the filters' own prepare, which sizes their state from the filter
    // order.
    sampleRate = newSampleRate;
    storedChoice = choice;
    computeCoefficients();

    highPassFilter.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), (juce::uint32) numFilters });
    prepared = true;
}

void HighPassStage::reset() noexcept
{
    highPassFilter.reset();
}

void HighPassStage::setCutoffChoice (int choice) noexcept
{
    if (choice == storedChoice)
        return;

    storedChoice = choice;
    computeCoefficients();
}

void HighPassStage::process (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    // Channels beyond the eighth pass through unfiltered.
    const int channels = juce::jmin (numFilters, buffer.getNumChannels());
    if (! prepared || channels == 0 || n <= 0)
        return;

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, 0, (size_t) n);
    highPassFilter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void TrimStage::process (juce::AudioBuffer<float>& buffer, int n, float trimDecibels) noexcept
{
    const float gain = juce::Decibels::decibelsToGain (trimDecibels);

    // Going from 0 dB to -6 dB ramps from 1.0 to about 0.501 in this block, and the next block
    // holds 0.501. The previous gain is updated only after the loop, so every channel gets the
    // same ramp.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, 0, n, previousTrimGain, gain);

    previousTrimGain = gain;
}
} // namespace tessaphone
