// SPDX-License-Identifier: GPL-3.0-or-later
#include "BypassDelay.h"

namespace tessaphone
{
// Keeps the latest input of up to eight channels in a ring and can put out what each channel held
// a given number of samples earlier.
void BypassDelay::prepare (int maximumDelay)
{
    // The extra sample leaves room for the current input beside the one maximumDelay earlier.
    line.setSize (numChannels, juce::jmax (0, maximumDelay) + 1);
    reset();
}

void BypassDelay::reset() noexcept
{
    line.clear();
    writePosition = 0;
}

void BypassDelay::process (juce::AudioBuffer<float>& buffer, int channels, int n, int delay, bool replace) noexcept
{
    const int capacity = line.getNumSamples();
    if (capacity == 0)
        return;

    const int d = juce::jlimit (0, capacity - 1, delay);
    int end = writePosition;

    for (int ch = 0; ch < juce::jmin (numChannels, channels, buffer.getNumChannels()); ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        float* stored = line.getWritePointer (ch);
        int write = writePosition;
        int read = write - d < 0 ? write - d + capacity : write - d;

        for (int i = 0; i < n; ++i)
        {
            // Stored before the read, so that a delay of 0 gives back the same sample.
            stored[write] = samples[i];
            if (replace)
                samples[i] = stored[read];
            write = write + 1 == capacity ? 0 : write + 1;
            read = read + 1 == capacity ? 0 : read + 1;
        }
        end = write;
    }

    writePosition = end;
}
} // namespace tessaphone
