// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFormat.h"

#include "BufferSizing.h"

namespace tessaphone
{
// Prepares the processor's Ambisonic channels for output, filling R from W and then converting to
// FuMa order in place. R is filled before the conversion, so it is reordered and reweighted like a
// measured channel.
void synthesiseRChannel (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (buffer.getNumChannels() > ambisonic::acnR)
        buffer.copyFrom (ambisonic::acnR, 0, buffer.getReadPointer (0), n, -0.5f);
}

void FuMaConverter::prepare (int maximumBlockSize)
{
    ensureSize (fumaBuffer, ambisonic::maxChannels, maximumBlockSize);
}

void FuMaConverter::process (juce::AudioBuffer<float>& buffer, int numB, int n) noexcept
{
    const int m = juce::jmin (numB, buffer.getNumChannels(), fumaBuffer.getNumChannels());

    fumaBuffer.clear();
    for (int k = 0; k < m; ++k)
        fumaBuffer.copyFrom (k, 0, buffer, k, 0, n);

    buffer.clear (0, n);

    // Read from the copy because targets overlap sources: Y goes from ACN 1 to FuMa 2, where Z
    // still stood.
    for (int k = 0; k < m; ++k)
        if (ambisonic::fumaIndexOfAcn[(size_t) k] < m)
            buffer.copyFrom (ambisonic::fumaIndexOfAcn[(size_t) k], 0, fumaBuffer.getReadPointer (k), n,
                             ambisonic::fumaGainOfAcn[(size_t) k]);
}
} // namespace tessaphone
