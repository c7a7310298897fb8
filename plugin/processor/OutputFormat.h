// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone
{
// Replaces ACN channel 6 (R) by -0.5 x W: the value R takes for every source on the
// horizon, which the capsule array cannot measure. Needs at least seven channels.
void synthesiseRChannel (juce::AudioBuffer<float>& buffer, int n) noexcept;

// Reorders and reweights ACN/SN3D channels to FuMa in place: W, X, Y, Z, R, S, T, U, V with
// the maxN weights.
class FuMaConverter
{
public:
    void prepare (int maximumBlockSize);

    // Converts channels 0 .. min(numB, channels) - 1 of buffer; a FuMa position at or above
    // that count is skipped.
    void process (juce::AudioBuffer<float>& buffer, int numB, int n) noexcept;

private:
    juce::AudioBuffer<float> fumaBuffer;
};
} // namespace tessaphone
