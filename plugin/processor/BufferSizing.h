// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone
{
// Sizes a work buffer, reallocating only when its channel count or length differs, so that
// repeated preparation with unchanged settings allocates nothing.
inline void ensureSize (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
        buffer.setSize (numChannels, numSamples);

    buffer.clear();
}
} // namespace tessaphone
