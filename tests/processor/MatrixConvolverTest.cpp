// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatrixConvolver.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using tessaphone::MatrixConvolver;

constexpr double rate = 48000.0;

// inputs x rows random responses (channel rows x input + row; 8 x 8 by default), decaying so
// that the sums stay near full scale.
juce::AudioBuffer<float> randomResponses (int length, unsigned seed, int inputs = 8, int rows = 8)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> set (inputs * rows, length);
    for (int ch = 0; ch < inputs * rows; ++ch)
        for (int i = 0; i < length; ++i)
            set.setSample (ch, i, uniform (random) * 0.3f * std::exp (-3.0f * (float) i / (float) length));
    return set;
}

juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> signal (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            signal.setSample (ch, i, uniform (random));
    return signal;
}

// Row r = sum over inputs c of input c convolved with response (r, c), in double precision,
// straight from the definition.
std::vector<std::vector<double>> directConvolution (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& set,
                                                    int numRows = 8)
{
    const int n = input.getNumSamples();
    const int length = set.getNumSamples();
    const int numInputs = set.getNumChannels() / numRows;
    std::vector<std::vector<double>> rows ((size_t) numRows, std::vector<double> ((size_t) n, 0.0));
    for (int r = 0; r < numRows; ++r)
        for (int c = 0; c < numInputs; ++c)
        {
            const float* h = set.getReadPointer (numRows * c + r);
            const float* x = input.getReadPointer (c);
            for (int t = 0; t < n; ++t)
            {
                double sum = 0.0;
                for (int k = 0; k <= juce::jmin (t, length - 1); ++k)
                    sum += (double) h[k] * (double) x[t - k];
                rows[(size_t) r][(size_t) t] += sum;
            }
        }
    return rows;
}

// Runs the engine over the input in calls whose sizes come from `nextSize`.
juce::AudioBuffer<float> run (MatrixConvolver& engine, const juce::AudioBuffer<float>& input, const std::function<int()>& nextSize)
{
    const int n = input.getNumSamples();
    juce::AudioBuffer<float> output (engine.getNumRows(), n);
    for (int start = 0; start < n;)
    {
        const int m = juce::jmin (nextSize(), n - start);
        const float* in[MatrixConvolver::maximumChannels];
        float* out[MatrixConvolver::maximumChannels];
        for (int c = 0; c < engine.getNumInputs(); ++c)
            in[c] = input.getReadPointer (c, start);
        for (int r = 0; r < engine.getNumRows(); ++r)
            out[r] = output.getWritePointer (r, start);
        engine.process (in, engine.getNumInputs(), out, m);
        start += m;
    }
    return output;
}

double largestError (const juce::AudioBuffer<float>& output, const std::vector<std::vector<double>>& reference, int from = 0)
{
    double worst = 0.0;
    for (int r = 0; r < output.getNumChannels(); ++r)
        for (int t = from; t < output.getNumSamples(); ++t)
            worst = std::max (worst, std::abs ((double) output.getSample (r, t) - reference[(size_t) r][(size_t) t]));
    return worst;
}

double peakOf (const std::vector<std::vector<double>>& reference)
{
    double peak = 0.0;
    for (const auto& row : reference)
        for (double v : row)
            peak = std::max (peak, std::abs (v));
    return peak;
}

struct CallPattern
{
    const char* name;
    int preparedBlock;
    std::vector<int> sizes; // repeated in turn
};

TEST (MatrixConvolver, EqualsDirectConvolutionAtEveryBlockSize)
{
    const int length = 1500; // several partitions at every prepared size below
    const auto set = randomResponses (length, 1);
    const auto input = noise (8, 6000, 2);
    const auto reference = directConvolution (input, set);
    const double fullScale = peakOf (reference);

    const CallPattern patterns[] = {
        { "1", 1, { 1 } },
        { "37", 37, { 37 } },
        { "64", 64, { 64 } },
        { "250", 250, { 250 } },
        { "512", 512, { 512 } },
        { "735", 735, { 735 } },
        { "2048", 2048, { 2048 } },
        { "512 split into 16", 512, { 16 } },
        { "512 split into 1", 512, { 1 } },
        { "varying within 512", 512, { 512, 100, 412, 3, 509, 512, 512, 77, 1, 300 } },
        { "8192 called with 64", 8192, { 64 } },
        // Partitions just above a power of two, called with less than a partition.
        { "72 called with 20", 72, { 20, 52 } },
        { "132 called with 50", 132, { 50 } },
        { "520 called with 100", 520, { 100, 7 } },
        { "longer than prepared", 256, { 1000, 256, 37 } },
    };

    for (const auto& pattern : patterns)
    {
        MatrixConvolver engine;
        engine.prepare (rate, pattern.preparedBlock);
        engine.install (engine.makeFilterSet (set, rate, 0.0));

        size_t next = 0;
        const auto output = run (engine, input, [&] { return pattern.sizes[next++ % pattern.sizes.size()]; });
        EXPECT_LT (largestError (output, reference) / fullScale, 1.0e-5) << pattern.name;
    }
}

// Every prepared size has its own partition and ladder of smaller partitions (and their
// padded strides); calls shorter than a partition run the whole ladder. One input and one row,
// and a response of a few taps placed at the edges of every ladder level and of the first
// partitions, keep the direct reference cheap over all 4096 sizes.
TEST (MatrixConvolver, EqualsDirectConvolutionAtEveryPreparedSizeWithShortCalls)
{
    for (int prepared = 1; prepared <= MatrixConvolver::maximumPartition; ++prepared)
    {
        const int p = juce::jlimit (MatrixConvolver::minimumPartition, MatrixConvolver::maximumPartition, prepared);

        std::vector<std::pair<int, float>> taps { { 0, 0.5f }, { MatrixConvolver::directTaps - 1, -0.25f } };
        for (int s = MatrixConvolver::directTaps; s < p; s *= 2)
            taps.insert (taps.end(), { { s, 0.125f }, { juce::jmin (2 * s, p) - 1, -0.0625f } });
        taps.insert (taps.end(), { { p - 1, 0.2f }, { p, -0.3f }, { p + 5, 0.1f } });

        const int length = p + 6;
        juce::AudioBuffer<float> set (1, length);
        set.clear();
        for (const auto& [position, gain] : taps)
            set.setSample (0, position, set.getSample (0, position) + gain);

        const int n = p + p / 2 + 40;
        const auto input = noise (1, n, (unsigned) prepared);

        MatrixConvolver engine (1, 1);
        engine.prepare (rate, prepared);
        engine.install (engine.makeFilterSet (set, rate, 0.0));
        ASSERT_NE (engine.getCurrentSet(), nullptr) << prepared;

        const int sizes[] = { juce::jmax (1, p / 3), 7, 1, juce::jmax (1, p - 9) };
        size_t next = 0;
        const auto output = run (engine, input, [&] { return sizes[next++ % std::size (sizes)]; });

        const float* x = input.getReadPointer (0);
        double worst = 0.0;
        for (int t = 0; t < n; ++t)
        {
            double expected = 0.0;
            for (const auto& [position, gain] : taps)
                if (position <= t)
                    expected += (double) gain * (double) x[t - position];
            worst = std::max (worst, std::abs ((double) output.getSample (0, t) - expected));
        }
        ASSERT_LT (worst, 1.0e-5) << "prepared for " << prepared;
    }
}

// A set posted and not yet taken when the host prepares again (deactivate, change, activate)
// is the one that plays afterwards, at the same layout and at another.
TEST (MatrixConvolver, PostedSetSurvivesAnotherPrepare)
{
    const auto first = randomResponses (300, 21);
    const auto second = randomResponses (500, 22);
    const auto input = noise (8, 4096, 23);
    const auto reference = directConvolution (input, second);

    for (const int again : { 256, 512 })
    {
        MatrixConvolver engine;
        engine.prepare (rate, 256);
        engine.install (engine.makeFilterSet (first, rate, 0.0));
        run (engine, noise (8, 1000, 24), [] { return 256; });
        engine.post (engine.makeFilterSet (second, rate, 0.0));

        if (auto previous = engine.prepare (rate, again))
            engine.install (engine.rebuild (*previous));

        ASSERT_NE (engine.getCurrentSet(), nullptr) << again;
        EXPECT_EQ (engine.getCurrentSet()->length, 500) << again;
        EXPECT_FALSE (engine.isCrossfading());
        const auto output = run (engine, input, [again] { return again; });
        EXPECT_LT (largestError (output, reference) / peakOf (reference), 1.0e-5) << again;
    }
}

TEST (MatrixConvolver, OtherMatrixSizesEqualDirectConvolution)
{
    struct Shape
    {
        int inputs, rows;
    };
    const Shape shapes[] = { { 9, 2 }, { 4, 2 }, { 1, 1 }, { 3, 5 }, { 16, 3 } };
    const CallPattern patterns[] = {
        { "512", 512, { 512 } },
        { "varying within 256", 256, { 256, 100, 3, 153, 1, 256 } },
    };

    for (const auto& shape : shapes)
    {
        const auto set = randomResponses (600, 11, shape.inputs, shape.rows);
        const auto input = noise (shape.inputs, 2000, 12);
        const auto reference = directConvolution (input, set, shape.rows);
        const double fullScale = peakOf (reference);

        for (const auto& pattern : patterns)
        {
            MatrixConvolver engine (shape.inputs, shape.rows);
            engine.prepare (rate, pattern.preparedBlock);
            engine.install (engine.makeFilterSet (set, rate, 0.0));
            ASSERT_NE (engine.getCurrentSet(), nullptr) << shape.inputs << " x " << shape.rows;

            size_t next = 0;
            const auto output = run (engine, input, [&] { return pattern.sizes[next++ % pattern.sizes.size()]; });
            EXPECT_LT (largestError (output, reference) / fullScale, 1.0e-5)
                << shape.inputs << " inputs x " << shape.rows << " rows, " << pattern.name;
        }
    }
}

TEST (MatrixConvolver, RefusesResponsesOfAnotherMatrixSize)
{
    MatrixConvolver engine (9, 2);
    engine.prepare (rate, 256);
    EXPECT_EQ (engine.makeFilterSet (randomResponses (100, 13), rate, 0.0), nullptr);
    EXPECT_NE (engine.makeFilterSet (randomResponses (100, 13, 9, 2), rate, 0.0), nullptr);
}

TEST (MatrixConvolver, MissingInputsAreSilentAndTheirRowsEmpty)
{
    const auto set = randomResponses (300, 3);
    auto input = noise (8, 2048, 4);
    MatrixConvolver engine;
    engine.prepare (rate, 128);
    engine.install (engine.makeFilterSet (set, rate, 0.0));

    juce::AudioBuffer<float> output (8, 128);
    for (int start = 0; start < input.getNumSamples(); start += 128)
    {
        const float* in[8];
        float* out[8];
        for (int c = 0; c < 8; ++c)
        {
            in[c] = input.getReadPointer (c, start);
            out[c] = output.getWritePointer (c);
        }
        engine.process (in, 5, out, 128);
    }

    for (int c = 5; c < 8; ++c)
        input.clear (c, 0, input.getNumSamples());
    const auto reference = directConvolution (input, set);
    const int last = input.getNumSamples() - 128;
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 128; ++i)
        {
            const double expected = r < 5 ? reference[(size_t) r][(size_t) (last + i)] : 0.0;
            ASSERT_NEAR (output.getSample (r, i), expected, 1.0e-4) << "row " << r;
        }
}

TEST (MatrixConvolver, PostedSetTakesOverWithinTheCrossfadeAndThenMatchesExactly)
{
    const int block = 256;
    const auto first = randomResponses (700, 5);
    const auto second = randomResponses (1100, 6);
    const auto input = noise (8, 16384, 7);
    const auto referenceFirst = directConvolution (input, first);
    const auto referenceSecond = directConvolution (input, second);

    for (const int callSize : { block, 16 })
    {
        MatrixConvolver engine;
        engine.prepare (rate, block);
        engine.install (engine.makeFilterSet (first, rate, 0.0));

        const int switchAt = 2048; // a partition boundary
        juce::AudioBuffer<float> output (8, input.getNumSamples());
        int done = 0;
        auto runUntil = [&] (int end) {
            juce::AudioBuffer<float> part (8, end - done);
            for (int c = 0; c < 8; ++c)
                part.copyFrom (c, 0, input, c, done, end - done);
            const auto processed = run (engine, part, [&] { return callSize; });
            for (int c = 0; c < 8; ++c)
                output.copyFrom (c, done, processed, c, 0, end - done);
            done = end;
        };

        runUntil (switchAt);
        engine.post (engine.makeFilterSet (second, rate, 0.0));
        runUntil (input.getNumSamples());

        const int fadeEnd = switchAt + juce::roundToInt (MatrixConvolver::crossfadeSeconds * rate);
        juce::AudioBuffer<float> before (8, switchAt);
        for (int c = 0; c < 8; ++c)
            before.copyFrom (c, 0, output, c, 0, switchAt);
        EXPECT_LT (largestError (before, referenceFirst), 1.0e-4) << callSize;
        EXPECT_LT (largestError (output, referenceSecond, fadeEnd), 1.0e-4) << callSize;

        // Halfway through the fade the output lies between the two.
        const int mid = (switchAt + fadeEnd) / 2;
        const double a = referenceFirst[0][(size_t) mid], b = referenceSecond[0][(size_t) mid];
        EXPECT_NEAR (output.getSample (0, mid), 0.5 * (a + b), 0.01 * (std::abs (a) + std::abs (b)) + 1.0e-3) << callSize;

        EXPECT_FALSE (engine.isCrossfading());
        engine.collectRetired();
    }
}

// One set, made once, runs in every engine prepared alike (as instances of a project share it)
// and in none prepared otherwise. A set far longer than the one before it, posted while audio
// runs, brings the larger store of past spectra it needs and is exact once its length has passed.
TEST (MatrixConvolver, SetIsSharedByEnginesOfOneLayoutAndGrowsTheStoreItNeeds)
{
    const int block = 128;
    const auto shortSet = randomResponses (100, 21);
    const auto longSet = randomResponses (1500, 22); // 12 partitions where the short one needs 1
    const auto input = noise (8, 7000, 23);

    MatrixConvolver first, second, otherBlock;
    first.prepare (rate, block);
    second.prepare (rate, block);
    otherBlock.prepare (rate, 2 * block);
    EXPECT_EQ (first.getLayoutId(), second.getLayoutId());
    EXPECT_NE (first.getLayoutId(), otherBlock.getLayoutId());

    const std::shared_ptr<const tessaphone::MatrixFilterSet> shared = first.makeFilterSet (shortSet, rate, 0.0);
    first.install (shared);
    second.install (shared);
    otherBlock.install (shared);
    EXPECT_EQ (first.getCurrentSet(), shared.get());
    EXPECT_EQ (second.getCurrentSet(), shared.get());
    EXPECT_EQ (otherBlock.getCurrentSet(), nullptr);

    const int switchAt = 1024;
    juce::AudioBuffer<float> head (8, switchAt), tail (8, input.getNumSamples() - switchAt);
    for (int c = 0; c < 8; ++c)
    {
        head.copyFrom (c, 0, input, c, 0, switchAt);
        tail.copyFrom (c, 0, input, c, switchAt, tail.getNumSamples());
    }

    const auto fixedSize = [] { return block; };
    const auto referenceShort = directConvolution (head, shortSet);
    EXPECT_LT (largestError (run (first, head, fixedSize), referenceShort), 1.0e-4);
    EXPECT_LT (largestError (run (second, head, fixedSize), referenceShort), 1.0e-4);

    first.post (first.makeFilterSet (longSet, rate, 0.0));
    const auto after = run (first, tail, fixedSize);
    EXPECT_EQ (second.getCurrentSet(), shared.get());

    // Exact once the long set's length has passed since the switch.
    const auto referenceLong = directConvolution (input, longSet);
    const int exactFrom = 1500 + juce::roundToInt (MatrixConvolver::crossfadeSeconds * rate);
    double worst = 0.0;
    for (int r = 0; r < 8; ++r)
        for (int t = exactFrom; t < after.getNumSamples(); ++t)
            worst = std::max (worst, std::abs ((double) after.getSample (r, t) - referenceLong[(size_t) r][(size_t) (switchAt + t)]));
    EXPECT_LT (worst, 1.0e-4);
    first.collectRetired();
}

TEST (MatrixConvolver, ResponsesAtAnotherRateAreResampledWithTheirGainKept)
{
    // A constant response of 50 taps at half the rate passes DC with gain 50 x 0.1 there; at
    // twice the rate it spans about 100 taps of half the value, so the DC gain stays.
    juce::AudioBuffer<float> set (64, 50);
    set.clear();
    for (int i = 0; i < 50; ++i)
        set.setSample (0, i, 0.1f);

    MatrixConvolver engine;
    engine.prepare (rate, 64);
    auto built = engine.makeFilterSet (set, rate / 2.0, 10.0);
    ASSERT_NE (built, nullptr);
    EXPECT_NEAR (built->length, 100, 1);
    engine.install (std::move (built));

    juce::AudioBuffer<float> ones (8, 1024);
    ones.clear();
    for (int i = 0; i < 1024; ++i)
        ones.setSample (0, i, 1.0f);
    const auto output = run (engine, ones, [] { return 64; });
    EXPECT_NEAR (output.getSample (0, 1000), 5.0f, 0.1f);
}

TEST (MatrixConvolver, RefusesResponsesItCannotRun)
{
    MatrixConvolver engine;
    engine.prepare (rate, 512);
    juce::AudioBuffer<float> tooLong (64, MatrixConvolver::maximumResponseLength + 1);
    tooLong.clear();
    EXPECT_EQ (engine.makeFilterSet (tooLong, rate, 0.0), nullptr);
    EXPECT_EQ (engine.makeFilterSet (juce::AudioBuffer<float> (8, 100), rate, 0.0), nullptr);

    // Too long once resampled (65,536 taps at 8 kHz are 393,216 at 48 kHz), or at a rate that
    // no filter file or SOFA set has (a damaged header).
    juce::AudioBuffer<float> set (64, 65536);
    set.clear();
    EXPECT_EQ (engine.makeFilterSet (set, 8000.0, 0.0), nullptr);
    set.setSize (64, 100);
    set.clear();
    for (const double badRate : { 188.0, 7999.0, 384001.0, std::numeric_limits<double>::quiet_NaN(), -48000.0 })
        EXPECT_EQ (engine.makeFilterSet (set, badRate, 0.0), nullptr) << badRate;
    EXPECT_NE (engine.makeFilterSet (set, 8000.0, 0.0), nullptr);
    EXPECT_NE (engine.makeFilterSet (set, 384000.0, 0.0), nullptr);

    // At the processing rate nothing is resampled: a session above the range still takes its
    // own pass-through set or a file made at its rate.
    MatrixConvolver fast;
    fast.prepare (705600.0, 512);
    EXPECT_NE (fast.makeFilterSet (set, 705600.0, 0.0), nullptr);
    EXPECT_EQ (fast.makeFilterSet (set, 384001.0, 0.0), nullptr);

    // Taps that would turn every output into NaN or infinity.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e38f })
    {
        juce::AudioBuffer<float> set (64, 100);
        set.clear();
        set.setSample (17, 42, bad);
        EXPECT_EQ (engine.makeFilterSet (set, rate, 0.0), nullptr) << bad;
    }
}
} // namespace
