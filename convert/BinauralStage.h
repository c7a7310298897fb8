// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConvertSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tessaphone::convert
{
// The converter's binaural output: the processor's ambiX 2nd-order blocks rendered to two ears
// with a decoder designed from the SOFA set the settings name (or the installed default).
class BinauralStage
{
public:
    BinauralStage();
    ~BinauralStage();

    // The set `settings` names, else the installed default; an empty File when there is none.
    static juce::File setFileFor (const ConvertSettings& settings);

    // Reads the set and designs the decoder (kept for the takes of this run): the converter's
    // check before it starts on any take.
    static juce::Result checkSet (const ConvertSettings& settings);

    // Reads the set, designs the decoder and prepares it for the rate and block size.
    juce::Result prepare (const ConvertSettings& settings, double sampleRate, int maximumBlockSize);

    // Samples the decoder's output runs on past the end of its ambiX input.
    int getTail() const noexcept;

    // The decoder's delay: as many samples from the start of the output are dropped, so that
    // the ears line up with the input.
    int getLatency() const noexcept;

    // Renders n samples of channels 0-8 of `ambiX` from `offset`; the ears are in channels 0
    // and 1 of the result, from sample 0, `produced` samples of them (fewer than n while the
    // delay is being dropped). n up to the prepared block size.
    const juce::AudioBuffer<float>& process (const juce::AudioBuffer<float>& ambiX, int offset, int n, int& produced);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace tessaphone::convert
