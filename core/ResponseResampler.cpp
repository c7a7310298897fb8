// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResponseResampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tessaphone
{
double resampledLength (int length, double fromRate, double toRate)
{
    return std::max (1.0, std::round ((double) length * toRate / fromRate));
}

juce::AudioBuffer<float> resampleResponses (const juce::AudioBuffer<float>& responses, double fromRate, double toRate)
{
    if (! (fromRate > 0.0 && toRate > 0.0))
        return {};
    if (isSameRate (fromRate, toRate))
        return responses;

    const double ratio = toRate / fromRate;
    if (src_is_valid_ratio (ratio) == 0)
        return {};

    const double wanted = resampledLength (responses.getNumSamples(), fromRate, toRate);
    if (wanted > (double) std::numeric_limits<int>::max() / 2)
        return {};
    const int length = (int) wanted;

    // The converter writes an output tap only once it has input beyond it: zeros after the
    // response let it reach the last tap kept (a response of a tap or two at a much higher rate
    // would otherwise come back empty).
    const int inputLength = responses.getNumSamples() + (int) std::ceil (1.0 / ratio) + 2;
    std::vector<float> input ((size_t) inputLength, 0.0f);
    std::vector<float> output ((size_t) length + 16);
    juce::AudioBuffer<float> result (responses.getNumChannels(), length);
    result.clear();
    const auto gain = (float) (fromRate / toRate);

    for (int ch = 0; ch < responses.getNumChannels(); ++ch)
    {
        std::copy_n (responses.getReadPointer (ch), responses.getNumSamples(), input.begin());

        SRC_DATA data {};
        data.data_in = input.data();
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
