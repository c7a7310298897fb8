// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone
{
// Input signals delayed by the processing latency: what a plug-in puts out while bypassed (the
// converter its capsules, the monitor its omni channel), so that a host that compensates the
// reported latency keeps bypassed audio in time with the other tracks. It is fed with every block, processed or bypassed, so that switching
// bypass on continues the signal without a gap.
class BypassDelay
{
public:
    static constexpr int numChannels = 8;

    // Room for delays up to maximumDelay samples, cleared. Allocates.
    void prepare (int maximumDelay);

    void reset() noexcept;

    // Writes channels 0 .. min(numChannels, channels) - 1 of buffer into the line; with
    // replace, each of them then holds its input of `delay` samples earlier (the delay is held
    // within the prepared room).
    void process (juce::AudioBuffer<float>& buffer, int channels, int n, int delay, bool replace) noexcept;

private:
    juce::AudioBuffer<float> line;
    int writePosition = 0;
};
} // namespace tessaphone
