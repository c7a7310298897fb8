// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConvertSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace tessaphone::convert
{
// Converts one A-format take with the converter's own processor, streamed block by block: the
// reported latency is removed so that the output lines up with the input (the time reference
// of the input stays true for the output), and the filter tail is flushed so that nothing is
// cut. The output is written to a temporary file beside the destination and moved into place
// only when complete.
class FileConverter
{
public:
    explicit FileConverter (const ConvertSettings& settings);

    // `inputs` is one 8-channel file or the eight mono files of a take, capsule 1 to 8.
    // progress receives the fraction done, 0 to 1.
    juce::Result convert (const juce::Array<juce::File>& inputs, const juce::File& output,
                          const std::function<void (double)>& progress = {});
    juce::Result convert (const juce::File& input, const juce::File& output, const std::function<void (double)>& progress = {});

    // Notes of the last conversion that did not stop it (a switch to RF64, metadata left out).
    const juce::StringArray& notes() const { return lastNotes; }

    // The rates for which embedded filter sets exist.
    static juce::String supportedRatesText();

private:
    const ConvertSettings& settings;
    juce::StringArray lastNotes;
};

// Processes an A-format buffer (8 channels) through a freshly prepared processor with the
// given settings and returns the aligned output; the same path the file conversion takes.
juce::Result processBuffer (const ConvertSettings& settings,
                            const juce::AudioBuffer<float>& aFormat,
                            double sampleRate,
                            juce::AudioBuffer<float>& result);
} // namespace tessaphone::convert
