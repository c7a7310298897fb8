// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the binaural monitor's processing per second of audio (real-time factor: CPU seconds
// per audio second), measured as tessaphone_benchmarks measures the converter plug-in, so the
// two figures stand side by side (the goal: at most half the converter's at 48 kHz, 512 and 64).
#include "BinauralDecoder.h"
#include "BinauralMonitorProcessor.h"
#include "HrtfSet.h"
#include "SoundFieldRotation.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
namespace mp = tessaphone::monitor::params;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

// processBlock of a monitor as a host has it: args ambisonic order of the input bus, sample
// rate, prepared block size, block size of the calls, and whether the head turns every block
// (a tracker) or stays put (parameters, the scene turned by 30 degrees).
void monitorBlock (benchmark::State& state)
{
    const int order = (int) state.range (0);
    const int rate = (int) state.range (1);
    const int prepared = (int) state.range (2);
    const int blockSize = (int) state.range (3);
    const bool turning = state.range (4) != 0;

    if (tessaphone::HrtfSet::findDefault() == juce::File())
    {
        state.SkipWithError ("no default SOFA set installed");
        return;
    }

    BinauralMonitorProcessor monitor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::ambisonic (order));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    monitor.setBusesLayout (layout);
    auto* yaw = monitor.parameters.getParameter (mp::id::yaw);
    yaw->setValueNotifyingHost (yaw->convertTo0to1 (30.0f));
    monitor.prepareToPlay (rate, prepared);
    if (! monitor.waitForSet (60000))
    {
        state.SkipWithError ("the set was not designed in time");
        return;
    }

    const int channels = (order + 1) * (order + 1);
    const auto source = noise (channels, blockSize);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    int turn = 0;
    auto processOne = [&] {
        if (turning)
            yaw->setValueNotifyingHost (yaw->convertTo0to1 ((float) (turn++ % 360) - 180.0f));
        block.makeCopyOf (source, true);
        monitor.processBlock (block, midi);
    };

    const int warmUp = juce::jmax (50, prepared / blockSize * 8);
    for (int i = 0; i < warmUp; ++i)
        processOne();

    // Short calls are timed in groups that make up one prepared block.
    const int callsPerTiming = juce::jmax (1, prepared / blockSize);
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        for (int call = 0; call < callsPerTiming; ++call)
            processOne();
        cpu += threadSeconds() - start;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["rtf"] = cpu / ((double) state.iterations() * callsPerTiming * blockSize / rate);
    state.counters["latency"] = monitor.getLatencySamples();
}

BENCHMARK (monitorBlock)
    ->ArgNames ({ "order", "rate", "prepared", "block", "turning" })
    ->Args ({ 2, 48000, 512, 512, 0 })
    ->Args ({ 2, 48000, 64, 64, 0 })
    ->Args ({ 2, 48000, 512, 512, 1 })
    ->Args ({ 2, 48000, 64, 64, 1 })
    ->Args ({ 1, 48000, 512, 512, 0 })
    ->Args ({ 1, 48000, 64, 64, 0 })
    ->Args ({ 2, 48000, 512, 16, 0 })
    ->Args ({ 2, 96000, 512, 512, 0 })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (1.0);

// Where the monitor's time goes: the binaural decoder alone, and the sound-field rotation
// alone, second order, 48 kHz. Args block size.
void decoderAlone (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double rate = 48000.0;

    tessaphone::HrtfSet set;
    if (tessaphone::HrtfSet::load (tessaphone::HrtfSet::findDefault(), set).failed())
    {
        state.SkipWithError ("no default SOFA set installed");
        return;
    }
    tessaphone::BinauralFilters filters;
    if (tessaphone::BinauralDesign::design (set, 2, filters).failed())
    {
        state.SkipWithError ("the design failed");
        return;
    }

    tessaphone::BinauralDecoder decoder (2);
    decoder.prepare (filters, rate, blockSize);
    const auto source = noise (9, blockSize);
    juce::AudioBuffer<float> ears (2, blockSize);
    const float* in[9];
    for (int c = 0; c < 9; ++c)
        in[c] = source.getReadPointer (c);

    for (int i = 0; i < 50; ++i)
        decoder.process (in, ears.getWritePointer (0), ears.getWritePointer (1), blockSize);

    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        decoder.process (in, ears.getWritePointer (0), ears.getWritePointer (1), blockSize);
        cpu += threadSeconds() - start;
        benchmark::DoNotOptimize (ears.getReadPointer (0));
    }
    state.counters["rtf"] = cpu / ((double) state.iterations() * blockSize / rate);
}

BENCHMARK (decoderAlone)->ArgName ("block")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void rotationAlone (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool turning = state.range (1) != 0;
    const double rate = 48000.0;

    tessaphone::SoundFieldRotation rotation;
    const auto source = noise (9, blockSize);
    juce::AudioBuffer<float> out (9, blockSize);
    rotation.update (30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2);
    rotation.settle();

    int turn = 0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        if (turning)
            rotation.update ((float) (turn++ % 360) - 180.0f, 10.0f, 0.0f, 0.0f, 0.0f, 2);
        out.clear();
        rotation.process (source, out, 9, blockSize);
        cpu += threadSeconds() - start;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.counters["rtf"] = cpu / ((double) state.iterations() * blockSize / rate);
}

BENCHMARK (rotationAlone)
    ->ArgNames ({ "block", "turning" })
    ->Args ({ 512, 0 })
    ->Args ({ 64, 0 })
    ->Args ({ 512, 1 })
    ->Args ({ 64, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (1.0);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
