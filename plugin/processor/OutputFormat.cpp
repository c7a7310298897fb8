// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFormat.h"

#include "BufferSizing.h"

#include <cmath>

namespace tessaphone
{
void synthesiseRChannel (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (buffer.getNumChannels() > 6)
        buffer.copyFrom (6, 0, buffer.getReadPointer (0), n, -0.5f);
}

const std::array<int, 9> FuMaConverter::fumaChannelIndex { 0, 2, 3, 1, 8, 6, 4, 5, 7 };

const std::array<float, 9> FuMaConverter::fumaChannelGain {
    1.0f / std::sqrt (2.0f), 1.0f, 1.0f, 1.0f, 2.0f / std::sqrt (3.0f), 2.0f / std::sqrt (3.0f), 1.0f,
    2.0f / std::sqrt (3.0f), 2.0f / std::sqrt (3.0f)
};

void FuMaConverter::prepare (int maximumBlockSize)
{
    ensureSize (fumaBuffer, 9, maximumBlockSize);
}

void FuMaConverter::process (juce::AudioBuffer<float>& buffer, int numB, int n) noexcept
{
    const int m = juce::jmin (numB, buffer.getNumChannels(), fumaBuffer.getNumChannels());

    fumaBuffer.clear();
    for (int k = 0; k < m; ++k)
        fumaBuffer.copyFrom (k, 0, buffer, k, 0, n);

    buffer.clear (0, n);

    for (int k = 0; k < m; ++k)
        if (fumaChannelIndex[(size_t) k] < m)
            buffer.copyFrom (fumaChannelIndex[(size_t) k], 0, fumaBuffer.getReadPointer (k), n, fumaChannelGain[(size_t) k]);
}
} // namespace tessaphone
