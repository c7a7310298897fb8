// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSetData.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessaphone::params;

bool haveEmbeddedSets() { return static_cast<bool> (tessaphone::findEmbeddedFilterSet (0, 48000)); }


// Sends a unit impulse through one engine and returns its first n output samples.
std::vector<float> impulseResponseOf (juce::dsp::Convolution& engine, int n)
{
    juce::AudioBuffer<float> block (1, n);
    block.clear();
    block.setSample (0, 0, 1.0f);
    engine.reset();
    juce::dsp::AudioBlock<float> audio (block);
    engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
    return { block.getReadPointer (0), block.getReadPointer (0) + n };
}

class TemporaryFolder
{
public:
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("filterbank", "");
};

TEST (FilterBank, EngineOfRowAndCapsuleGetsChannelRowPlusEightCapsule)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor processor;
    test::setParameter (processor, id::filter, (float) type2LN);
    processor.prepareToPlay (48000.0, 1024);

    const auto set = tessaphone::decodeEmbeddedFilterSet (type2LN, 48000);
    ASSERT_EQ (set.getNumChannels(), 64);
    ASSERT_EQ (set.getNumSamples(), 1024);

    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
        {
            auto& engine = processor.getConvolutionEngine (8 * r + c);
            EXPECT_EQ (engine.getCurrentIRSize(), 1024);
            const auto response = impulseResponseOf (engine, 1024);
            for (int i = 0; i < 1024; ++i)
                ASSERT_NEAR (response[(size_t) i], set.getSample (r + 8 * c, i), 1e-6) << "row " << r << " capsule " << c << " sample " << i;
        }
}

TEST (FilterBank, EverySetLoadsAndReportsItsModellingDelay)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    const int frames[] = { 1023, 1024, 2021, 2180, 4396 };
    const int rates[] = { 44100, 48000, 88200, 96000, 192000 };

    for (int family = 0; family < 4; ++family)
        for (int i = 0; i < 5; ++i)
        {
            V2edoviverudAudioProcessor processor;
            test::setParameter (processor, id::filter, (float) family);
            processor.prepareToPlay (rates[i], 512);

            EXPECT_GE (processor.getFilterSetLoadCount(), 1) << family << " " << rates[i];
            EXPECT_FALSE (processor.isFilterReloadPending());
            EXPECT_EQ (processor.getLatencySamples(), juce::roundToInt (0.010 * rates[i])) << family << " " << rates[i];
            EXPECT_EQ (processor.getConvolutionEngine (9).getCurrentIRSize(), frames[i]) << family << " " << rates[i];
        }
}

TEST (FilterBank, HostRateIsTruncatedBeforeChoosingASet)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor above;
    above.prepareToPlay (44100.7, 256);
    EXPECT_EQ (above.getFilterSetLoadCount(), 1);
    EXPECT_EQ (above.getConvolutionEngine (0).getCurrentIRSize(), 1023);

    V2edoviverudAudioProcessor below;
    below.prepareToPlay (47999.9, 256);
    EXPECT_EQ (below.getFilterSetLoadCount(), 0);
    EXPECT_TRUE (below.isFilterReloadPending());
}

TEST (FilterBank, UnsupportedRateAfterALoadKeepsTheLoadedResponses)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.prepareToPlay (32000.0, 256);
    EXPECT_EQ (processor.getFilterSetLoadCount(), 1);
    EXPECT_FALSE (processor.isFilterReloadPending());
    EXPECT_GT (processor.getConvolutionEngine (0).getCurrentIRSize(), 1);
}

// A custom set whose row-0 responses peak at sample 37; every other response is a unit
// impulse at its own position.
juce::AudioBuffer<float> customSet (int length = 256)
{
    return test::makeFilterSet (length, [] (int r, int c, int i) {
        if (r == 0)
            return i == 37 ? (c == 3 ? 0.9f : 0.5f) : 0.0f;
        return i == 8 * r + c ? 0.25f : 0.0f;
    });
}

void processBlocks (V2edoviverudAudioProcessor& processor, int count)
{
    juce::AudioBuffer<float> block (9, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
}

TEST (FilterBank, ChosenCustomFileLoadsAtTheNextBlockAndBecomesPreviousCustom)
{
    TemporaryFolder folder;
    const auto file = test::writeWav (folder.file ("custom.wav"), customSet(), test::bareRate);

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (test::bareRate, 64);
    const int before = processor.getFilterSetLoadCount();

    test::setParameter (processor, id::filter, (float) custom);
    processor.setCustomFilterFile (file);
    processBlocks (processor, 1);

    EXPECT_EQ (processor.getFilterSetLoadCount(), before + 1);
    EXPECT_EQ (test::getParameter (processor, id::filter), (float) previousCustom);
    EXPECT_FALSE (processor.isFilterReloadPending());
    EXPECT_EQ (processor.getLatencySamples(), 37);

    // Nothing more to do on later blocks.
    processBlocks (processor, 3);
    EXPECT_EQ (processor.getFilterSetLoadCount(), before + 1);

    // "Type 1" does not forget the file: coming back loads it again.
    test::setParameter (processor, id::filter, (float) type1);
    processBlocks (processor, 1);
    test::setParameter (processor, id::filter, (float) previousCustom);
    processBlocks (processor, 1);
    EXPECT_EQ (processor.getFilterSetLoadCount(), before + 2);
    EXPECT_EQ (processor.getLatencySamples(), 37);
}

TEST (FilterBank, UnusableCustomFilesLoadNothingAndAreRetried)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> eight (8, 64);
    eight.clear();
    juce::AudioBuffer<float> tooLong (64, (int) V2edoviverudAudioProcessor::maximumFilterLength + 1);
    tooLong.clear();
    tooLong.setSample (0, 0, 1.0f);

    const juce::File files[] = {
        test::writeWav (folder.file ("eight.wav"), eight, test::bareRate),
        test::writeWav (folder.file ("long.wav"), tooLong, test::bareRate),
        [&] { auto f = folder.file ("garbage.wav"); f.replaceWithText ("RIFF but not really"); return f; }(),
        folder.file ("missing.wav"),
        [&] { auto f = folder.file ("notes.txt"); f.replaceWithText ("hello"); return f; }(),
    };

    for (const auto& file : files)
    {
        V2edoviverudAudioProcessor processor;
        processor.prepareToPlay (test::bareRate, 64);
        const int before = processor.getFilterSetLoadCount();

        test::setParameter (processor, id::filter, (float) custom);
        processor.setCustomFilterFile (file);
        processBlocks (processor, 3);

        EXPECT_EQ (processor.getFilterSetLoadCount(), before) << file.getFileName();
        EXPECT_EQ (test::getParameter (processor, id::filter), (float) custom) << file.getFileName();
        EXPECT_TRUE (processor.isFilterReloadPending()) << file.getFileName();
    }
}

TEST (FilterBank, CustomFileAtAnotherRateIsLoadedAndItsDelayScaled)
{
    TemporaryFolder folder;
    const auto file = test::writeWav (folder.file ("custom96.wav"), customSet(), 2.0 * test::bareRate);

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (test::bareRate, 64);
    test::setParameter (processor, id::filter, (float) custom);
    processor.setCustomFilterFile (file);
    processBlocks (processor, 1);

    EXPECT_EQ (test::getParameter (processor, id::filter), (float) previousCustom);
    EXPECT_EQ (processor.getLatencySamples(), juce::roundToInt (37 / 2.0));
}
} // namespace
