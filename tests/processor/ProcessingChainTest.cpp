// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;
using namespace tessaphone::params;

// Checks the path from host channel through capsule and convolution engine to ACN output, using
// impulses whose position and height identify their origin. In routingSet the position of an
// impulse names the row and capsule, and in impulsesByChannel its height names the host channel.
// The remaining tests cover the single-capsule shortcut, tails, narrow and oversized buffers, and
// allocation in the callback. A block of 128 samples holds the 64-sample responses completely.
constexpr int blockSize = 128;

// Response (row r, capsule c) is a unit impulse at 8r + c, so every output sample names the
// one engine that produced it.
juce::AudioBuffer<float> routingSet()
{
    // With 8 rows and 8 capsules the positions run from 0 to 63, each used once, which just fills
    // the 64-sample response. Row 2, capsule 3 lands on sample 19.
    return test::makeFilterSet (64, [] (int r, int c, int i) { return i == 8 * r + c ? 1.0f : 0.0f; });
}

// Host channel j carries an impulse of height j + 1 at sample 0.
juce::AudioBuffer<float> impulsesByChannel (int channels, int length)
{
    juce::AudioBuffer<float> input (channels, length);
    input.clear();
    for (int ch = 0; ch < channels; ++ch)
        input.setSample (ch, 0, (float) (ch + 1));
    return input;
}

// Eight rows serve nine ACN channels: rows 0 to 5 map to themselves, rows 6 and 7 to channels 7
// and 8, leaving out channel 6 (R).
int acnChannelOfRow (int r) { return r < 6 ? r : r + 1; }

TEST (ProcessingChain, CapsuleFeedsEngineOfItsRowIntoItsAcnChannel)
{
    V2edoviverudAudioProcessor processor;
    test::prepareWithResponses (processor, routingSet(), test::bareRate, blockSize);

    const auto out = test::run (processor, impulsesByChannel (9, blockSize), blockSize);

    // For example, row 6 and capsule 2 must show up in output channel 7 at sample 50 with height
    // 3.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_FLOAT_EQ (out.getSample (acnChannelOfRow (r), 8 * r + c), (float) (c + 1)) << "row " << r << " capsule " << c;

    // ACN 6 is never produced by the filter matrix.
    EXPECT_EQ (out.getMagnitude (6, 0, blockSize), 0.0f);
    // The ninth input channel is not a capsule: nothing else arrives anywhere.
    float total = 0.0f;
    // The 64 expected impulses add up to 8 * 36 = 288. A stray impulse anywhere, such as the ninth
    // input's height 9, would raise the sum; absolute values keep strays from cancelling.
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < blockSize; ++i)
            total += std::abs (out.getSample (ch, i));
    EXPECT_FLOAT_EQ (total, 8.0f * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
}

TEST (ProcessingChain, SevenPointOneInputIsReadInCapsuleOrder)
{
    V2edoviverudAudioProcessor processor;
    ASSERT_TRUE (test::setLayout (processor, Set::create7point1(), Set::ambisonic (2)));
    test::prepareWithResponses (processor, routingSet(), test::bareRate, blockSize);

    // The buffer has nine channels although 7.1 has eight, because input and output share it and
    // the output bus needs nine.
    const auto out = test::run (processor, impulsesByChannel (9, blockSize), blockSize);

    // Indexed by capsule, giving the host channel it reads. Capsule 1 reads channel 2 and so shows
    // height 3; capsule 7 reads channel 3, the LFE in JUCE's order, and shows height 4.
    const int map[] = { 0, 2, 1, 4, 5, 6, 7, 3 };
    // Row 0 has its impulses at samples 0 to 7, so output channel 0 alone reveals the whole
    // mapping.
    for (int c = 0; c < 8; ++c)
        EXPECT_FLOAT_EQ (out.getSample (0, c), (float) (map[c] + 1)) << "capsule " << c;
}

TEST (ProcessingChain, SingleActiveCapsulePassesInputThrough)
{
    V2edoviverudAudioProcessor processor;
    test::prepareWithResponses (processor, routingSet(), test::bareRate, blockSize);

    juce::AudioBuffer<float> input (9, blockSize);
    input.clear();
    for (int i = 0; i < blockSize; ++i)
        input.setSample (0, i, 0.5f * std::sin (0.1f * (float) i));
    input.setSample (8, 3, 1.0f); // not a capsule; cleared, never passed

    const auto out = test::run (processor, input, blockSize);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), input.getSample (0, i));
    // This is what tells passing through from convolving: row 0's impulse at sample 0 would also
    // reproduce the input on channel 0, but row 1 would put a copy, 8 samples late, on channel 1.
    for (int ch = 1; ch < 9; ++ch)
        EXPECT_EQ (out.getMagnitude (ch, 0, blockSize), 0.0f) << ch;
}

TEST (ProcessingChain, TailsRingOutThroughSilentBlocks)
{
    V2edoviverudAudioProcessor processor;
    test::prepareWithResponses (processor, routingSet(), test::bareRate, 32);

    juce::AudioBuffer<float> input (9, 64);
    input.clear();
    for (int ch = 0; ch < 8; ++ch)
        input.setSample (ch, 0, 1.0f);

    // Two blocks of 32: the impulses are all in the first, so the second has silent input and must
    // still be convolved.
    const auto out = test::run (processor, input, 32);

    // Row 7 (ACN 8) puts its impulses at samples 56-63: all in the second, silent block.
    EXPECT_FLOAT_EQ (out.getSample (8, 56), 1.0f);
    EXPECT_FLOAT_EQ (out.getSample (8, 63), 1.0f);
}

TEST (ProcessingChain, FewerThanNineOutputsCarryFirstOrderOnly)
{
    V2edoviverudAudioProcessor processor;
    ASSERT_TRUE (test::setLayout (processor, Set::discreteChannels (8), Set::ambisonic (1)));
    test::prepareWithResponses (processor, routingSet(), test::bareRate, blockSize);

    // Input is wider than output here, so the shared buffer has eight channels and the upper four
    // still hold input impulses when the callback starts.
    const auto out = test::run (processor, impulsesByChannel (8, blockSize), blockSize);

    for (int r = 0; r < 4; ++r)
        EXPECT_FLOAT_EQ (out.getSample (r, 8 * r + 2), 3.0f) << r;
    // These channels lie outside the output bus; their input must be cleared, not left behind.
    for (int ch = 4; ch < 8; ++ch)
        EXPECT_EQ (out.getMagnitude (ch, 0, blockSize), 0.0f) << ch;
}

TEST (ProcessingChain, BlockLongerThanPreparedIsProcessedInPieces)
{
    juce::Random random (3);
    juce::AudioBuffer<float> input (9, 1000);
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);
    // Channel 8 was not filled above, and a new AudioBuffer is not zeroed.
    input.clear (8, 0, input.getNumSamples());

    V2edoviverudAudioProcessor inBlocks, atOnce;
    test::prepareWithResponses (inBlocks, routingSet(), test::bareRate, 64);
    test::prepareWithResponses (atOnce, routingSet(), test::bareRate, 64);

    const auto expected = test::run (inBlocks, input, 64);
    // One call with 1000 samples on a processor prepared for 64, equal to 15 full pieces and a
    // rest of 40. The result must match the run that was fed in blocks.
    const auto out = test::run (atOnce, input, input.getNumSamples());

    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), expected.getSample (ch, i), 1.0e-5f) << "channel " << ch << " sample " << i;
}

TEST (ProcessingChain, SteadyStateAllocatesNothing)
{
    for (const int output : { ambiX2, ambiX1, fuMa2, fuMa1, virtualMicrophone, midSide })
    {
        V2edoviverudAudioProcessor processor;
        test::setParameter (processor, id::output, (float) output);
        // R synthesis and the high-pass are switched on so that their code runs under the counter
        // as well.
        test::setParameter (processor, id::activateR, 1.0f);
        test::setParameter (processor, id::highPass, 1.0f);
        test::prepareWithResponses (processor, routingSet(), test::bareRate, 512);

        juce::AudioBuffer<float> block (9, 512);
        juce::MidiBuffer midi;
        juce::Random random (1);

        // processBlock overwrites the buffer, so fresh input is needed before each call.
        auto fill = [&] {
            for (int ch = 0; ch < 9; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);
        };

        for (int warmUp = 0; warmUp < 4; ++warmUp)
        {
            fill();
            processor.processBlock (block, midi);
        }

        for (int i = 0; i < 8; ++i)
        {
            fill();
            // Created after fill, so the count covers the callback alone.
            test::ScopedAllocationCount allocations;
            processor.processBlock (block, midi);
            EXPECT_EQ (allocations.count(), 0u) << "output " << output;
        }
    }
}
} // namespace

namespace
{
// Guards the zero counts elsewhere: a counter that saw nothing would let those tests pass without
// proving anything.
TEST (AllocationCounter, SeesTheFrameworksBufferAllocations)
{
    if (! test::ScopedAllocationCount::countsLocks())
        GTEST_SKIP() << "the C allocator cannot be watched here (sanitizer, Windows); only operator new is counted";

    test::ScopedAllocationCount allocations;
    // AudioBuffer takes its memory from the C allocator, not operator new, hence the skip above.
    juce::AudioBuffer<float> buffer (2, 1000);
    EXPECT_GT (allocations.count(), 0u);
}
} // namespace
