// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tessaphone
{
// Optional second-order Butterworth high-pass on the eight capsule channels: eight filters
// sharing one coefficient set, so that a cut-off change reaches all of them at once.
class HighPassStage
{
public:
    static constexpr int numFilters = 8;
    static constexpr float q = 0.70710677f;

    // Cut-off of an "hpCutoff" choice: 80, 120 or (any other value) 160 Hz.
    static float cutoffForChoice (int choice) noexcept;

    // Sets the coefficients for the choice at the new rate and prepares eight filters with
    // cleared state. Allocates the filters and the coefficient storage on the first call.
    void prepare (double sampleRate, int maximumBlockSize, int choice);

    // Clears the state of every filter.
    void reset() noexcept;

    // Recomputes the shared coefficients when the choice differs from the stored one. The
    // filters keep their state, and the coefficients are written in place (no allocation).
    void setCutoffChoice (int choice) noexcept;

    // Filters channels 0 .. min(8, channels) - 1 of buffer in place, channel k through filter k.
    void process (juce::AudioBuffer<float>& buffer, int n) noexcept;

    int getCutoffChoice() const noexcept { return storedChoice; }

private:
    void computeCoefficients() noexcept;

    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::dsp::ProcessorDuplicator<Filter, Coefficients> highPassFilter;

    double sampleRate = 48000.0;
    int storedChoice = 2;
    bool prepared = false;
};

// The input trim: a gain in dB, ramped linearly across the block in which it changes.
class TrimStage
{
public:
    // Applies 10^(dB/20) (0 at -100 dB and below) to every channel of buffer.
    void process (juce::AudioBuffer<float>& buffer, int n, float trimDecibels) noexcept;

    float getPreviousTrimGain() const noexcept { return previousTrimGain; }

private:
    float previousTrimGain = 1.0f;
};
} // namespace tessaphone
