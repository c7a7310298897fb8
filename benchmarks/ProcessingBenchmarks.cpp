// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the converter's processing per second of audio (real-time factor: CPU seconds per
// audio second), beside a peer engine running the same 64 responses as one 8 x 8 matrix.
#include "BenchmarkSupport.h"
#include "FilterSetData.h"
#include "MatrixConvolver.h"
#include "PeerConvolver.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace tessaphone::params;

using bench::noise;
using bench::threadSeconds;

// The peer engine's real-time factor for the "Type 1" set at this rate and block size,
// measured once per configuration over two seconds of audio.
double peerRealTimeFactor (int rate, int blockSize)
{
    static std::map<std::pair<int, int>, double> cache;
    const auto key = std::make_pair (rate, blockSize);
    if (auto it = cache.find (key); it != cache.end())
        return it->second;

    PeerConvolver peer (tessaphone::decodeEmbeddedFilterSet (type1, rate), blockSize);
    const auto in = noise (8, blockSize);
    juce::AudioBuffer<float> out (8, blockSize);

    for (int i = 0; i < 50; ++i)
        peer.process (in, out);

    const int blocks = juce::jmax (100, 2 * rate / blockSize);
    const double start = threadSeconds();
    for (int i = 0; i < blocks; ++i)
        peer.process (in, out);
    const double seconds = threadSeconds() - start;

    return cache[key] = seconds / ((double) blocks * blockSize / rate);
}

juce::AudioChannelSet outputBusFor (int output)
{
    if (output == ambiX2 || output == fuMa2)
        return juce::AudioChannelSet::ambisonic (2);
    if (output == ambiX1 || output == fuMa1)
        return juce::AudioChannelSet::ambisonic (1);
    return juce::AudioChannelSet::stereo();
}

void setParameter (V2edoviverudAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A processor as a host has it: 8 capsule inputs, the bus for the output choice, prepared for
// `preparedBlock` samples and then called with blocks of `callBlock`.
struct HostedProcessor
{
    HostedProcessor (int output, int rate, int preparedBlock)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::ambisonic (2));
        layout.outputBuses.add (outputBusFor (output));
        processor.setBusesLayout (layout);
        setParameter (processor, id::output, (float) output);
        processor.prepareToPlay (rate, preparedBlock);
    }

    V2edoviverudAudioProcessor processor;
};

// CPU seconds per audio second of processBlock: args output choice, sample rate, prepared block
// size, block size of the calls. The peer engine's figure for the same set, rate and (prepared)
// block size is printed beside it.
void processBlock (benchmark::State& state)
{
    const int output = (int) state.range (0);
    const int rate = (int) state.range (1);
    const int prepared = (int) state.range (2);
    const int blockSize = (int) state.range (3);

    HostedProcessor hosted (output, rate, prepared);
    auto& processor = hosted.processor;

    const auto source = noise (9, blockSize);
    juce::AudioBuffer<float> block (9, blockSize);
    juce::MidiBuffer midi;

    const int warmUp = juce::jmax (50, prepared / blockSize * 8);
    for (int i = 0; i < warmUp; ++i)
    {
        block.makeCopyOf (source, true);
        processor.processBlock (block, midi);
    }

    // Short calls are timed in groups that make up one prepared block: reading the clock costs
    // more than a one-sample call.
    const int callsPerTiming = juce::jmax (1, prepared / blockSize);
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        for (int call = 0; call < callsPerTiming; ++call)
        {
            block.makeCopyOf (source, true);
            processor.processBlock (block, midi);
        }
        cpu += threadSeconds() - start;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * callsPerTiming * blockSize / rate;
    const double ours = cpu / audioSeconds;
    const double peer = peerRealTimeFactor (rate, prepared);
    state.counters["rtf"] = ours;
    state.counters["peer_rtf"] = peer;
    state.counters["ratio"] = ours / peer;
}

BENCHMARK (processBlock)
    ->ArgNames ({ "output", "rate", "prepared", "block" })
    ->Args ({ ambiX2, 48000, 512, 512 })
    ->Args ({ ambiX2, 192000, 512, 512 })
    ->Args ({ ambiX2, 48000, 64, 64 })
    ->Args ({ ambiX2, 48000, 512, 16 })
    ->Args ({ ambiX2, 48000, 512, 1 })
    ->Args ({ ambiX2, 48000, 8192, 64 })
    ->Args ({ ambiX1, 48000, 512, 512 })
    ->Args ({ fuMa2, 48000, 512, 512 })
    ->Args ({ virtualMicrophone, 48000, 512, 512 })
    ->Args ({ midSide, 48000, 512, 512 })
    ->Args ({ ambiX2, 96000, 512, 512 })
    ->Args ({ ambiX2, 48000, 2048, 2048 })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (1.0);

// The filter matrix alone beside the peer engine: the same responses, rate and block size,
// no added latency. Args sample rate, block size.
void matrixAlone (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    const int blockSize = (int) state.range (1);

    tessaphone::MatrixConvolver engine;
    engine.prepare (rate, blockSize);
    engine.install (engine.makeFilterSet (tessaphone::decodeEmbeddedFilterSet (type1, rate), rate, 0.0));

    const auto source = noise (8, blockSize);
    juce::AudioBuffer<float> out (8, blockSize);
    const float* in[8];
    float* rows[8];
    for (int c = 0; c < 8; ++c)
    {
        in[c] = source.getReadPointer (c);
        rows[c] = out.getWritePointer (c);
    }

    for (int i = 0; i < 50; ++i)
        engine.process (in, 8, rows, blockSize);

    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        engine.process (in, 8, rows, blockSize);
        cpu += threadSeconds() - start;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    const double ours = cpu / ((double) state.iterations() * blockSize / rate);
    const double peer = peerRealTimeFactor (rate, blockSize);
    state.counters["rtf"] = ours;
    state.counters["peer_rtf"] = peer;
    state.counters["ratio"] = ours / peer;
}

BENCHMARK (matrixAlone)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })
    ->Args ({ 192000, 512 })
    ->Args ({ 48000, 64 })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (1.0);

// The offline converter's work on one core: the processor prepared and called with the
// converter's large blocks, ambiX 2nd order at 48 kHz. "realtime_x" is audio seconds per CPU
// second.
void offlineConversion (benchmark::State& state)
{
    constexpr int rate = 48000;
    const int blockSize = (int) state.range (0);
    HostedProcessor hosted (ambiX2, rate, blockSize);

    const auto source = noise (9, blockSize);
    juce::AudioBuffer<float> block (9, blockSize);
    juce::MidiBuffer midi;

    double cpu = 0.0;
    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        const double start = threadSeconds();
        hosted.processor.processBlock (block, midi);
        cpu += threadSeconds() - start;
    }

    state.counters["realtime_x"] = ((double) state.iterations() * blockSize / rate) / cpu;
}

BENCHMARK (offlineConversion)->ArgName ("block")->Arg (4096)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

// The filter-set switch as a host sees it, blocks paced in real time: "audible_ms" from the
// parameter change until the output starts to differ from an instance that keeps the old set
// (the background load, then the 50 ms crossfade begins), and "switch_cost" the dearest block
// from the change to the end of the crossfade over the mean cost of the blocks before it
// ("switch_vs_steady_peak": over the dearest of those, which shows the machine's own jitter).
void filterSwitch (benchmark::State& state)
{
    constexpr int rate = 48000, blockSize = 512;
    const auto source = noise (9, blockSize);
    juce::MidiBuffer midi;
    double audibleMs = 0.0, worstRatio = 0.0, worstAgainstDearest = 0.0;

    for (auto _ : state)
    {
        V2edoviverudAudioProcessor switching, reference;
        switching.prepareToPlay (rate, blockSize);
        reference.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> a (9, blockSize), b (9, blockSize);
        double steady = 0.0, steadyDearest = 0.0;
        constexpr int steadyBlocks = 40;
        for (int i = 0; i < steadyBlocks; ++i)
        {
            a.makeCopyOf (source, true);
            b.makeCopyOf (source, true);
            const double t0 = threadSeconds();
            switching.processBlock (a, midi);
            const double spent = threadSeconds() - t0;
            steady += spent;
            steadyDearest = std::max (steadyDearest, spent);
            reference.processBlock (b, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (1000000 * blockSize / rate));
        }
        steady /= steadyBlocks;

        setParameter (switching, id::filter, (float) type2);
        const auto start = std::chrono::steady_clock::now();
        const auto blockDuration = std::chrono::microseconds (1000000 * blockSize / rate);
        double dearest = 0.0;
        int audibleBlock = -1;
        const int fadeBlocks = (int) std::ceil (tessaphone::MatrixConvolver::crossfadeSeconds * rate / blockSize) + 1;

        for (int k = 1; k < 1000; ++k)
        {
            a.makeCopyOf (source, true);
            b.makeCopyOf (source, true);
            const double t0 = threadSeconds();
            switching.processBlock (a, midi);
            dearest = std::max (dearest, threadSeconds() - t0);
            reference.processBlock (b, midi);

            if (audibleBlock < 0)
            {
                bool differs = false;
                for (int ch = 0; ch < 9 && ! differs; ++ch)
                    for (int i = 0; i < blockSize && ! differs; ++i)
                        differs = std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > 1e-6f;
                if (differs)
                {
                    audibleBlock = k;
                    audibleMs += 1000.0 * std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                }
            }
            else if (k > audibleBlock + fadeBlocks)
            {
                break;
            }

            std::this_thread::sleep_until (start + k * blockDuration);
        }

        worstRatio = std::max (worstRatio, dearest / steady);
        worstAgainstDearest = std::max (worstAgainstDearest, dearest / steadyDearest);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    state.counters["audible_ms"] = audibleMs / (double) state.iterations();
    state.counters["switch_cost"] = worstRatio;
    state.counters["switch_vs_steady_peak"] = worstAgainstDearest;
}

BENCHMARK (filterSwitch)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

// Restoring a stored state that carries `count` attributes nobody knows, then saving it: the
// time per byte stays the same from a normal state up to the size limit (linear in the text).
void restoreState (benchmark::State& state)
{
    const int count = (int) state.range (0);
    juce::MemoryOutputStream text;
    text << "<TessaphoneParams customFiltMat=\"None\" hasLoadedBefore=\"1\"";
    for (int i = 0; i < count; ++i)
        text << " u" << i << "=\"" << i << "\"";
    text << "><PARAM id=\"trim\" value=\"-3\"/></TessaphoneParams>";
    const auto xml = text.toString();

    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    V2edoviverudAudioProcessor processor;
    for (auto _ : state)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
    state.counters["blob_bytes"] = (double) blob.getSize();
}

BENCHMARK (restoreState)->ArgName ("unknown_attributes")->Arg (0)->Arg (1000)->Arg (10000)->Arg (100000)->Arg (250000)->Unit (benchmark::kMillisecond);

// A project of many instances: 32 converters created and prepared at 48 kHz / 512 as a host
// opening a project does, each then run for three seconds of audio, then left idle for two. Figures: "create_prepare_ms" per instance, "resident_kb" per instance
// (the process's resident memory over what it was before, after construction, preparation and
// processing), "idle_cpu_percent" of one core for all instances together while idle, and
// "threads" the threads the process gained.
long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * sysconf (_SC_PAGESIZE) / 1024;
}

int threadCount()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        juce::ignoreUnused (entry);
        ++count;
    }
    return count;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
        + 1e-6 * ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec);
}

void manyInstances (benchmark::State& state)
{
    constexpr int count = 32, rate = 48000, blockSize = 512;

    // What the first instance of a process pays once (the planner, the framework's statics).
    {
        HostedProcessor warmUp (ambiX2, rate, blockSize);
    }

    double createMs = 0.0, prepareMs = 0.0, idlePercent = 0.0;
    long constructedKb = 0, preparedKb = 0, processedKb = 0;
    int threads = 0;

    for (auto _ : state)
    {
        const long rssBefore = residentKilobytes();
        const int threadsBefore = threadCount();

        std::vector<std::unique_ptr<V2edoviverudAudioProcessor>> instances;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<V2edoviverudAudioProcessor>());
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::ambisonic (2));
            layout.outputBuses.add (juce::AudioChannelSet::ambisonic (2));
            instances.back()->setBusesLayout (layout);
        }
        auto t1 = std::chrono::steady_clock::now();
        constructedKb = residentKilobytes() - rssBefore;

        for (auto& instance : instances)
            instance->prepareToPlay (rate, blockSize);
        auto t2 = std::chrono::steady_clock::now();
        preparedKb = residentKilobytes() - rssBefore;

        createMs = std::chrono::duration<double, std::milli> (t1 - t0).count() / count;
        prepareMs = std::chrono::duration<double, std::milli> (t2 - t1).count() / count;

        const auto source = noise (9, blockSize);
        juce::AudioBuffer<float> block (9, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 3 * rate / blockSize; ++i)
            for (auto& instance : instances)
            {
                block.makeCopyOf (source, true);
                instance->processBlock (block, midi);
            }
        processedKb = residentKilobytes() - rssBefore;
        threads = threadCount() - threadsBefore;

        // Idle: prepared, no audio.
        const double cpuStart = processCpuSeconds();
        const auto idleStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (std::chrono::seconds (2));
        const double idleSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - idleStart).count();
        idlePercent = 100.0 * (processCpuSeconds() - cpuStart) / idleSeconds;
    }

    state.counters["create_prepare_ms"] = createMs + prepareMs;
    state.counters["create_ms"] = createMs;
    state.counters["prepare_ms"] = prepareMs;
    state.counters["resident_kb"] = (double) processedKb / count;
    state.counters["constructed_kb"] = (double) constructedKb / count;
    state.counters["prepared_kb"] = (double) preparedKb / count;
    state.counters["idle_cpu_percent"] = idlePercent;
    state.counters["threads"] = threads;
}

BENCHMARK (manyInstances)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv) { return bench::runAll (argc, argv); }
