// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmbisonicInput.h"

#include "AmbisonicLayout.h"

namespace tessaphone::monitor
{
// Fills each output channel in ACN order by finding the host channel that carries it and undoing
// its FuMa gain where needed. A channel missing from the host's input, or from the buffer itself,
// becomes silence, so a short input never reads out of range.
void AmbisonicInput::toAmbiX (const juce::AudioBuffer<float>& in, int hostChannels, int offset, juce::AudioBuffer<float>& out,
                              int numB, bool fromFuMa, int n) noexcept
{
    hostChannels = juce::jmin (hostChannels, in.getNumChannels());
    for (int acn = 0; acn < numB; ++acn)
    {
        const int source = fromFuMa ? ambisonic::fumaIndexOfAcn[(size_t) acn] : acn;
        if (source >= hostChannels)
        {
            out.clear (acn, 0, n);
            continue;
        }

        const float gain = fromFuMa ? 1.0f / ambisonic::fumaGainOfAcn[(size_t) acn] : 1.0f;
        out.copyFrom (acn, 0, in, source, offset, n);
        if (gain != 1.0f)
            out.applyGain (acn, 0, n, gain);
    }
}
} // namespace tessaphone::monitor
