// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSetData.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace tessaphone::params;

// Probes for set 0 only. Tests that need decoded filter data skip, or return early, when the build
// holds none at the given rate.
bool hasEmbeddedSet (int rate) { return static_cast<bool> (tessaphone::findEmbeddedFilterSet (0, rate)); }

TEST (Lifecycle, MeterCoefficientIsAQuarterSecondPerBlock)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (48000.0, 1);
    // The coefficient is 1 - exp(-n / (0.25 x rate)). With one sample per block at 48 kHz the
    // exponent is -1 / 12000, the same as -4 / 48000.
    EXPECT_NEAR (processor.getMeterCoefficient(), 1.0 - std::exp (-4.0 / 48000.0), 1e-7);

    processor.prepareToPlay (44100.0, 512);
    // Here the exponent is -512 / 11025, which gives about 0.045. The second preparation has to
    // replace the first value, as both block size and rate enter it.
    EXPECT_NEAR (processor.getMeterCoefficient(), 1.0 - std::exp (-512.0 / (0.25 * 44100.0)), 1e-6);
}

TEST (Lifecycle, FirstPreparationAt48kLoadsThroughThePendingRequest)
{
    if (! hasEmbeddedSet (48000))
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor processor;
    // A new processor already holds a request before any preparation. A count of exactly 1 below
    // shows that the request and the new rate together cause one load, not two.
    ASSERT_TRUE (processor.isFilterReloadPending());
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getFilterSetLoadCount(), 1);
    EXPECT_FALSE (processor.isFilterReloadPending());
}

TEST (Lifecycle, NewBlockSizeAtTheSameRateDoesNotReload)
{
    if (! hasEmbeddedSet (44100))
        GTEST_SKIP() << "no embedded filter sets in this build";

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.prepareToPlay (44100.0, 1024);
    EXPECT_EQ (processor.getFilterSetLoadCount(), 1);
    EXPECT_EQ (processor.getLastSampleRate(), 44100.0);
}

TEST (Lifecycle, UnsupportedRateLoadsNothingAndRetriesEveryBlock)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (32000.0, 64);
    // With no set at 32 kHz the request has to stay open. It is what lets the later preparation at
    // 48 kHz load without any parameter change.
    EXPECT_EQ (processor.getFilterSetLoadCount(), 0);
    EXPECT_TRUE (processor.isFilterReloadPending());

    juce::AudioBuffer<float> block (9, 64);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_TRUE (processor.isFilterReloadPending());

    if (! hasEmbeddedSet (48000))
        return;

    processor.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processor.getFilterSetLoadCount(), 1);
    EXPECT_FALSE (processor.isFilterReloadPending());
}

// A session above every rate a set comes at (no set to resample) still passes the capsules
// through, as before any set is loaded, instead of going silent.
TEST (Lifecycle, SessionAboveEveryFilterRateIsNotSilent)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (705600.0, 64);

    juce::AudioBuffer<float> block (9, 64);
    juce::MidiBuffer midi;
    double level = 0.0;
    // Twenty blocks are 1280 samples, under 2 ms at this rate. The block is refilled each time
    // because processing overwrites it in place, and the level is summed from the last block only.
    for (int n = 0; n < 20; ++n)
    {
        block.clear();
        for (int ch = 0; ch < 8; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.1f, 64);
        processor.processBlock (block, midi);
    }
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        level += block.getRMSLevel (ch, 0, 64);
    EXPECT_GT (level, 0.01);
}

// The host prepares again (deactivate, change the filters, activate) before the audio thread
// has taken the set that the worker loaded: that set plays, at the same block size and another.
TEST (Lifecycle, FilterSetLoadedJustBeforeAnotherPrepareIsKept)
{
    if (! hasEmbeddedSet (48000))
        GTEST_SKIP() << "no embedded filter sets in this build";

    const auto type2 = tessaphone::decodeEmbeddedFilterSet (1, 48000);
    for (const int again : { 512, 256 })
    {
        V2edoviverudAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (9, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        // No block is processed between servicing the request and preparing again, so the new set
        // is loaded but not yet taken. A processBlock call in between would let the audio thread
        // take it and the case would no longer be tested.
        test::setParameter (processor, id::filter, 1.0f); // "Type 2"
        processor.serviceFilterRequests();
        processor.prepareToPlay (48000.0, again);

        const auto* set = processor.getCurrentFilterSet();
        ASSERT_NE (set, nullptr) << again;
        const auto& responses = set->sourceResponses;
        // The lengths must agree before the byte comparison, which reads type2's length from both
        // buffers. Equal bytes also show that the set was neither resampled nor rescaled.
        ASSERT_EQ (responses.getNumSamples(), type2.getNumSamples()) << again;
        for (int ch = 0; ch < 64; ++ch)
            ASSERT_EQ (std::memcmp (responses.getReadPointer (ch), type2.getReadPointer (ch), sizeof (float) * (size_t) type2.getNumSamples()), 0)
                << "prepared again for " << again << ", channel " << ch;
        EXPECT_EQ (processor.getLoadedFilterLength(), set->length);
    }
}

TEST (Lifecycle, ReleaseThenProcessKeepsWorking)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (32000.0, 64);
    processor.releaseResources();

    juce::AudioBuffer<float> block (9, 64);
    block.clear();
    // The impulses give the processor a signal after the release. Only finite output is required,
    // since no particular level is defined here.
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
}
} // namespace
