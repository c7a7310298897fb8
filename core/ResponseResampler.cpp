// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResponseResampler.h"

#include <samplerate.h>

#include <cmath>
#include <vector>

namespace tessaphone
{
juce::AudioBuffer<float> resampleResponses (const juce::AudioBuffer<float>& responses, double fromRate, double toRate)
{
    if (! (fromRate > 0.0 && toRate > 0.0))
        return {};
    if (std::abs (fromRate - toRate) < 1.0e-6)
        return responses;

    const double ratio = toRate / fromRate;
    if (src_is_valid_ratio (ratio) == 0)
        return {};

    const int inputLength = responses.getNumSamples();
    const int length = juce::jmax (1, juce::roundToInt (inputLength * ratio));

    // Room for what the converter may write past the rounded length; only `length` is kept.
    std::vector<float> output ((size_t) length + 16);
    juce::AudioBuffer<float> result (responses.getNumChannels(), length);
    result.clear();
    const auto gain = (float) (fromRate / toRate);

    for (int ch = 0; ch < responses.getNumChannels(); ++ch)
    {
        SRC_DATA data {};
        data.data_in = responses.getReadPointer (ch);
        data.input_frames = inputLength;
        data.data_out = output.data();
        data.output_frames = (long) output.size();
        data.end_of_input = 1;
        data.src_ratio = ratio;
        if (src_simple (&data, SRC_SINC_BEST_QUALITY, 1) != 0)
            return {};

        const int produced = juce::jmin (length, (int) data.output_frames_gen);
        juce::FloatVectorOperations::copyWithMultiply (result.getWritePointer (ch), output.data(), gain, produced);
    }
    return result;
}
} // namespace tessaphone
