// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"
#include "FilterSetData.h"
#include "ProcessorFixture.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tessaphone::params;

// Runs the processor with its own filter sets and checks that the callback neither allocates nor
// locks, both in steady state and while filters change. The parameterised test feeds one signal to
// two equally configured processors, in small and in maximum-size blocks, and compares the
// results. The filter test keeps calling the callback until the background worker has served a
// change, then until the crossfade is over. In both, counters wrap just processBlock, so the
// test's own copying is not counted.
constexpr int maximumBlock = 2048;

// Gives values between -0.25 and 0.25 on all nine channels. The same seed yields the same signal,
// which keeps failures repeatable.
juce::AudioBuffer<float> noise (int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (9, length);
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    return buffer;
}

void configure (V2edoviverudAudioProcessor& processor, int output)
{
    test::setParameter (processor, id::output, (float) output);
    test::setParameter (processor, id::highPass, 1.0f);
    test::setParameter (processor, id::activateR, 1.0f);
    test::setParameter (processor, id::yaw, 20.0f);
    test::setParameter (processor, id::trim, -2.0f);
    // Parameters come first, so preparation already sees the chosen output, rotation and trim. The
    // maximum block is declared here, and no test exceeds it.
    processor.prepareToPlay (48000.0, maximumBlock);
}

struct Case
{
    int output;
    int blockSize;
};

class RealTimeSafety : public testing::TestWithParam<Case>
{
};

// After warm-up the callback neither allocates nor locks, whatever the block size, and its
// output is finite, free of subnormals and the same as one long block gives.
TEST_P (RealTimeSafety, SteadyStateIsWaitFreeAndIndependentOfBlockSize)
{
    const auto [output, blockSize] = GetParam();
    // A shorter signal keeps the one-sample blocks quick.
    const int length = blockSize < 64 ? 256 : 3 * maximumBlock;
    const auto input = noise (length, 5 + output);

    V2edoviverudAudioProcessor chunked, whole;
    configure (chunked, output);
    configure (whole, output);

    // Warm-up: the first blocks of a new instance may settle parameter smoothing and loads.
    const auto warmUp = noise (maximumBlock, 99);
    test::run (chunked, warmUp, maximumBlock);
    // Both instances get the same warm-up, so they enter the comparison with the same filter tails
    // and smoothing state.
    test::run (whole, warmUp, maximumBlock);

    juce::AudioBuffer<float> out (9, length), block (9, blockSize);
    juce::MidiBuffer midi;
    std::size_t allocations = 0, locks = 0;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = juce::jmin (blockSize, length - start);
        // Shrinks the block to the remaining length; the last argument lets the buffer reuse its
        // memory.
        block.setSize (9, n, false, false, true);
        for (int ch = 0; ch < 9; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        {
            // The inner scope ends the counting before the output is copied away.
            test::ScopedAllocationCount count;
            chunked.processBlock (block, midi);
            allocations += count.count();
            locks += count.locks();
        }

        for (int ch = 0; ch < 9; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    EXPECT_EQ (allocations, 0u);
    // Where the lock counter cannot work, a zero would mean nothing, so it is not checked.
    if (test::ScopedAllocationCount::countsLocks())
    {
        EXPECT_EQ (locks, 0u);
    }

    // The reference takes 6144 samples in three full blocks, or the short signal in one.
    const auto reference = test::run (whole, input, maximumBlock);
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const float v = out.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (v)) << ch << " " << i;
            // Subnormal values can slow floating-point work sharply, for instance as a filter tail
            // decays.
            ASSERT_FALSE (std::fpclassify (v) == FP_SUBNORMAL) << ch << " " << i;
            ASSERT_NEAR (v, reference.getSample (ch, i), 2e-5f) << "channel " << ch << " sample " << i;
        }
}

// Filter changes while audio runs: the background worker reads and transforms the new set, the
// audio thread only takes it up and crossfades. Neither a built-in switch nor a custom file
// costs the callback an allocation or a lock (the time it takes is measured by the benchmarks).
TEST (RealTimeSafetyOfFilterChanges, SwitchWhileAudioRunsIsWaitFreeAndQuick)
{
    if (! tessaphone::findEmbeddedFilterSet (0, 48000))
        GTEST_SKIP() << "no embedded filter sets in this build";

    const test::TemporaryFolder scratch { "rtswitch" };
    const auto& folder = scratch.get();
    // Written at 44100 Hz while the processor runs at 48000, so the file's rate later identifies
    // it. Its impulses lie at samples 20 to 34 of 700.
    const auto custom = test::writeWav (folder.getChildFile ("custom.wav"),
                                        test::makeFilterSet (700, [] (int r, int c, int i) { return i == 20 + r + c ? 0.5f : 0.0f; }),
                                        44100.0);

    V2edoviverudAudioProcessor processor;
    configure (processor, ambiX2);
    const int block = 256;
    const auto input = noise (block, 3);
    juce::AudioBuffer<float> buffer (9, block);
    juce::MidiBuffer midi;

    auto processOne = [&] (std::size_t& allocations, std::size_t& locks) {
        // The input is restored before the counter starts, since the callback overwrites the
        // buffer.
        for (int ch = 0; ch < 9; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, block);
        test::ScopedAllocationCount count;
        processor.processBlock (buffer, midi);
        allocations += count.count();
        locks += count.locks();
    };

    std::size_t allocations = 0, locks = 0;
    for (int i = 0; i < 8; ++i)
        processOne (allocations, locks);
    // Drops whatever the eight warm-up blocks counted.
    allocations = locks = 0;

    const std::function<void()> changes[] = {
        [&] { test::setParameter (processor, id::filter, (float) type2LN); },
        [&] {
            test::setParameter (processor, id::filter, (float) tessaphone::params::custom);
            processor.setCustomFilterFile (custom);
        },
    };

    for (const auto& change : changes)
    {
        // Read before the change is made; a quick worker could otherwise finish first and the loop
        // would wait in vain.
        const int before = processor.getFilterSetLoadCount();
        // Runs outside the counter: requesting a change may allocate, the callback may not.
        change();

        // Real time: one block every 5.3 ms, until the worker has served the change.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Blocks keep running while the worker loads, and their counts are added up. The
        // five-second limit turns a stuck worker into a failed expectation instead of a hang.
        while (processor.getFilterSetLoadCount() == before && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
        {
            processOne (allocations, locks);
            juce::Thread::sleep (5);
        }
        EXPECT_GT (processor.getFilterSetLoadCount(), before);

        // Twenty blocks of 256 are 5120 samples, about 107 ms, within which the new set must be
        // taken up and the crossfade finished.
        for (int i = 0; i < 20; ++i)
            processOne (allocations, locks);
        EXPECT_FALSE (processor.getConvolver().isCrossfading());
    }

    // The test selected custom, but once the file is loaded the parameter is expected to stand at
    // previousCustom.
    EXPECT_EQ (test::getParameter (processor, id::filter), (float) tessaphone::params::previousCustom);
    // The rate of the WAV file proves that the custom set is in use, not the built-in one chosen
    // before it.
    EXPECT_EQ (processor.getCurrentFilterSet()->sourceRate, 44100.0);
    EXPECT_EQ (allocations, 0u);
    if (test::ScopedAllocationCount::countsLocks())
    {
        EXPECT_EQ (locks, 0u);
    }
}

std::vector<Case> cases()
{
    std::vector<Case> list;
    // Six outputs by five block sizes make 30 cases, from a single sample to the prepared maximum,
    // with 250 and 735 as sizes that are not powers of two.
    for (int output : { ambiX2, ambiX1, fuMa2, fuMa1, virtualMicrophone, midSide })
        for (int blockSize : { 1, 250, 512, 735, 2048 })
            list.push_back ({ output, blockSize });
    return list;
}

INSTANTIATE_TEST_SUITE_P (OutputsAndBlockSizes,
                          RealTimeSafety,
                          testing::ValuesIn (cases()),
                          [] (const testing::TestParamInfo<Case>& info) {
                              // GoogleTest needs unique names of letters, digits and underscores;
                              // the output number and block size together provide that.
                              return "output" + std::to_string (info.param.output) + "_block" + std::to_string (info.param.blockSize);
                          });
} // namespace
