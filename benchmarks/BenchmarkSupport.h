// SPDX-License-Identifier: GPL-3.0-or-later
// What every benchmark program here measures with: the calling thread's CPU time, and the same
// noise as input, so that their figures stand side by side.
#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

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
// A benchmark program's main: the framework set up as in a host (the processors' timers and
// message thread need it), then the benchmarks the command line names.
inline int runAll (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace bench
