// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelMeters.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using tessaphone::LevelMeters;
using namespace tessaphone::params;

// Entry k names the buffer channel that capsule k is read from; here each capsule has its own
// channel.
const std::array<int, 8> inOrder { 0, 1, 2, 3, 4, 5, 6, 7 };

juce::AudioBuffer<float> constantBlock (int channels, int n, float value)
{
    juce::AudioBuffer<float> block (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, n);
    return block;
}

TEST (LevelMeters, RmsAndPeakRiseAndFallWithAQuarterSecondTimeConstant)
{
    constexpr double rate = 48000.0;
    constexpr int n = 64;
    // The meters are smoothed once per block, so the coefficient depends on the block length: 64
    // samples against 12000 in a quarter second give about 0.00532.
    const double alpha = 1.0 - std::exp (-n / (0.25 * rate));

    LevelMeters meters;
    meters.prepare (rate, n);
    meters.reset (rate);
    EXPECT_NEAR (meters.getMeterCoefficient(), alpha, 1e-7);

    // A square wave of +-0.5: RMS 0.5, peak 0.5.
    auto square = constantBlock (9, n, 0.5f);
    // Flipping the odd samples leaves every magnitude at 0.5, so RMS and peak have the same target
    // and differ only in how they approach it.
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 1; i < n; i += 2)
            square.setSample (ch, i, -0.5f);
    const auto silence = constantBlock (9, n, 0.0f);

    for (int k = 1; k <= 200; ++k)
    {
        meters.meterInputs (square, inOrder, 8, n);
        meters.meterOutputs (square, 9, n);
        // Closed form of k smoothing steps from zero. It holds only if the RMS itself is smoothed;
        // smoothing the mean square would rise along a square root instead. After 200 blocks the
        // value is about 0.328.
        const double rms = 0.5 * (1.0 - std::pow (1.0 - alpha, k));
        EXPECT_NEAR (meters.inputRms[3].load(), rms, 1e-5) << k;
        EXPECT_NEAR (meters.outputRms[8].load(), rms, 1e-5) << k;
        // The peak rises at once.
        EXPECT_FLOAT_EQ (meters.inputPeak[3].load(), 0.5f) << k;
        EXPECT_FLOAT_EQ (meters.outputPeak[8].load(), 0.5f) << k;
    }

    // The RMS has not reached 0.5 yet, so its fall is measured from where it stands, while the
    // peak falls from the full 0.5. Both shrink by the factor 1 - alpha per block.
    const double rmsBefore = meters.inputRms[0].load();
    for (int k = 1; k <= 100; ++k)
    {
        meters.meterInputs (silence, inOrder, 8, n);
        meters.meterOutputs (silence, 9, n);
        EXPECT_NEAR (meters.inputPeak[0].load(), 0.5 * std::pow (1.0 - alpha, k), 1e-5) << k;
        EXPECT_NEAR (meters.outputPeak[0].load(), 0.5 * std::pow (1.0 - alpha, k), 1e-5) << k;
        EXPECT_NEAR (meters.inputRms[0].load(), rmsBefore * std::pow (1.0 - alpha, k), 1e-5) << k;
    }
}

TEST (LevelMeters, NonFiniteBlocksShowFullScaleWithTheClipLightAndRecover)
{
    constexpr double rate = 48000.0;
    constexpr int n = 64;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    for (const float bad : { inf, -inf, nan })
    {
        // Adds the bad value to any failure message, as the checks below are the same for all
        // three.
        SCOPED_TRACE (bad);
        LevelMeters meters;
        meters.prepare (rate, n);
        meters.reset (rate);

        // One bad sample in an otherwise quiet block, on capsule 2 and on output 4.
        auto block = constantBlock (9, n, 0.25f);
        block.setSample (2, 10, bad);
        block.setSample (4, 10, bad);
        meters.meterInputs (block, inOrder, 8, n);
        meters.meterOutputs (block, 9, n);

        // The published peak is exactly 1, so a display never receives an infinity or NaN.
        for (auto* published : { &meters.inputPeak[2], &meters.outputPeak[4] })
            EXPECT_EQ (published->load(), 1.0f);
        // Each smoothed value builds on the last, so one infinity or NaN taken into the RMS would
        // stay there for good.
        for (auto* published : { &meters.inputRms[2], &meters.outputRms[4] })
            EXPECT_TRUE (std::isfinite (published->load()) && published->load() > 0.0f);
        // NaN compares false with everything, so a plain "at least 1" test would miss it; it has
        // to count as a clip all the same.
        EXPECT_GT (meters.inputClipHold[2].load(), 0);
        EXPECT_GT (meters.outputClipHold[4].load(), 0);

        // Finite audio again: the levels fall back towards it.
        const auto quiet = constantBlock (9, n, 0.25f);
        // 2000 blocks are 128000 samples, or 10.7 time constants. What is left of the distance
        // from 1 to 0.25 is about 2e-5, well inside the tolerance.
        for (int k = 0; k < 2000; ++k)
        {
            meters.meterInputs (quiet, inOrder, 8, n);
            meters.meterOutputs (quiet, 9, n);
        }
        EXPECT_NEAR (meters.inputPeak[2].load(), 0.25f, 1e-3f);
        EXPECT_NEAR (meters.inputRms[2].load(), 0.25f, 1e-3f);
        EXPECT_NEAR (meters.outputPeak[4].load(), 0.25f, 1e-3f);
        EXPECT_NEAR (meters.outputRms[4].load(), 0.25f, 1e-3f);
    }
}

TEST (LevelMeters, ClipHoldCountsFiveSecondsOfSamplesAfterTheLastClip)
{
    constexpr double rate = 48000.0;
    constexpr int n = 64;

    LevelMeters meters;
    meters.prepare (rate, n);
    meters.reset (rate);
    EXPECT_EQ (meters.getClipHoldLimit(), 240000);

    auto clip = constantBlock (9, n, 0.0f);
    // One sample exactly at full scale and one negative beyond it: reaching 1 is enough, and the
    // magnitude decides.
    clip.setSample (2, 17, 1.0f);
    clip.setSample (5, 40, -1.25f);
    const auto silence = constantBlock (9, n, 0.0f);

    meters.meterInputs (clip, inOrder, 8, n);
    meters.meterOutputs (clip, 9, n);
    // The hold counts whole blocks: the clip sits at sample 17, yet the block adds all 64. Zero
    // stands for no clip.
    EXPECT_EQ (meters.inputClipHold[2].load(), n);
    EXPECT_EQ (meters.outputClipHold[5].load(), n);
    EXPECT_EQ (meters.inputClipHold[1].load(), 0);

    // The clip block and 3749 silent ones make 3750 * 64 = 240000 samples, exactly the limit, at
    // which the hold still shows.
    for (int k = 1; k <= 3749; ++k)
    {
        meters.meterInputs (silence, inOrder, 8, n);
        meters.meterOutputs (silence, 9, n);
        ASSERT_EQ (meters.inputClipHold[2].load(), n * (k + 1)) << "block " << k;
        ASSERT_EQ (meters.outputClipHold[5].load(), n * (k + 1)) << "block " << k;
    }
    EXPECT_EQ (meters.inputClipHold[2].load(), 240000);

    // One more block would pass the limit, so the hold drops to 0.
    meters.meterInputs (silence, inOrder, 8, n);
    meters.meterOutputs (silence, 9, n);
    EXPECT_EQ (meters.inputClipHold[2].load(), 0);
    EXPECT_EQ (meters.outputClipHold[5].load(), 0);

    // Once expired, the count stays at 0 and does not start again without a new clip.
    meters.meterInputs (silence, inOrder, 8, n);
    EXPECT_EQ (meters.inputClipHold[2].load(), 0);
}

TEST (LevelMeters, ClipDuringTheHoldRestartsIt)
{
    constexpr int n = 32;
    LevelMeters meters;
    meters.prepare (44100.0, n);
    meters.reset (44100.0);

    auto clip = constantBlock (8, n, 0.0f);
    clip.setSample (0, 3, 1.0f);
    const auto silence = constantBlock (8, n, 0.0f);

    meters.meterInputs (clip, inOrder, 8, n);
    for (int k = 0; k < 10; ++k)
        meters.meterInputs (silence, inOrder, 8, n);
    // The clip block and ten silent ones: 11 * 32 = 352 samples.
    EXPECT_EQ (meters.inputClipHold[0].load(), 11 * n);

    // A new clip sets the count back to one block, 32, instead of adding to the 352.
    meters.meterInputs (clip, inOrder, 8, n);
    EXPECT_EQ (meters.inputClipHold[0].load(), n);

    // Just below full scale does not clip.
    auto loud = constantBlock (8, n, 0.99999994f);
    // The reset removes the hold of the clip above, which would otherwise still be counting.
    // 0.99999994 is the largest float below 1.
    meters.reset (44100.0);
    meters.meterInputs (loud, inOrder, 8, n);
    EXPECT_EQ (meters.inputClipHold[0].load(), 0);
}

TEST (LevelMeters, InputsFollowTheCapsuleMapAndCountCapsulesAboveSilence)
{
    constexpr int n = 16;
    LevelMeters meters;
    meters.prepare (48000.0, n);
    meters.reset (48000.0);

    // Channel k carries peak (k + 1) / 16; channel 2 sits exactly at 2^-23, channel 6 just above.
    auto block = constantBlock (8, n, 0.0f);
    for (int ch = 0; ch < 8; ++ch)
        block.setSample (ch, 5, (float) (ch + 1) / 16.0f);
    block.setSample (2, 5, LevelMeters::silenceThreshold);
    block.setSample (6, 5, 1.2e-7f);
    block.setSample (7, 5, 0.0f);

    // The index is the capsule and the value its channel. Channels 3 to 7 form a cycle, so reading
    // the map the wrong way round gives other results: capsule 7 would then show channel 6 instead
    // of channel 3.
    const std::array<int, 8> map { 0, 2, 1, 4, 5, 6, 7, 3 };
    // The count takes peaks strictly above the threshold, so channel 2, exactly on it, is left out
    // although its peak is still published for capsule 1.
    EXPECT_EQ (meters.meterInputs (block, map, 8, n), 6); // all but channels 2 and 7
    EXPECT_FLOAT_EQ (meters.inputPeak[1].load(), LevelMeters::silenceThreshold);
    EXPECT_FLOAT_EQ (meters.inputPeak[2].load(), 2.0f / 16.0f);
    EXPECT_FLOAT_EQ (meters.inputPeak[7].load(), 4.0f / 16.0f);
}

TEST (LevelMeters, UnmeteredChannelsShowNoPeakAndKeepTheirRms)
{
    constexpr int n = 16;
    LevelMeters meters;
    meters.prepare (48000.0, n);
    meters.reset (48000.0);

    const auto loud = constantBlock (9, n, 0.5f);
    meters.meterInputs (loud, inOrder, 8, n);
    meters.meterOutputs (loud, 9, n);
    const float inputRms = meters.inputRms[6].load();
    const float outputRms = meters.outputRms[4].load();
    // Without a level above zero, the comparison of the kept RMS further down would prove nothing.
    ASSERT_GT (inputRms, 0.0f);

    // Six capsules and two outputs are now metered; the rest of the buffer is still loud, so a
    // meter that read beyond these counts would show 0.5.
    meters.meterInputs (loud, inOrder, 6, n);
    meters.meterOutputs (loud, 2, n);
    // The peaks of unmetered channels drop to zero at once rather than decaying.
    EXPECT_EQ (meters.inputPeak[6].load(), 0.0f);
    EXPECT_EQ (meters.inputPeak[7].load(), 0.0f);
    EXPECT_EQ (meters.outputPeak[2].load(), 0.0f);
    EXPECT_EQ (meters.outputPeak[8].load(), 0.0f);
    // Exact equality: the RMS is left alone, neither updated nor decayed.
    EXPECT_EQ (meters.inputRms[6].load(), inputRms);
    EXPECT_EQ (meters.outputRms[4].load(), outputRms);
    EXPECT_FLOAT_EQ (meters.outputPeak[1].load(), 0.5f);
}

//==============================================================================
TEST (LevelMeters, ProcessorMetersTrimmedCapsulesAndHoldsClipsForFiveSeconds)
{
    constexpr int n = 64;
    constexpr double rate = test::bareRate; // a five-second hold of 160000 samples

    V2edoviverudAudioProcessor processor;
    test::setParameter (processor, id::trim, 6.0f);
    processor.prepareToPlay (rate, n);
    // A reference to the live meters, so the checks below see the values of the latest block
    // without fetching them again.
    const auto& meters = processor.getLevelMeters();

    juce::AudioBuffer<float> block (9, n);
    juce::MidiBuffer midi;
    block.clear();
    processor.processBlock (block, midi); // the trim ramps up to 6 dB

    // A single sample on capsule 3 (alone: passed through), trimmed above full scale.
    block.clear();
    block.setSample (2, 10, 0.6f);
    processor.processBlock (block, midi);

    EXPECT_EQ (meters.inputClipHold[2].load(), n);
    // 0.6 alone is below full scale; only after the 6 dB trim does it reach 1.197 and clip, so the
    // inputs are metered behind the trim.
    EXPECT_NEAR (meters.inputPeak[2].load(), 0.6 * 1.9952623, 1e-5);
    EXPECT_EQ (meters.outputClipHold[2].load(), n);
    for (int c = 0; c < 8; ++c)
    {
        if (c != 2)
        {
            EXPECT_EQ (meters.inputPeak[(size_t) c].load(), 0.0f) << c;
        }
    }

    // With the clip block these make 2500 * 64 = 160000 samples, the whole hold; the block after
    // the loop ends it.
    for (int k = 1; k <= 2499; ++k)
    {
        // processBlock writes its output into the same buffer, so the input is cleared anew each
        // time.
        block.clear();
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (meters.inputClipHold[2].load(), 160000);

    block.clear();
    processor.processBlock (block, midi);
    EXPECT_EQ (meters.inputClipHold[2].load(), 0);
    EXPECT_EQ (meters.outputClipHold[2].load(), 0);

    // reset clears every meter.
    processor.reset();
    // In five seconds a quarter-second decay comes down to about e^-20 of its start, which is tiny
    // but not zero; the exact zeros asked for here are the work of the reset.
    EXPECT_EQ (meters.inputRms[2].load(), 0.0f);
    EXPECT_EQ (meters.inputPeak[2].load(), 0.0f);
}
} // namespace
