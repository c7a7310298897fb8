// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone::monitor
{
// The host's ambisonic input as ambiX (ACN order, SN3D): copied as it is, or reordered and
// reweighted from FuMa (W X Y Z R S T U V, maxN weights, W at -3 dB).
class AmbisonicInput
{
public:
    // Channels c < numB of `out` (from sample 0) from samples [offset, offset + n) of the
    // first `hostChannels` channels of `in`; channels the host did not bring are silent.
    static void toAmbiX (const juce::AudioBuffer<float>& in, int hostChannels, int offset, juce::AudioBuffer<float>& out,
                         int numB, bool fromFuMa, int n) noexcept;
};
} // namespace tessaphone::monitor
