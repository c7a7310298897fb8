// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harmonics.h"
#include "OutputFormat.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessaphone::params;
using Set = juce::AudioChannelSet;

juce::AudioBuffer<float> constantChannels (const std::array<double, 9>& v, int channels, int n)
{
    juce::AudioBuffer<float> buffer (channels, n);
    buffer.clear();
    for (int ch = 0; ch < juce::jmin (9, channels); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) v[(size_t) ch], n);
    return buffer;
}

struct FuMaCase
{
    const char* name;
    test::Direction source;
    int numB;
    int channels;
    std::array<float, 9> expected;
};

class FuMa : public testing::TestWithParam<FuMaCase>
{
};

TEST_P (FuMa, ReordersAndReweightsToMaxN)
{
    const auto& c = GetParam();
    tessaphone::FuMaConverter converter;
    converter.prepare (32);
    auto buffer = constantChannels (test::sn3d (c.source), c.channels, 32);

    converter.process (buffer, c.numB, 32);

    for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, 31), c.expected[(size_t) ch], 1e-6) << "channel " << ch;
}

const float w = 0.70710677f;

INSTANTIATE_TEST_SUITE_P (
    Table,
    FuMa,
    testing::Values (
        // First order from the front: W/sqrt2, X, Y, Z and nothing above.
        FuMaCase { "firstOrderFront", { 1, 0, 0 }, 4, 9, { w, 1, 0, 0, 0, 0, 0, 0, 0 } },
        // Second order from the left: R = -0.5, U = -sqrt3/2 becomes -1.
        FuMaCase { "secondOrderLeft", { 0, 1, 0 }, 9, 9, { w, 0, 1, 0, -0.5f, 0, 0, -1.0f, 0 } },
        // Second order from above-front, every weight in play.
        FuMaCase { "secondOrderDiagonal",
                   { std::sqrt (0.5), 0, std::sqrt (0.5) },
                   9,
                   9,
                   { w, (float) std::sqrt (0.5), 0, (float) std::sqrt (0.5), 0.25f, 1.0f, 0, 0.5f, 0 } },
        // A two-channel buffer: Y's FuMa position lies beyond it and is skipped.
        FuMaCase { "twoChannelBuffer", { 0, 1, 0 }, 4, 2, { w, 0, 0, 0, 0, 0, 0, 0, 0 } }),
    [] (const testing::TestParamInfo<FuMaCase>& info) { return std::string (info.param.name); });

TEST (RChannel, IsMinusHalfOfWAndNeedsSevenChannels)
{
    auto buffer = constantChannels (test::sn3d ({ 0.6, 0, 0.8 }), 9, 16);
    tessaphone::synthesiseRChannel (buffer, 16);
    EXPECT_FLOAT_EQ (buffer.getSample (6, 5), -0.5f);

    juce::AudioBuffer<float> narrow (4, 16);
    narrow.clear();
    tessaphone::synthesiseRChannel (narrow, 16); // must not touch a channel that is not there
}

// Through the processor, as in the rotation tests: capsule 0 carries a constant B-format
// vector through delta responses, capsule 1 is live but silent in every row.
juce::AudioBuffer<float> processConstant (const test::Direction& source, int output, bool activateR, const Set& outputSet)
{
    V2edoviverudAudioProcessor processor;
    EXPECT_TRUE (test::setLayout (processor, Set::ambisonic (2), outputSet));
    test::setParameter (processor, id::output, (float) output);
    test::setParameter (processor, id::activateR, activateR ? 1.0f : 0.0f);

    test::prepareWithResponses (processor, test::sourceFilterSet (test::sn3d (source)), test::bareRate, 64);

    juce::AudioBuffer<float> input (9, 128);
    input.clear();
    for (int ch : { 0, 1 })
        juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f + 0.5f * (float) ch, 128);

    return test::run (processor, input, 64);
}

TEST (OutputChoices, RChannelFollowsWOnlyForSecondOrderAmbiX)
{
    const test::Direction source = test::fromAzimuthElevation (40, 20);

    const auto on = processConstant (source, ambiX2, true, Set::ambisonic (2));
    for (int i = 64; i < 128; ++i)
        ASSERT_FLOAT_EQ (on.getSample (6, i), -0.5f * on.getSample (0, i));

    const auto off = processConstant (source, ambiX2, false, Set::ambisonic (2));
    EXPECT_EQ (off.getMagnitude (6, 0, 128), 0.0f);

    const auto firstOrder = processConstant (source, ambiX1, true, Set::ambisonic (2));
    for (int ch = 4; ch < 9; ++ch)
        EXPECT_EQ (firstOrder.getMagnitude (ch, 0, 128), 0.0f) << ch;
}

TEST (OutputChoices, NarrowBusesGetTheFirstChannelsOfTheFirstOrderForm)
{
    const test::Direction source = test::fromAzimuthElevation (30, 10);
    const auto v = test::sn3d (source);

    struct Case
    {
        int output;
        Set bus;
        std::vector<float> expected;
    };

    const Case cases[] = {
        { fuMa2, Set::ambisonic (1), { w * 1.0f, (float) v[3], (float) v[1], (float) v[2] } },
        { ambiX2, Set::ambisonic (1), { 1.0f, (float) v[1], (float) v[2], (float) v[3] } },
        { ambiX2, Set::stereo(), { 1.0f, (float) v[1] } },
        { fuMa2, Set::stereo(), { w * 1.0f, (float) v[3] } },
    };

    for (const auto& c : cases)
    {
        const auto out = processConstant (source, c.output, false, c.bus);
        for (size_t ch = 0; ch < c.expected.size(); ++ch)
            EXPECT_NEAR (out.getSample ((int) ch, 127), c.expected[ch] * 0.5f, 1e-4)
                << "output " << c.output << " channel " << ch;
        for (int ch = (int) c.expected.size(); ch < c.bus.size(); ++ch)
            EXPECT_EQ (out.getMagnitude (ch, 64, 64), 0.0f) << "output " << c.output << " channel " << ch;
    }
}
} // namespace
