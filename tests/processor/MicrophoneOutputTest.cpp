// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeamPatterns.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;
using namespace tessaphone::params;
using test::Direction;

// Also the number of directions around the horizon, because each sample of a block carries its own
// plane wave. Neighbouring samples are 360 / 64 = 5.625 degrees apart.
constexpr int blockSize = 64;
constexpr double tolerance = 2.0e-5;

// Capsule c passes straight to ACN channel c (c < 6) or c + 1: the capsule inputs then are
// the B-format signal, with R (ACN 6) never produced, as with the real filter sets.
juce::AudioBuffer<float> acnPassSet()
{
    // Only tap 0 is set, so an output sample depends on the input sample at the same index and on
    // no earlier one. That is what lets every sample stand for a separate direction; a longer
    // response would smear neighbouring directions together.
    return test::makeFilterSet (16, [] (int r, int c, int i) { return r == c && i == 0 ? 1.0f : 0.0f; });
}

// The parameters set as a host would, then prepared with the pass-through set.
void prepareWithParameters (V2edoviverudAudioProcessor& processor, const std::vector<std::pair<const char*, float>>& parameters)
{
    // Parameters go in before the preparation, so the first processed block already sees them.
    // Anything not listed keeps its default, which some cases rely on.
    for (const auto& [id, value] : parameters)
        test::setParameter (processor, id, value);
    test::prepareWithResponses (processor, acnPassSet(), test::bareRate, blockSize);
}

std::vector<Direction> horizonOfBlock()
{
    std::vector<Direction> directions;
    // Sample 0 is azimuth 0, sample 16 is 90 degrees and sample 32 is 180 degrees. Elevation stays
    // at 0, so the closed forms need only cover the horizon.
    for (int j = 0; j < blockSize; ++j)
        directions.push_back (test::fromAzimuthElevation (j * 360.0 / blockSize, 0.0));
    return directions;
}

// `blocks` copies of one block whose sample j is the plane wave from horizonOfBlock()[j],
// laid out as capsule signals on `channels` host channels.
juce::AudioBuffer<float> capsulesOfPlaneWaves (int blocks, int channels)
{
    const auto directions = horizonOfBlock();
    juce::AudioBuffer<float> input (channels, blocks * blockSize);
    input.clear();
    // Every block repeats the same directions, so a test can let gains settle in the first blocks
    // and compare a later one, with sample j still meaning direction j.
    for (int b = 0; b < blocks; ++b)
        for (int j = 0; j < blockSize; ++j)
        {
            const auto h = test::sn3d (directions[(size_t) j]);
            // Capsules 0 to 5 take harmonics 0 to 5, while 6 and 7 take 7 and 8, so harmonic 6 is
            // dropped. At least eight channels are needed; a ninth stays silent.
            for (int c = 0; c < 8; ++c)
                input.setSample (c, b * blockSize + j, (float) h[(size_t) (c < 6 ? c : c + 1)]);
        }
    return input;
}

using Response = std::function<double (const Direction&)>;

// Cosine of the angle between the source and a horizontal microphone axis at the given azimuth in
// degrees.
double cosTo (const Direction& d, double azimuth) { return test::cosAngleTo (d, azimuth); }

struct OutputCase
{
    // Becomes part of the GoogleTest name, so it has to be unique within the suite and made of
    // letters, digits and underscores only.
    const char* name;
    std::vector<std::pair<const char*, float>> parameters;
    // Expected gain of each output channel for a unit plane wave from the given direction, once
    // all ramps have ended.
    Response channel0, channel1;
};

// The instantiation adds its prefix to this suite name, so the plain tests further down that also
// use MicrophoneOutputs do not clash with the parameterised ones.
class MicrophoneOutputs : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P (MicrophoneOutputs, SettledPairMatchesTheClosedForm)
{
    const auto& c = GetParam();

    V2edoviverudAudioProcessor processor;
    prepareWithParameters (processor, c.parameters);

    // Ramps of the first blocks (mix gains from 1, a rotation from 0) have settled by the third.
    const auto out = test::run (processor, capsulesOfPlaneWaves (3, 9), blockSize);
    // Start of the third block, sample 128.
    const int last = 2 * blockSize;
    const auto directions = horizonOfBlock();

    for (int j = 0; j < blockSize; ++j)
    {
        const auto& d = directions[(size_t) j];
        EXPECT_NEAR (out.getSample (0, last + j), c.channel0 (d), tolerance) << "direction " << j;
        EXPECT_NEAR (out.getSample (1, last + j), c.channel1 (d), tolerance) << "direction " << j;
    }

    // The microphones fill channels 0 and 1 only. The rest must be exactly zero over the whole
    // run, including the blocks that still ramp, and their meters must show no peak either.
    for (int ch = 2; ch < 9; ++ch)
    {
        EXPECT_EQ (out.getMagnitude (ch, 0, out.getNumSamples()), 0.0f) << "channel " << ch;
        EXPECT_EQ (processor.getLevelMeters().outputPeak[(size_t) ch].load(), 0.0f) << "channel " << ch;
    }
}

// Cosine and sine of 45 degrees, the components of the two axes at the default width, where the
// pair aims at plus and minus 45 degrees.
const double sqrtHalf = std::sqrt (0.5);

// The width is the full angle between the pair, so 90 aims at plus and minus 45 degrees. For
// mid-side, a balance of 0 gives mid and side 0.5 each: a source at 90 degrees has mid 0.5 and Y
// 1, so the left gets 0.25 + 0.5 = 0.75 and the right 0.25 - 0.5 = -0.25. With msOutput at 1, mid
// and side leave on channels 0 and 1 unsummed, and a balance of -1 leaves the side alone.
INSTANTIATE_TEST_SUITE_P (
    EdgeCases, MicrophoneOutputs,
    ::testing::Values (
        OutputCase { "BasicCardioidsNinetyDegreesApart",
                     { { id::output, 4.0f }, { id::micType, 0.0f }, { id::micPattern, 0.5f }, { id::micWidth, 90.0f } },
                     [] (const Direction& d) { return (1.0 + 3.0 * cosTo (d, 45.0)) / 4.0; },
                     [] (const Direction& d) { return (1.0 + 3.0 * cosTo (d, -45.0)) / 4.0; } },
        OutputCase { "DefaultsGiveFirstOrderCardioids",
                     { { id::output, 4.0f } },
                     [] (const Direction& d) { return 0.5 + 0.5 * (d.x * sqrtHalf + d.y * sqrtHalf); },
                     [] (const Direction& d) { return 0.5 + 0.5 * (d.x * sqrtHalf - d.y * sqrtHalf); } },
        OutputCase { "PatternZeroIsOmniWhateverWidthAndType",
                     { { id::output, 4.0f }, { id::micType, 1.0f }, { id::micPattern, 0.0f }, { id::micWidth, 120.0f } },
                     [] (const Direction&) { return 1.0; },
                     [] (const Direction&) { return 1.0; } },
        OutputCase { "FigureOfEightPairAt180IsPlusAndMinusY",
                     { { id::output, 4.0f }, { id::micType, 3.0f }, { id::micPattern, 1.0f }, { id::micWidth, 180.0f } },
                     [] (const Direction& d) { return d.y; },
                     [] (const Direction& d) { return -d.y; } },
        OutputCase { "MidSideStereo",
                     { { id::output, 5.0f }, { id::msOutput, 0.0f }, { id::msBalance, 0.0f }, { id::msPattern, 1.0f } },
                     [] (const Direction& d) { return 0.5 * (0.5 + 0.5 * d.x) + 0.5 * d.y; },
                     [] (const Direction& d) { return 0.5 * (0.5 + 0.5 * d.x) - 0.5 * d.y; } },
        OutputCase { "MidSideSideOnlyIsY",
                     { { id::output, 5.0f }, { id::msOutput, 1.0f }, { id::msBalance, -1.0f } },
                     [] (const Direction&) { return 0.0; },
                     [] (const Direction& d) { return d.y; } },
        OutputCase { "SoundFieldRotationTurnsTheMicrophones",
                     { { id::output, 5.0f }, { id::msOutput, 1.0f }, { id::msBalance, -1.0f }, { id::yaw, 30.0f } },
                     [] (const Direction&) { return 0.0; },
                     [] (const Direction& d) { return test::yawed (d, 30.0).y; } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// A host with two outputs still gets second-order microphones. The filter matrix never
// produces R, so a horizontal source misses R's share (-2.5/9 x -0.5) of the Basic beam.
struct LayoutCase
{
    const char* name;
    Set in, out;
};

class MicrophoneLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (MicrophoneLayouts, SecondOrderBeamsWhateverTheOutputBus)
{
    const auto& c = GetParam();

    V2edoviverudAudioProcessor processor;
    // The layout is set before the preparation and asserted, because the input buffer below is
    // sized from it.
    ASSERT_TRUE (test::setLayout (processor, c.in, c.out));
    test::setParameter (processor, id::output, 4.0f);
    test::setParameter (processor, id::micType, 0.0f);
    test::setParameter (processor, id::micPattern, 1.0f);
    test::setParameter (processor, id::micWidth, 60.0f);
    test::prepareWithResponses (processor, acnPassSet(), test::bareRate, blockSize);

    // The input has 9 or 8 channels depending on the bus, and both carry the same eight capsule
    // signals. Only the second block is compared, which leaves out any start-up ramp.
    const auto out = test::run (processor, capsulesOfPlaneWaves (2, c.in.size()), blockSize);
    const auto directions = horizonOfBlock();

    // The full second-order beam is (1 + 3t + 5 P2(t)) / 9, with t the cosine to the axis. Taking
    // off R's 1.25 lowers the on-axis value from 1 to 7.75 / 9, about 0.861.
    auto basicWithoutR = [] (double t) { return (1.0 + 3.0 * t + 5.0 * test::legendre (2, t) - 1.25) / 9.0; };

    for (int j = 0; j < blockSize; ++j)
    {
        const auto& d = directions[(size_t) j];
        EXPECT_NEAR (out.getSample (0, blockSize + j), basicWithoutR (cosTo (d, 30.0)), tolerance) << j;
        EXPECT_NEAR (out.getSample (1, blockSize + j), basicWithoutR (cosTo (d, -30.0)), tolerance) << j;
    }
}

// Neither the stereo nor the first-order output bus has room for nine second-order channels, yet
// the beams must be the same as with the full bus. This holds only if they are formed before the
// field is cut down to the output bus.
INSTANTIATE_TEST_SUITE_P (Buses, MicrophoneLayouts,
                          ::testing::Values (LayoutCase { "AmbisonicInAndOut", Set::ambisonic (2), Set::ambisonic (2) },
                                             LayoutCase { "EightInStereoOut", Set::discreteChannels (8), Set::stereo() },
                                             LayoutCase { "AmbisonicInFirstOrderOut", Set::ambisonic (2), Set::ambisonic (1) }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MicrophoneOutputs, SynthesisedRCompletesTheMidBeamOnAStereoBus)
{
    // With R = -0.5 W, the horizontal field is complete: the second-order In-Phase mid beam.
    V2edoviverudAudioProcessor processor;
    ASSERT_TRUE (test::setLayout (processor, Set::discreteChannels (8), Set::stereo()));
    test::setParameter (processor, id::output, 5.0f);
    test::setParameter (processor, id::activateR, 1.0f);
    test::setParameter (processor, id::msPattern, 2.0f);
    test::setParameter (processor, id::msOutput, 1.0f);
    // A balance of 1 is mid only, so channel 0 is the bare mid beam and channel 1 has to be
    // silent.
    test::setParameter (processor, id::msBalance, 1.0f);
    test::prepareWithResponses (processor, acnPassSet(), test::bareRate, blockSize);

    const auto out = test::run (processor, capsulesOfPlaneWaves (3, 8), blockSize);
    const auto directions = horizonOfBlock();

    for (int j = 0; j < blockSize; ++j)
    {
        const double t = directions[(size_t) j].x;
        // The order weights 1, 0.5 and 0.1 multiply 1, 3 and 5, and the on-axis sum 1 + 1.5 + 0.5
        // = 3 normalises the beam. From the front it gives 1, from the side (1 - 0.25) / 3 = 0.25
        // and from behind (1 - 1.5 + 0.5) / 3 = 0. Without R these values would be missed.
        const double inPhase = (1.0 + 3.0 * 0.5 * t + 5.0 * 0.1 * test::legendre (2, t)) / (1.0 + 1.5 + 0.5);
        EXPECT_NEAR (out.getSample (0, 2 * blockSize + j), inPhase, tolerance) << j;
        EXPECT_NEAR (out.getSample (1, 2 * blockSize + j), 0.0, tolerance) << j;
    }
}

TEST (MicrophoneOutputs, BalanceMoveRampsTheSideGainAcrossOneBlock)
{
    V2edoviverudAudioProcessor processor;
    test::setParameter (processor, id::output, 5.0f);
    test::setParameter (processor, id::msOutput, 1.0f);
    test::prepareWithResponses (processor, acnPassSet(), test::bareRate, blockSize);

    // W = 1 and Y = 1 on every sample: the side output is the side gain itself.
    juce::AudioBuffer<float> input (9, 3 * blockSize);
    input.clear();
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        input.setSample (0, i, 1.0f);
        input.setSample (1, i, 1.0f);
    }

    // This run settles the side gain at the 0.5 of the default balance, so the ramp measured next
    // has a known start.
    test::run (processor, input, blockSize);
    test::setParameter (processor, id::msBalance, 1.0f);
    const auto out = test::run (processor, input, blockSize);

    // The ramp starts from the old gain: sample 0 is still 0.5, sample 32 is 0.25 and sample 63 is
    // about 0.008. Zero is reached at the first sample of the next block, and from there on the
    // output must be exactly 0, not merely close to it.
    for (int j = 0; j < blockSize; ++j)
        EXPECT_NEAR (out.getSample (1, j), 0.5 - 0.5 * j / blockSize, tolerance) << j;
    EXPECT_EQ (out.getMagnitude (1, blockSize, 2 * blockSize), 0.0f);
}

TEST (MicrophoneOutputs, EnteringVirtualMicrophoneModeReappliesUnmovedSettings)
{
    V2edoviverudAudioProcessor processor;
    prepareWithParameters (processor, { { id::output, 4.0f }, { id::micType, 0.0f }, { id::micPattern, 0.5f }, { id::micWidth, 90.0f } });

    const auto input = capsulesOfPlaneWaves (2, 9);
    test::run (processor, input, blockSize);
    // The mid-side mode puts its own gains in place of the pair's. Going back changes only the
    // output parameter, so an update that waited for a microphone setting to move would leave the
    // mid-side gains playing.
    test::setParameter (processor, id::output, 5.0f);
    test::run (processor, input, blockSize);
    test::setParameter (processor, id::output, 4.0f);
    // The second block is compared, so this test accepts a ramp on entry; the next one does not.
    const auto out = test::run (processor, input, blockSize);

    const auto directions = horizonOfBlock();
    for (int j = 0; j < blockSize; ++j)
    {
        const auto& d = directions[(size_t) j];
        EXPECT_NEAR (out.getSample (0, blockSize + j), (1.0 + 3.0 * cosTo (d, 45.0)) / 4.0, tolerance) << j;
        EXPECT_NEAR (out.getSample (1, blockSize + j), (1.0 + 3.0 * cosTo (d, -45.0)) / 4.0, tolerance) << j;
    }
}

// Entering a microphone mode from another output takes the mode's gains from its first sample:
// no ramp from what the microphones held before (gains of no mode, or of the mode last left).
TEST (MicrophoneOutputs, EnteringAMicrophoneModeTakesItsGainsAtOnce)
{
    const auto directions = horizonOfBlock();
    const auto input = capsulesOfPlaneWaves (3, 9);

    {
        V2edoviverudAudioProcessor processor;
        prepareWithParameters (processor, { { id::micType, 0.0f }, { id::micPattern, 0.5f }, { id::micWidth, 90.0f } });
        // Runs in the default output mode first, so the later change to a microphone mode is a
        // real entry and not the state at start-up.
        test::run (processor, input, blockSize);
        test::setParameter (processor, id::output, 4.0f);
        const auto out = test::run (processor, input, blockSize);
        // The index has no block offset: the very first block after the switch is compared, where
        // even a short ramp from older gains would exceed the tolerance.
        for (int j = 0; j < blockSize; ++j)
        {
            const auto& d = directions[(size_t) j];
            EXPECT_NEAR (out.getSample (0, j), (1.0 + 3.0 * cosTo (d, 45.0)) / 4.0, tolerance) << j;
            EXPECT_NEAR (out.getSample (1, j), (1.0 + 3.0 * cosTo (d, -45.0)) / 4.0, tolerance) << j;
        }
    }
    {
        // Mid only: the side output is silent from the first sample.
        V2edoviverudAudioProcessor processor;
        prepareWithParameters (processor, { { id::msOutput, 1.0f }, { id::msBalance, 1.0f } });
        test::run (processor, input, blockSize);
        test::setParameter (processor, id::output, 5.0f);
        const auto out = test::run (processor, input, blockSize);
        EXPECT_EQ (out.getMagnitude (1, 0, blockSize), 0.0f);
        // Checks that the mid is heard, so the silent side above cannot pass merely because the
        // whole output is silent.
        EXPECT_GT (out.getMagnitude (0, 0, blockSize), 0.1f);
    }
}

//==============================================================================
struct DisplayCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> parameters;
    // Expected radius of each drawn curve, as a function of the azimuth in whole degrees.
    std::function<double (double degrees)> pattern1, pattern2;
};

class DisplayPatterns : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P (DisplayPatterns, AreTheHorizontalResponsesOfTheMicrophones)
{
    const auto& c = GetParam();

    V2edoviverudAudioProcessor processor;
    prepareWithParameters (processor, c.parameters);

    // The drawn patterns come from the microphone gains, not from the signal, so silence is
    // enough. The blocks still have to run before the redraw, as they bring the gains to the
    // values that the redraw reads.
    juce::AudioBuffer<float> silence (9, 3 * blockSize);
    silence.clear();
    test::run (processor, silence, blockSize);
    processor.updateDisplayPatterns();

    const auto& p1 = processor.getDisplayPattern1();
    const auto& p2 = processor.getDisplayPattern2();
    // The row counts are asserted first because the loop below indexes 360 rows, one per degree,
    // in column 0.
    ASSERT_EQ (p1.getNumRows(), 360u);
    ASSERT_EQ (p2.getNumRows(), 360u);

    for (size_t k = 0; k < 360; ++k)
    {
        EXPECT_NEAR (p1 (k, 0), c.pattern1 ((double) k), 1e-4) << k << " degrees";
        EXPECT_NEAR (p2 (k, 0), c.pattern2 ((double) k), 1e-4) << k << " degrees";
    }
}

// Takes any angle, negative ones included, so the cases can pass the azimuth minus the aim without
// wrapping it.
double cosDeg (double degrees) { return std::cos (test::radians (degrees)); }

// Unlike the audio tests, the second-order case keeps R's share: the drawn beam reaches 9 / 9 = 1
// on axis, where the sound without R reaches about 0.861.
INSTANTIATE_TEST_SUITE_P (
    Modes, DisplayPatterns,
    ::testing::Values (
        DisplayCase { "DefaultCardioids",
                      { { id::output, 4.0f } },
                      [] (double a) { return 0.5 + 0.5 * cosDeg (a - 45.0); },
                      [] (double a) { return 0.5 + 0.5 * cosDeg (a + 45.0); } },
        DisplayCase { "SecondOrderBasicIncludingR",
                      { { id::output, 4.0f }, { id::micType, 0.0f }, { id::micPattern, 1.0f }, { id::micWidth, 0.0f } },
                      [] (double a) { return (1.0 + 3.0 * cosDeg (a) + 5.0 * test::legendre (2, cosDeg (a))) / 9.0; },
                      [] (double a) { return (1.0 + 3.0 * cosDeg (a) + 5.0 * test::legendre (2, cosDeg (a))) / 9.0; } },
        // Mix gains 0.75 and 0.25: the side pattern is drawn at a third of the mid's scale.
        DisplayCase { "MidSideScaledByTheMixGains",
                      { { id::output, 5.0f }, { id::msBalance, 0.5f }, { id::msPattern, 1.0f } },
                      [] (double a) { return 0.5 + 0.5 * cosDeg (a); },
                      [] (double a) { return std::sin (test::radians (a)) / 3.0; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DisplayPatterns, CircleHarmonicsAreTheHorizonInOneDegreeSteps)
{
    V2edoviverudAudioProcessor processor;
    // Row k is the direction at k degrees and column ch the ACN channel. R is present here, with
    // the constant value -0.5 all around the horizon.
    const auto& h = processor.getCircleHarmonics();
    ASSERT_EQ (h.getNumRows(), 360u);
    ASSERT_EQ (h.getNumColumns(), 9u);

    for (size_t k = 0; k < 360; ++k)
    {
        const auto expected = test::sn3d (test::fromAzimuthElevation ((double) k, 0.0));
        for (size_t ch = 0; ch < 9; ++ch)
            EXPECT_NEAR (h (k, ch), expected[ch], 1e-4) << k << " degrees, channel " << ch;
    }
}

// The audio thread alternates the width every block while the message thread redraws: every
// drawn pair must be the pair of one width, never a mix of two gain vectors.
TEST (DisplayPatterns, RedrawWhileTheAudioThreadRewritesTheGainsNeverMixesTwoVectors)
{
    V2edoviverudAudioProcessor processor;
    prepareWithParameters (processor, { { id::output, 4.0f }, { id::micType, 0.0f }, { id::micPattern, 0.5f }, { id::micWidth, 60.0f } });

    auto cardioid = [] (double a, double aim) { return (1.0 + 3.0 * cosDeg (a - aim)) / 4.0; };
    // One differing row is enough to reject an aim. The aims of 30 and 60 degrees are easy to tell
    // apart: at azimuth 30 the first gives 1 and the second (1 + 3 cos 30) / 4, about 0.90, far
    // more than the 1e-4 allowed.
    auto matches = [&] (const juce::dsp::Matrix<float>& p, double aim) {
        for (size_t k = 0; k < 360; ++k)
            if (std::abs (p (k, 0) - cardioid ((double) k, aim)) > 1e-4)
                return false;
        return true;
    };

    std::atomic<bool> audioDone { false };
    std::thread audio ([&] {
        // The raw atomic value is written directly, so the width changes from this thread without
        // going through host notification.
        auto* width = processor.parameters.getRawParameterValue (id::micWidth);
        juce::AudioBuffer<float> block (9, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 800; ++b)
        {
            // Even blocks aim the pair at plus and minus 60 degrees, odd ones at plus and minus
            // 30, so the gains change on every block while the other thread redraws.
            width->store (b % 2 == 0 ? 120.0f : 60.0f);
            block.clear();
            processor.processBlock (block, midi);
        }
        audioDone = true;
    });

    int redraws = 0, mixed = 0, narrow = 0, wide = 0;
    for (bool last = false; ! last;)
    {
        // The flag is read before the redraw, so the loop always makes one more redraw after the
        // audio thread has finished, and at least one in all.
        last = audioDone.load();
        processor.updateDisplayPatterns();
        ++redraws;

        const auto& p1 = processor.getDisplayPattern1();
        const auto& p2 = processor.getDisplayPattern2();
        // Both curves must belong to the same width. A first curve at 30 degrees with a second at
        // -60 counts as mixed, although each is a valid pattern by itself.
        if (matches (p1, 30.0) && matches (p2, -30.0))
            ++narrow;
        else if (matches (p1, 60.0) && matches (p2, -60.0))
            ++wide;
        else
            ++mixed;
    }
    // The loop only counts and the checks wait until after the join. An assertion that returned
    // early would destroy a joinable std::thread, which terminates the program.
    audio.join();

    EXPECT_EQ (mixed, 0) << "of " << redraws << " redraws";
    // How the redraws divide between the two widths depends on thread timing, so only their sum is
    // checked.
    EXPECT_EQ (narrow + wide, redraws);
}
} // namespace
