// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harmonics.h"
#include "OutputFormat.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tessaphone::params;
using Set = juce::AudioChannelSet;

// Feeds constant B-format vectors through the output stage and checks order, weights and silence
// on each output channel. The first tests call the FuMa converter and the R synthesis directly on
// a buffer; the later ones run a whole processor through processConstant. Since the signal is
// constant, one late sample stands for the settled output, and expected values are the SN3D
// components of the source direction, halved in the processor tests because capsule 0 carries 0.5.
juce::AudioBuffer<float> constantChannels (const std::array<double, 9>& v, int channels, int n)
{
    juce::AudioBuffer<float> buffer (channels, n);
    // A new AudioBuffer holds undefined samples, so this also defines any channel past the ninth,
    // which the loop leaves alone.
    buffer.clear();
    for (int ch = 0; ch < juce::jmin (9, channels); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) v[(size_t) ch], n);
    return buffer;
}

// One row of the table: numB is the count of B-format channels handed to the converter, channels
// the width of the buffer, which may be smaller than numB. Entries of expected beyond that width
// are not compared.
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

    // Conversion is in place, so the input doubles as leftover data. With numB 4 and a front
    // source, channels 6 and 8 start at -0.5 and about 0.866, yet the table wants 0 there.
    converter.process (buffer, c.numB, 32);

    // Reads the last of the 32 samples, which shows that the whole block was converted and not
    // just its start.
    for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, 31), c.expected[(size_t) ch], 1e-6) << "channel " << ch;
}

// 1 / sqrt2, the FuMa weight of W.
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

// The source has z = 0.8, so channel 6 starts with the true R, (3 * 0.64 - 1) / 2 = 0.46. Reading
// -0.5 afterwards proves it was overwritten with -0.5 * W and not kept or added to.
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
juce::AudioBuffer<float> processConstant (const test::Direction& source, int output, bool activateR, const Set& outputSet,
                                          float msPattern = 1.0f)
{
    V2edoviverudAudioProcessor processor;
    // The layout is set before the processor is prepared. EXPECT is used because ASSERT macros
    // need a function returning void, and this one returns a buffer.
    EXPECT_TRUE (test::setLayout (processor, Set::ambisonic (2), outputSet));
    test::setParameter (processor, id::output, (float) output);
    test::setParameter (processor, id::activateR, activateR ? 1.0f : 0.0f);
    test::setParameter (processor, id::msPattern, msPattern);

    test::prepareWithResponses (processor, test::sourceFilterSet (test::sn3d (source)), test::bareRate, 64);

    // 128 samples make two blocks of 64; callers read from sample 64 onwards, after the first
    // block has gone through.
    juce::AudioBuffer<float> input (9, 128);
    input.clear();
    // Channel 0 gets 0.5 and channel 1 gets 1.0. The second is needed because a lone active
    // capsule is passed straight through instead of being convolved; its responses are silent, so
    // it adds nothing to the result.
    for (int ch : { 0, 1 })
        juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f + 0.5f * (float) ch, 128);

    return test::run (processor, input, 64);
}

TEST (OutputChoices, RChannelFollowsWOnlyForSecondOrderAmbiX)
{
    // At 20 degrees elevation the true R would be about -0.32, clearly apart from the synthesised
    // -0.5 * W.
    const test::Direction source = test::fromAzimuthElevation (40, 20);

    const auto on = processConstant (source, ambiX2, true, Set::ambisonic (2));
    for (int i = 64; i < 128; ++i)
        ASSERT_FLOAT_EQ (on.getSample (6, i), -0.5f * on.getSample (0, i));

    const auto off = processConstant (source, ambiX2, false, Set::ambisonic (2));
    EXPECT_EQ (off.getMagnitude (6, 0, 128), 0.0f);

    // A first-order choice wins over activateR: channel 6 must stay silent along with the other
    // second-order channels.
    const auto firstOrder = processConstant (source, ambiX1, true, Set::ambisonic (2));
    for (int ch = 4; ch < 9; ++ch)
        EXPECT_EQ (firstOrder.getMagnitude (ch, 0, 128), 0.0f) << ch;
}

TEST (OutputChoices, NarrowBusesGetTheFirstChannelsOfTheFirstOrderForm)
{
    // X, Y and Z come to about 0.85, 0.49 and 0.17, so a swapped pair of channels cannot pass
    // unnoticed.
    const test::Direction source = test::fromAzimuthElevation (30, 10);
    const auto v = test::sn3d (source);

    struct Case
    {
        int output;
        Set bus;
        std::vector<float> expected;
    };

    // Second-order choices on buses too narrow for them. On stereo the two orders differ in the
    // second channel: AmbiX gives W and Y (v[1]), FuMa gives weighted W and X (v[3]).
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
// The four B-format choices with R off and on, on a nine-channel bus, against the FuMa order
// (W X Y Z R S T U V) and weights (W / sqrt2, second order 2 / sqrt3) written out here.
TEST (OutputChoices, BFormatChoicesWithAndWithoutROnANineChannelBus)
{
    const test::Direction source = test::fromAzimuthElevation (-50, 25);
    const auto v = test::sn3d (source);
    // Takes an ACN index, so the FuMa rows below read as a map from output position to ACN
    // channel.
    const auto f = [&v] (int acn) { return (float) v[(size_t) acn]; };
    const float k = 2.0f / std::sqrt (3.0f);
    const float r = -0.5f * f (0);

    struct Case
    {
        int output;
        bool activateR;
        std::array<float, 9> expected;
    };

    // First-order rows list four values; aggregate initialisation sets the other five to zero, so
    // the loop also demands silence in channels 4 to 8. R sits at index 6 in AmbiX but at index 4
    // in FuMa, where it keeps weight 1 while S, T, U and V are scaled by k. Without R that
    // position is zero, not the source's true R.
    const Case cases[] = {
        { ambiX2, false, { f (0), f (1), f (2), f (3), f (4), f (5), 0, f (7), f (8) } },
        { ambiX2, true, { f (0), f (1), f (2), f (3), f (4), f (5), r, f (7), f (8) } },
        { ambiX1, false, { f (0), f (1), f (2), f (3) } },
        { ambiX1, true, { f (0), f (1), f (2), f (3) } },
        { fuMa2, false, { w * f (0), f (3), f (1), f (2), 0, k * f (7), k * f (5), k * f (8), k * f (4) } },
        { fuMa2, true, { w * f (0), f (3), f (1), f (2), r, k * f (7), k * f (5), k * f (8), k * f (4) } },
        { fuMa1, false, { w * f (0), f (3), f (1), f (2) } },
        { fuMa1, true, { w * f (0), f (3), f (1), f (2) } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each row, so no filter tail or parameter carries over from the
        // previous one.
        const auto out = processConstant (source, c.output, c.activateR, Set::ambisonic (2));
        for (int ch = 0; ch < 9; ++ch)
            EXPECT_NEAR (out.getSample (ch, 127), 0.5f * c.expected[(size_t) ch], 1e-4)
                << "output " << c.output << " R " << c.activateR << " channel " << ch;
    }
}

// Virtual microphones never read a synthesised R; mid-side does (its second-order mid beam
// needs it).
TEST (OutputChoices, ROnlyReachesTheMidSidePair)
{
    const test::Direction source = test::fromAzimuthElevation (20, 0);
    for (int output : { virtualMicrophone, midSide })
    {
        // The last argument sets msPattern to 2 instead of the helper's default 1, to bring in the
        // second-order mid beam that reads R.
        const auto off = processConstant (source, output, false, Set::ambisonic (2), 2.0f);
        const auto on = processConstant (source, output, true, Set::ambisonic (2), 2.0f);
        // Absolute differences are summed so that opposite changes in the two channels cannot
        // cancel out.
        const float difference = std::abs (on.getSample (0, 127) - off.getSample (0, 127))
            + std::abs (on.getSample (1, 127) - off.getSample (1, 127));
        // Exact equality is right for the microphones: if R is not read, both runs do the same
        // arithmetic. Mid-side must move by more than rounding could explain.
        if (output == virtualMicrophone)
            EXPECT_EQ (difference, 0.0f);
        else
            EXPECT_GT (difference, 1e-3f);
    }
}
} // namespace
