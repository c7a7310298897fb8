// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// One row of the table: a single input set and a single output set with the answer expected for
// them. The name becomes part of the generated test's name, so rows need distinct names made of
// letters, digits and underscores.
struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool supported;
};

class BusLayout : public testing::TestWithParam<LayoutCase>
{
};

// The layout is only put to the processor as a question and never applied, so each row stands on
// its own. Channel counts alone cannot give the right answers: 7.0.2 has nine channels like
// second-order ambisonic, and 5.1.2 has eight like 7.1, yet both are refused as inputs.
TEST_P (BusLayout, IsAcceptedExactlyBySetNotByChannelCount)
{
    V2edoviverudAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);

    EXPECT_EQ (processor.isBusesLayoutSupported (layout), GetParam().supported);
}

// The refused rows vary one side at a time where they can: discrete8 is accepted with second-order
// output but refused with 5.1, mono or itself, and second-order input is refused with quad
// although first order, with the same four channels, is accepted. A disabled bus on either side is
// refused too.
INSTANTIATE_TEST_SUITE_P (
    Table,
    BusLayout,
    testing::Values (
        LayoutCase { "discrete8_ambi2", Set::discreteChannels (8), Set::ambisonic (2), true },
        LayoutCase { "s71_stereo", Set::create7point1(), Set::stereo(), true },
        LayoutCase { "s71sdds_ambi1", Set::create7point1SDDS(), Set::ambisonic (1), true },
        LayoutCase { "octagonal_ambi2", Set::octagonal(), Set::ambisonic (2), true },
        LayoutCase { "ambi2_ambi1", Set::ambisonic (2), Set::ambisonic (1), true },
        LayoutCase { "ambi2_ambi2", Set::ambisonic (2), Set::ambisonic (2), true },
        LayoutCase { "discrete8_51", Set::discreteChannels (8), Set::create5point1(), false },
        LayoutCase { "quad_quad", Set::quadraphonic(), Set::quadraphonic(), false },
        LayoutCase { "ambi1_ambi1", Set::ambisonic (1), Set::ambisonic (1), false },
        LayoutCase { "discrete8_discrete8", Set::discreteChannels (8), Set::discreteChannels (8), false },
        LayoutCase { "ambi2_quad", Set::ambisonic (2), Set::quadraphonic(), false },
        LayoutCase { "ambi2_discrete2", Set::ambisonic (2), Set::discreteChannels (2), false },
        LayoutCase { "s702_ambi2", Set::create7point0point2(), Set::ambisonic (2), false },
        LayoutCase { "s70_ambi2", Set::create7point0(), Set::ambisonic (2), false },
        LayoutCase { "s512_ambi2", Set::create5point1point2(), Set::ambisonic (2), false },
        LayoutCase { "stereo_stereo", Set::stereo(), Set::stereo(), false },
        LayoutCase { "discrete8_mono", Set::discreteChannels (8), Set::mono(), false },
        LayoutCase { "disabled_ambi2", Set::disabled(), Set::ambisonic (2), false },
        LayoutCase { "ambi2_disabled", Set::ambisonic (2), Set::disabled(), false }),
    [] (const testing::TestParamInfo<LayoutCase>& info) { return std::string (info.param.name); });

// Second order means (2 + 1) * (2 + 1) = 9 channels. The sets are compared as well as the totals,
// because nine channels could also be 7.0.2.
TEST (BusLayoutDefaults, NewInstanceIsSecondOrderAmbisonicOnBothBuses)
{
    V2edoviverudAudioProcessor processor;
    EXPECT_EQ (processor.getTotalNumInputChannels(), 9);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 9);
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::ambisonic (2));
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::ambisonic (2));
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
}

// Nothing has been prepared here, so no responses are loaded and the tail is 0; after a load it
// becomes the response length over the rate.
TEST (FixedAnswers, NameProgramsMidiTailAndLatency)
{
    V2edoviverudAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tessaphone Converter");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default"); // hosts show the one program by its name
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST (CapsuleMap, SevenPointOneTakesCapsulesInSpeakerOrder)
{
    const auto map = V2edoviverudAudioProcessor::makeCapsuleChannelMap (Set::create7point1());
    // As channel indices in JUCE's 7.1 order (left, right, centre, LFE, side pair, rear pair), the
    // entries read left, centre, right, the four surrounds, and LFE last.
    EXPECT_EQ (map, (std::array<int, 8> { 0, 2, 1, 4, 5, 6, 7, 3 }));

    // The other inputs keep their order; the nine-channel ambisonic set still gets a map of eight
    // entries.
    for (const auto& other : { Set::discreteChannels (8), Set::create7point1SDDS(), Set::octagonal(), Set::ambisonic (2) })
        EXPECT_EQ (V2edoviverudAudioProcessor::makeCapsuleChannelMap (other), (std::array<int, 8> { 0, 1, 2, 3, 4, 5, 6, 7 }))
            << other.getDescription();
}
} // namespace
