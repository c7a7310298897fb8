// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tessaphone
{
// Smoothed RMS and peak levels with a clip hold for up to eight capsule inputs and nine
// outputs. The audio thread updates them once per block; the editor polls the published
// atomics (relaxed: every value stands on its own). All levels are linear amplitudes.
class LevelMeters
{
public:
    static constexpr int numInputs = ambisonic::numCapsules;
    static constexpr int numOutputs = ambisonic::maxChannels;

    // A block whose peak exceeds this (2^-23) counts as carrying signal.
    static constexpr float silenceThreshold = 1.1920929e-7f;

    // Published values, written by the audio thread (and cleared by clearPublished).
    std::array<std::atomic<float>, numInputs> inputRms {};
    std::array<std::atomic<float>, numInputs> inputPeak {};
    std::array<std::atomic<int>, numInputs> inputClipHold {};
    std::array<std::atomic<float>, numOutputs> outputRms {};
    std::array<std::atomic<float>, numOutputs> outputPeak {};
    std::array<std::atomic<int>, numOutputs> outputClipHold {};

    // A quarter-second time constant when every block has the maximum size.
    void prepare (double sampleRate, int maximumBlockSize) noexcept;

    // Zeroes every level, smoothing state and clip counter; the clip indicator then holds
    // for five seconds of samples at sampleRate.
    void reset (double sampleRate) noexcept;

    // Zeroes the published levels and clip counters only. Any thread: the audio thread
    // publishes its own at its next block.
    void clearPublished() noexcept;

    // Meters capsule i (0 .. numCapsules - 1) from host channel channelOfCapsule[i] and
    // returns how many capsules peaked above silenceThreshold. The peaks of the capsules
    // above numCapsules read 0.
    int meterInputs (const juce::AudioBuffer<float>& buffer, const std::array<int, numInputs>& channelOfCapsule,
                     int numCapsules, int n) noexcept;

    // Meters output channels 0 .. count - 1; the peaks of the channels above read 0.
    void meterOutputs (const juce::AudioBuffer<float>& buffer, int count, int n) noexcept;

    float getMeterCoefficient() const noexcept { return meterCoefficient; }
    int getClipHoldLimit() const noexcept { return clipHoldLimit; }

private:
    struct Channel
    {
        std::atomic<float>& rms;
        std::atomic<float>& peak;
        std::atomic<int>& clipHold;
        float& smoothedRms;
        float& smoothedPeak;
    };

    // Returns the block's peak magnitude.
    float update (const juce::AudioBuffer<float>& buffer, int channel, int n, Channel meter) noexcept;

    std::array<float, numInputs> smoothedInputRms {}, smoothedInputPeak {};
    std::array<float, numOutputs> smoothedOutputRms {}, smoothedOutputPeak {};
    int clipHoldLimit = 0;
    float meterCoefficient = 0.0f;
};
} // namespace tessaphone
