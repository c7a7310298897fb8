// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the binaural monitor's processing per second of audio (real-time factor: CPU seconds
// per audio second), measured as tessaphone_benchmarks measures the converter plug-in, so the
// two figures stand side by side (the goal: at most half the converter's at 48 kHz, 512 and 64).
#include "BenchmarkSupport.h"
#include "BinauralDecoder.h"
#include "BinauralMonitorProcessor.h"
#include "HrtfSet.h"
#include "SoundFieldRotation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
namespace mp = tessaphone::monitor::params;

using bench::noise;
using bench::threadSeconds;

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

    // The responses' length at the set's rate, how far taps above -60 and -100 dB of the
    // largest reach, and the length that holds all but 1e-6 of the energy: the engine
    // convolves the whole length.
    const auto& responses = filters.responses;
    const int length = responses.getNumSamples();
    float largest = 0.0f;
    std::vector<double> energyFrom ((size_t) length + 1, 0.0);
    for (int c = 0; c < responses.getNumChannels(); ++c)
        largest = juce::jmax (largest, responses.getMagnitude (c, 0, length));
    int above60 = 0, above100 = 0;
    for (int t = length - 1; t >= 0; --t)
    {
        energyFrom[(size_t) t] = energyFrom[(size_t) t + 1];
        for (int c = 0; c < responses.getNumChannels(); ++c)
        {
            const float v = std::abs (responses.getSample (c, t));
            energyFrom[(size_t) t] += (double) v * v;
            if (v > 1.0e-3f * largest)
                above60 = juce::jmax (above60, t + 1);
            if (v > 1.0e-5f * largest)
                above100 = juce::jmax (above100, t + 1);
        }
    }
    int energyLength = length;
    while (energyLength > 0 && energyFrom[(size_t) energyLength - 1] < 1.0e-6 * energyFrom[0])
        --energyLength;
    state.counters["taps"] = length;
    state.counters["taps_above_-60dB"] = above60;
    state.counters["taps_above_-100dB"] = above100;
    state.counters["taps_energy_1e-6"] = energyLength;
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

int main (int argc, char** argv) { return bench::runAll (argc, argv); }
