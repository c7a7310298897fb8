// SPDX-License-Identifier: GPL-3.0-or-later
// What every benchmark program here measures with: the calling thread's CPU time, and the same
// noise as input, so that their figures stand side by side.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ctime>

namespace bench
{
// CPU seconds the calling thread has used: a real-time factor counts the work, not the waits.
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// White noise of a fixed seed, +-0.5.
inline juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}
} // namespace bench
