// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSetData.h"
#include "ProcessorFixture.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessaphone::params;

// One family at one rate stands for the whole collection: a build is taken to have either the
// embedded sets or none, and the tests that need them skip themselves when this lookup comes back
// empty.
bool haveEmbeddedSets() { return static_cast<bool> (tessaphone::findEmbeddedFilterSet (0, 48000)); }

// Compares what the processor holds with a separate decoding of the same embedded set. No block is
// processed first: prepareToPlay alone must leave the set loaded and current.
TEST (FilterBank, ChoiceAndRatePickTheEmbeddedSetWhole)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor processor;
    // Chosen before prepareToPlay, so that the load made there already uses this family.
    test::setParameter (processor, id::filter, (float) type2LN);
    processor.prepareToPlay (48000.0, 1024);

    const auto set = tessaphone::decodeEmbeddedFilterSet (type2LN, 48000);
    ASSERT_EQ (set.getNumChannels(), 64);
    ASSERT_EQ (set.getNumSamples(), 1024);

    const auto* current = processor.getCurrentFilterSet();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->length, 1024);
    EXPECT_EQ (current->sourceRate, 48000.0);
    // Exact equality is meant: at the set's own rate the source responses must arrive without
    // resampling or scaling. ASSERT stops at the first difference instead of reporting up to 64 *
    // 1024 of them.
    for (int ch = 0; ch < 64; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (current->sourceResponses.getSample (ch, i), set.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (FilterBank, EverySetLoadsAndReportsItsModellingDelay)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    // The two arrays are paired by index: a set for 44100 Hz has 1023 samples, one for 192000 Hz
    // has 4396. A new rate needs an entry in both, and the inner loop's bound raised.
    const int frames[] = { 1023, 1024, 2021, 2180, 4396 };
    const int rates[] = { 44100, 48000, 88200, 96000, 192000 };

    for (int family = 0; family < 4; ++family)
        for (int i = 0; i < 5; ++i)
        {
            // A new processor for each of the 20 combinations, so that no responses carry over
            // from the previous one.
            V2edoviverudAudioProcessor processor;
            test::setParameter (processor, id::filter, (float) family);
            processor.prepareToPlay (rates[i], 512);

            EXPECT_GE (processor.getFilterSetLoadCount(), 1) << family << " " << rates[i];
            EXPECT_FALSE (processor.isFilterReloadPending());
            // The delay is 10 ms at every rate, 441 samples at 44100 Hz and 1920 at 192000 Hz,
            // whatever the length of the responses. The tail does follow the length: 1024 / 48000
            // is about 21.3 ms.
            EXPECT_EQ (processor.getLatencySamples(), juce::roundToInt (0.010 * rates[i])) << family << " " << rates[i];
            EXPECT_EQ (processor.getCurrentFilterSet()->length, frames[i]) << family << " " << rates[i];
            EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), frames[i] / (double) rates[i]) << family << " " << rates[i];
        }
}

// 44100.7 is cut to 44100, which has a set. 47999.9 is cut to 47999, which has none, although
// rounding would have given 48000; with nothing loaded earlier to fall back on, the request stays
// pending.
TEST (FilterBank, HostRateIsTruncatedBeforeChoosingASet)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor above;
    above.prepareToPlay (44100.7, 256);
    EXPECT_EQ (above.getFilterSetLoadCount(), 1);
    EXPECT_EQ (above.getCurrentFilterSet()->length, 1023);

    V2edoviverudAudioProcessor below;
    below.prepareToPlay (47999.9, 256);
    EXPECT_EQ (below.getFilterSetLoadCount(), 0);
    EXPECT_TRUE (below.isFilterReloadPending());
}

TEST (FilterBank, UnsupportedRateAfterALoadKeepsTheLoadedResponsesAndReportsTheirDelayThere)
{
    if (! haveEmbeddedSets())
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 480);
    processor.prepareToPlay (32000.0, 256);
    // No embedded set exists for 32000 Hz, so the count stays at 1. Unlike a first prepareToPlay
    // at such a rate, this leaves nothing pending, because the earlier responses serve.
    EXPECT_EQ (processor.getFilterSetLoadCount(), 1);
    EXPECT_FALSE (processor.isFilterReloadPending());

    // The 48 kHz responses, resampled: two thirds as long and as late.
    ASSERT_NE (processor.getCurrentFilterSet(), nullptr);
    EXPECT_EQ (processor.getCurrentFilterSet()->sourceRate, 48000.0);
    // 1024 * 32000 / 48000 is 682.7, hence 683 with one sample of tolerance for the rounding. The
    // delay is exact: 480 * 2 / 3 = 320.
    EXPECT_NEAR (processor.getCurrentFilterSet()->length, 683, 1);
    EXPECT_EQ (processor.getLatencySamples(), 320);

    // Back at 48 kHz the set loads again at its own rate.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 480);
    EXPECT_EQ (processor.getCurrentFilterSet()->length, 1024);
}

// A custom set whose row-0 responses peak at sample 37; every other response is a unit
// impulse at its own position.
juce::AudioBuffer<float> customSet (int length = 256)
{
    // Row 0 is the loudest, 0.9 in column 3 and 0.5 elsewhere, and its peak at 37 is the latency
    // the tests below expect. The length must exceed 37 for that peak to exist.
    return test::makeFilterSet (length, [] (int r, int c, int i) {
        if (r == 0)
            return i == 37 ? (c == 3 ? 0.9f : 0.5f) : 0.0f;
        // Row 2, column 5, for example, has its impulse at 8 * 2 + 5 = 21.
        return i == 8 * r + c ? 0.25f : 0.0f;
    });
}

// Serves the load requests at once (the worker would within milliseconds), then processes
// blocks, the first of which takes up a new set.
void processBlocks (V2edoviverudAudioProcessor& processor, int count)
{
    // Served on the test's own thread before the first block, so the result does not depend on
    // when the worker wakes.
    processor.serviceFilterRequests();
    juce::AudioBuffer<float> block (9, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        // processBlock works in place, so the buffer holds the last output and is emptied before
        // each call.
        block.clear();
        processor.processBlock (block, midi);
    }
}

// Follows a custom file from request to use. The responses come from the file written here, so
// this test and the ones below run without embedded sets.
TEST (FilterBank, ChosenCustomFileLoadsAndBecomesPreviousCustom)
{
    const test::TemporaryFolder folder { "filterbank" };
    const auto file = test::writeWav (folder.file ("custom.wav"), customSet(), test::bareRate);

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (test::bareRate, 64);
    // Only the difference from this count matters, so the test does not depend on whether
    // prepareToPlay loaded something itself.
    const int before = processor.getFilterSetLoadCount();

    test::setParameter (processor, id::filter, (float) custom);
    processor.setCustomFilterFile (file);
    processBlocks (processor, 1);

    EXPECT_EQ (processor.getFilterSetLoadCount(), before + 1);
    // A successful load moves the choice from custom to previousCustom, which is how a file in use
    // is told from one still waiting.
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
    // The two loads are the first one and this return to the file; selecting type1 at this rate
    // adds none.
    EXPECT_EQ (processor.getFilterSetLoadCount(), before + 2);
    EXPECT_EQ (processor.getLatencySamples(), 37);
}

// Five ways to fail: 8 channels instead of 64, one sample over the maximum length, a false RIFF
// header, a file that does not exist, and plain text. Each must leave the load count and the
// choice as they were and keep the request pending, so that it can be tried again.
TEST (FilterBank, UnusableCustomFilesLoadNothingAndAreRetried)
{
    const test::TemporaryFolder folder { "filterbank" };
    juce::AudioBuffer<float> eight (8, 64);
    eight.clear();
    juce::AudioBuffer<float> tooLong (64, (int) V2edoviverudAudioProcessor::maximumFilterLength + 1);
    tooLong.clear();
    // A single impulse keeps the set from being silent, leaving its length as the reason for
    // refusal.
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
    const test::TemporaryFolder folder { "filterbank" };
    const auto file = test::writeWav (folder.file ("custom96.wav"), customSet(), 2.0 * test::bareRate);

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (test::bareRate, 64);
    test::setParameter (processor, id::filter, (float) custom);
    processor.setCustomFilterFile (file);
    processBlocks (processor, 1);

    EXPECT_EQ (test::getParameter (processor, id::filter), (float) previousCustom);
    // 37 samples at twice the rate last 18.5 samples here; roundToInt settles the half the same
    // way as it does for the expected value.
    EXPECT_EQ (processor.getLatencySamples(), juce::roundToInt (37 / 2.0));
}
// The worker serves requests while new ones arrive: the file chosen last is the one in use
// once it has caught up, however the requests and the loads interleave.
TEST (FilterBank, LatestCustomFileWinsWhenRequestsArriveDuringALoad)
{
    const test::TemporaryFolder folder { "filterbank" };
    // The lengths, 4096 and 300, tell the two files apart later, and the longer first one gives
    // the worker more to do when the second request arrives.
    const auto first = test::writeWav (folder.file ("first.wav"), customSet (4096), test::bareRate);
    const auto second = test::writeWav (folder.file ("second.wav"), customSet (300), test::bareRate);

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (test::bareRate, 64); // starts the worker

    for (int round = 0; round < 20; ++round)
    {
        // Set again in every round, because the round before ended on previousCustom.
        test::setParameter (processor, id::filter, (float) custom);
        processor.setCustomFilterFile (first);
        juce::Thread::sleep (round % 3); // let the worker start on the first file, or not
        processor.setCustomFilterFile (second);

        // Polls for up to 5000 * 2 ms = 10 s. Here the worker does the loading;
        // serviceFilterRequests is called only once nothing is pending.
        for (int wait = 0; wait < 5000 && processor.isFilterReloadPending(); ++wait)
            juce::Thread::sleep (2);
        ASSERT_FALSE (processor.isFilterReloadPending()) << round;

        // A new set is taken up by the first block after its load, so the current set is read only
        // after this call.
        processBlocks (processor, 1);
        ASSERT_NE (processor.getCurrentFilterSet(), nullptr);
        EXPECT_EQ (processor.getCurrentFilterSet()->length, 300) << round;
        EXPECT_EQ (test::getParameter (processor, id::filter), (float) previousCustom) << round;
    }
}
} // namespace
