// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
void setParameter (V2edoviverudAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A 64-channel custom set, long enough that the worker spends a while reading and transforming it.
juce::File writeCustomSet (const juce::File& file)
{
    juce::AudioBuffer<float> set (64, 4096);
    set.clear();
    for (int ch = 0; ch < 64; ++ch)
        set.setSample (ch, 10 + ch, 0.5f);

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 64, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (set, 0, set.getNumSamples());
    return file;
}

// Instances go away while the shared worker loads a set for them, and while other instances
// that share their built-in set keep running on an audio thread. Each round asks for work
// (a built-in choice nobody else runs, a custom file) and destroys the instance at once or
// after a moment, so that the destruction meets the worker before, during and after a load.
TEST (InstanceLifetime, DestroyedWhileTheSharedWorkerLoadsForIt)
{
    using namespace tessaphone::params;

    const test::TemporaryFolder scratch { "lifetime" };
    const auto& folder = scratch.get();
    const auto customFile = writeCustomSet (folder.getChildFile ("custom.wav"));

    V2edoviverudAudioProcessor running;
    running.prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (9, 256);
        juce::MidiBuffer midi;
        for (int k = 0; ! done.load(); ++k)
        {
            for (int ch = 0; ch < 8; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (256 * k + i) * (float) (ch + 1)));
            block.clear (8, 0, 256);
            running.processBlock (block, midi);
            if (! std::isfinite (block.getSample (0, 0)))
                finite = false;
        }
    });

    for (int round = 0; round < 32; ++round)
    {
        auto doomed = std::make_unique<V2edoviverudAudioProcessor>();
        doomed->prepareToPlay (48000.0, 256); // shares the running instance's set

        if (round % 2 == 0)
        {
            setParameter (*doomed, id::filter, (float) (1 + round % 3));
        }
        else
        {
            setParameter (*doomed, id::filter, (float) custom);
            doomed->setCustomFilterFile (customFile);
        }

        // The running instance changes too, so that its worker loads meet the destruction.
        if (round % 4 == 0)
            setParameter (running, id::filter, (float) ((round / 4) % 2));

        // The worker looks every 50 ms: spread over that, the destruction falls before, during
        // and after its loads.
        std::this_thread::sleep_for (std::chrono::milliseconds (round * 7 % 60));
        doomed.reset();
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    done = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}
} // namespace
