// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace tessaphone::params;

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

juce::AudioBuffer<float> noise (int length)
{
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (9, length);
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

// What hosts do beyond the plain prepare-then-process contract: none of it may crash or
// leave the processor in a state that differs from a fresh preparation.
TEST (HostBehaviour, RepreparingReleasingAndResettingBetweenBlocks)
{
    V2edoviverudAudioProcessor processor, fresh;
    const auto input = noise (4096);

    processor.prepareToPlay (44100.0, 256);
    test::run (processor, input, 256);
    processor.prepareToPlay (96000.0, 1024);
    test::run (processor, input, 1024);
    processor.releaseResources();
    test::run (processor, input, 1024); // hosts may process after releasing
    processor.prepareToPlay (48000.0, 512);
    processor.reset();

    fresh.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> a (9, 512), b (9, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
    {
        for (int ch = 0; ch < 9; ++ch)
        {
            a.copyFrom (ch, 0, input, ch, 512 * k, 512);
            b.copyFrom (ch, 0, input, ch, 512 * k, 512);
        }
        processor.processBlock (a, midi);
        fresh.processBlock (b, midi);
        if (k == 3)
        {
            processor.reset();
            fresh.reset();
        }

        ASSERT_TRUE (allFinite (a));
        for (int ch = 0; ch < 9; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1e-5f) << "block " << k << " channel " << ch;
    }
}

// reset() after a run in the stereo modes with the high-pass on clears the filters' memory and
// leaves the microphones' gains where they are: the next blocks equal those of a fresh instance
// that has only seen silence.
TEST (HostBehaviour, ResetAfterARunMatchesAFreshInstanceInTheStereoModes)
{
    struct Setting
    {
        const char* id;
        float value;
    };
    const std::vector<Setting> modes[] = {
        { { id::output, (float) virtualMicrophone }, { id::micWidth, 130.0f }, { id::micType, (float) maxRE } },
        { { id::output, (float) midSide }, { id::msBalance, -0.4f }, { id::msPattern, 1.5f } },
    };

    const auto input = noise (512 * 12);
    for (const auto& mode : modes)
    {
        V2edoviverudAudioProcessor used, fresh;
        for (auto* p : { &used, &fresh })
        {
            ASSERT_TRUE (test::setLayout (*p, juce::AudioChannelSet::ambisonic (2), juce::AudioChannelSet::stereo()));
            test::setParameter (*p, id::highPass, 1.0f);
            test::setParameter (*p, id::hpCutoff, 2.0f);
            for (const auto& s : mode)
                test::setParameter (*p, s.id, s.value);
        }

        used.prepareToPlay (48000.0, 512);
        test::run (used, input, 512);
        used.reset();
        fresh.prepareToPlay (48000.0, 512);
        // One silent block settles the mid-side gains, which start at 1 in a new instance.
        juce::AudioBuffer<float> silence (9, 512);
        silence.clear();
        test::run (fresh, silence, 512);

        const auto a = test::run (used, input, 512);
        const auto b = test::run (fresh, input, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1e-5f) << mode[0].value << " channel " << ch << " sample " << i;
    }
}

// Values in place when the first block runs sound at once, with no ramp from the defaults:
// whether they were set before preparing (as the offline converter and a restored state set
// them) or arrive with the first block (as LV2 hosts send them). The reference has played a
// silent block first, through which any ramp has run its course.
TEST (HostBehaviour, ValuesArrivingWithTheFirstBlockApplyUnramped)
{
    struct Setting
    {
        const char* id;
        float value;
    };
    const std::vector<Setting> cases[] = {
        { { id::output, (float) virtualMicrophone } },
        { { id::output, (float) virtualMicrophone }, { id::micWidth, 130.0f }, { id::micPattern, 0.2f } },
        { { id::output, (float) midSide }, { id::msPattern, 1.5f } },
        { { id::yaw, 90.0f }, { id::pitch, -30.0f } },
    };

    const auto input = noise (512 * 4);
    for (const auto& settings : cases)
    {
        // Set before preparing; after it; after it and a call without samples (a host's
        // parameter flush, which is not the first block).
        V2edoviverudAudioProcessor before, after, afterEmptyCall, settled;
        const auto outputs = settings[0].id == std::string (id::output) ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::ambisonic (2);
        for (auto* p : { &before, &after, &afterEmptyCall, &settled })
            ASSERT_TRUE (test::setLayout (*p, juce::AudioChannelSet::ambisonic (2), outputs));

        for (auto* p : { &before, &settled })
            for (const auto& s : settings)
                test::setParameter (*p, s.id, s.value);
        for (auto* p : { &before, &after, &afterEmptyCall, &settled })
            p->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> empty (9, 0);
        juce::MidiBuffer midi;
        afterEmptyCall.processBlock (empty, midi);
        for (auto* p : { &after, &afterEmptyCall })
            for (const auto& s : settings)
                test::setParameter (*p, s.id, s.value);

        juce::AudioBuffer<float> silence (9, 512);
        silence.clear();
        test::run (settled, silence, 512);

        const auto reference = test::run (settled, input, 512);
        for (auto* p : { &before, &after, &afterEmptyCall })
        {
            const auto out = test::run (*p, input, 512);
            const char* when = p == &before ? " set before preparing" : p == &after ? " set after preparing"
                                                                                    : " set after an empty call";
            for (int ch = 0; ch < outputs.size(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (ch, i), reference.getSample (ch, i), 1e-6f)
                        << settings[0].id << when << ", channel " << ch << " sample " << i;
        }
    }
}

// Bypassed, the capsules come out as they went in, delayed by the latency the processor
// reports, so that a host compensating it keeps bypassed audio in time; outputs beyond the
// capsules are silent. Switched into bypass after processed blocks, the delayed signal runs on
// without a gap; for any block size.
TEST (HostBehaviour, BypassDelaysTheCapsulesByTheReportedLatency)
{
    const auto input = noise (4096);
    for (const int blockSize : { 1, 64, 479, 480, 512, 1000 })
    {
        V2edoviverudAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        const int latency = processor.getLatencySamples();
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> out (9, input.getNumSamples());
        juce::MidiBuffer midi;
        const int processed = 3 * blockSize;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> block (9, n);
            for (int ch = 0; ch < 9; ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);
            if (start < processed)
                processor.processBlock (block, midi);
            else
                processor.processBlockBypassed (block, midi);
            for (int ch = 0; ch < 9; ++ch)
                out.copyFrom (ch, start, block, ch, 0, n);
        }

        const int from = juce::jmax (processed, latency);
        for (int ch = 0; ch < 8; ++ch)
            for (int i = from; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - latency)) << "block size " << blockSize << " channel " << ch << " sample " << i;
        EXPECT_EQ (out.getMagnitude (8, processed, input.getNumSamples() - processed), 0.0f) << "block size " << blockSize;
    }
}

// A custom set whose delay differs from the one prepared with (a peak at `peak`): once its
// latency is reported, bypassed capsules come out delayed by it, whether the set was chosen
// while processing or while bypassed.
TEST (HostBehaviour, BypassFollowsTheLatencyOfANewSet)
{
    struct Case
    {
        double rate;
        int peak;
        bool chosenWhileBypassed;
    };
    const auto folder = juce::File::createTempFile ("bypass-latency");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = noise (8192);
    juce::MidiBuffer midi;

    for (const auto c : { Case { 32000.0, 37, false }, Case { 48000.0, 2000, false }, Case { 48000.0, 37, true } })
    {
        // Row 0 (W) takes every capsule at `peak`: that is where its delay is found.
        const auto file = test::writeWav (folder.getChildFile ("set-" + juce::String (c.peak) + ".wav"),
                                          test::makeFilterSet (4096, [&] (int r, int, int i) { return r == 0 && i == c.peak ? 0.5f : 0.0f; }),
                                          c.rate);
        V2edoviverudAudioProcessor processor;
        processor.prepareToPlay (c.rate, 64);

        juce::AudioBuffer<float> out (9, input.getNumSamples());
        const int chooseAt = 1024;
        for (int start = 0; start < input.getNumSamples(); start += 64)
        {
            if (start == chooseAt)
            {
                test::setParameter (processor, id::filter, (float) custom);
                processor.setCustomFilterFile (file);
                processor.serviceFilterRequests();
                ASSERT_EQ (processor.getLatencySamples(), c.peak);
            }
            juce::AudioBuffer<float> block (9, 64);
            for (int ch = 0; ch < 9; ++ch)
                block.copyFrom (ch, 0, input, ch, start, 64);
            if (start < chooseAt && ! c.chosenWhileBypassed)
                processor.processBlock (block, midi);
            else
                processor.processBlockBypassed (block, midi);
            for (int ch = 0; ch < 9; ++ch)
                out.copyFrom (ch, start, block, ch, 0, 64);
        }

        for (int ch = 0; ch < 8; ++ch)
            for (int i = chooseAt + c.peak; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - c.peak)) << "rate " << c.rate << " peak " << c.peak << " channel " << ch << " sample " << i;
    }
    folder.deleteRecursively();
}

// Back from bypass, nothing from before it comes out: processing starts afresh.
TEST (HostBehaviour, LeavingBypassStartsAfresh)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    test::run (processor, noise (2048), 512);

    juce::AudioBuffer<float> silence (9, 512);
    silence.clear();
    processor.processBlockBypassed (silence, midi);
    for (int k = 0; k < 4; ++k)
    {
        silence.clear();
        processor.processBlock (silence, midi);
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f) << "block " << k;
    }
}

TEST (HostBehaviour, StateCallsFromAnotherThreadDuringProcessing)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // A project saved once already: restored, then changed and saved again.
    V2edoviverudAudioProcessor source;
    juce::MemoryBlock good;
    source.getStateInformation (good);
    source.setStateInformation (good.getData(), (int) good.getSize());
    test::setParameter (source, id::yaw, 45.0f);
    test::setParameter (source, id::output, (float) fuMa2);
    source.getStateInformation (good);

    std::atomic<bool> stop { false };
    std::thread control ([&] {
        juce::Random random (8);
        while (! stop)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (good.getData(), (int) good.getSize());

            juce::MemoryBlock garbage (32 + (size_t) random.nextInt (64));
            random.fillBitsRandomly (garbage.getData(), garbage.getSize());
            processor.setStateInformation (garbage.getData(), (int) garbage.getSize());
        }
    });

    const auto input = noise (256);
    juce::AudioBuffer<float> block (9, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 400; ++k)
    {
        block.makeCopyOf (input, true);
        processor.processBlock (block, midi);
        ASSERT_TRUE (allFinite (block));
    }

    stop = true;
    control.join();

    // The last good blob is what the processor holds.
    EXPECT_FLOAT_EQ (test::getParameter (processor, id::yaw), 45.0f);
    EXPECT_EQ (test::getParameter (processor, id::output), (float) fuMa2);
}

TEST (HostBehaviour, EditorOpenedAndClosedWhileProcessing)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        const auto input = noise (256);
        juce::AudioBuffer<float> block (9, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);
        }
    });

    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::Thread::sleep (60);
        processor.editorBeingDeleted (editor.get());
    }

    stop = true;
    audio.join();
}
} // namespace
