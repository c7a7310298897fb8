// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's binaural output as a user runs it: two-channel files at every supported
// rate, and SOFA sets it cannot use refused before any output is written.
#include "ConverterProgram.h"
#include "ConvertSettings.h"
#include "SofaSets.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace tessaphone::convert;
using convert_test::ConverterProgram;
using convert_test::noise;

// Writes `take` as a 32-bit WAV, which JUCE stores as float, so the samples are not rounded to
// integers. The ASSERT macros return from this helper alone: a failure is recorded, but the
// calling test goes on.
void writeTake (const juce::File& file, const juce::AudioBuffer<float>& take, double rate)
{
    juce::WavAudioFormat wav;
    // The writer owns the stream. Its destruction at the end of the function completes the header
    // and closes the file, which has to happen before the converter opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) take.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (take, 0, take.getNumSamples()));
}

class BinauralProgram : public ConverterProgram
{
protected:
    void SetUp() override
    {
        ConverterProgram::SetUp();
        sofa = test::defaultSofaSet();
        // A skip in SetUp keeps the test body from running, so the tests below can take `sofa` as
        // found.
        if (sofa == juce::File())
            GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";
    }

    juce::File sofa;
};

TEST_F (BinauralProgram, WritesTwoEarChannelsAtEverySupportedRate)
{
    for (const int rate : { 44100, 48000, 88200, 96000, 192000 })
    {
        const auto input = folder.getChildFile ("take-" + juce::String (rate) + ".wav");
        // A quarter of a second at each rate: 11025 samples at 44100 Hz, 48000 at 192000 Hz.
        const int length = rate / 4;
        writeTake (input, noise (8, length, rate), rate);

        const auto output = folder.getChildFile ("take-" + juce::String (rate) + "-binaural.wav");
        // Neither `-o` nor `--hrtf` is given, so this also covers the default output name beside
        // the input and the default set.
        const auto outcome = run ({ input.getFullPathName(), "--output", "binaural" });
        ASSERT_EQ (outcome.exitCode, 0) << rate << ": " << outcome.output;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (output), true));
        ASSERT_NE (reader, nullptr) << output.getFullPathName();
        EXPECT_EQ (reader->numChannels, 2u) << rate;
        EXPECT_EQ ((int) reader->sampleRate, rate);
        EXPECT_GT (reader->lengthInSamples, length) << rate << ": the filters' tail follows the take";

        juce::AudioBuffer<float> ears (2, (int) reader->lengthInSamples);
        reader->read (&ears, 0, ears.getNumSamples(), 0, true, true);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto range = ears.findMinMax (ear, 0, ears.getNumSamples());
            // Measured over the take's own length, as the quieter tail would pull the level down.
            // A silent ear gives 0 and fails, and so does a NaN in this stretch, since comparing
            // it is false.
            EXPECT_GT (ears.getRMSLevel (ear, 0, length), 1.0e-3f) << rate << " ear " << ear;
            EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << rate;
        }
    }
}

TEST_F (BinauralProgram, UnusableSofaSetEndsWithTheReasonAndNoOutput)
{
    const auto input = folder.getChildFile ("take.wav");
    // A valid take of 0.1 s, so that the set is what the converter has to refuse.
    writeTake (input, noise (8, 4800, 3), 48000.0);
    const auto output = folder.getChildFile ("take-binaural.wav");

    struct Refused
    {
        juce::String name, reason;
        juce::File set;
    };
    // `absent.sofa` is never created; the spoilt sets, derived from the default one, are added
    // below.
    std::vector<Refused> cases { { "missing file", "no such file", folder.getChildFile ("absent.sofa") } };
    for (const auto& spoilt : test::spoiltSofaSets())
    {
        const auto file = test::writeSpoiltSet (spoilt, sofa, folder);
        // Not fatal: a set that cannot be made fails the test, but the other cases still run.
        if (file == juce::File())
            ADD_FAILURE() << spoilt.name << ": the default set's layout did not allow making this file";
        else
            cases.push_back ({ spoilt.name, spoilt.expectedReason, file });
    }

    for (const auto& c : cases)
    {
        // Taken anew for each case, after all the spoilt sets are written, so these appear in both
        // listings and a difference comes from the run itself.
        const auto before = listing();
        const auto outcome = run ({ input.getFullPathName(), "--output", "binaural", "--hrtf", c.set.getFullPathName() });
        EXPECT_NE (outcome.exitCode, 0) << c.name;
        EXPECT_TRUE (outcome.output.contains ("error:")) << c.name << ": " << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.set.getFullPathName())) << c.name << ": " << outcome.output;
        // The exit code alone would also accept a failure for some other cause; the path and the
        // reason tie it to this set.
        EXPECT_TRUE (outcome.output.contains (c.reason)) << c.name << ": " << outcome.output;
        EXPECT_FALSE (output.exists()) << c.name;
        EXPECT_EQ (listing(), before) << c.name << ": nothing written, no temporary file left";
    }
}

// Parsing alone is tested here, so no set needs to be installed and the paths need not exist.
TEST (BinauralCommandLine, BinauralIsTheConvertersOwnOutputAndTakesTheSetByOption)
{
    // The capital in "Binaural" checks that case does not matter in the output's name.
    const auto parsed = parseCommandLine ({ "take.wav", "--output", "Binaural", "--hrtf", "/sets/head.sofa", "--yaw", "30" });
    ASSERT_EQ (parsed.action, ParseResult::Action::convert) << parsed.message;
    const auto& settings = parsed.settings;
    EXPECT_TRUE (settings.binaural);
    EXPECT_EQ (settings.hrtf, juce::File ("/sets/head.sofa"));
    EXPECT_EQ (settings.outputChannels(), 2);
    // The processor still makes the nine second-order channels, (2 + 1)² = 9, and the decoder
    // turns them into two ears.
    EXPECT_EQ (settings.processorChannels(), 9);
    EXPECT_EQ (settings.outputChannelNames(), juce::StringArray ({ "L", "R" }));
    EXPECT_EQ (settings.outputFileFor (juce::File ("/takes/a.wav")), juce::File ("/takes/a-binaural.wav"));
    EXPECT_FLOAT_EQ (settings.parameters.at ("yaw"), 30.0f);
    EXPECT_FLOAT_EQ (settings.parameters.at ("activateR"), 1.0f) << "the decoder takes the R channel, synthesised";

    // An explicit `--r-channel off` wins over the value that binaural output sets by itself.
    const auto withoutR = parseCommandLine ({ "take.wav", "--output", "binaural", "--r-channel", "off" });
    EXPECT_FLOAT_EQ (withoutR.settings.parameters.at ("activateR"), 0.0f);

    // The last `--output` counts and must clear the binaural flag too, leaving first order's (1 +
    // 1)² = 4 channels.
    const auto later = parseCommandLine ({ "take.wav", "--output", "binaural", "--output", "ambix1" });
    EXPECT_FALSE (later.settings.binaural);
    EXPECT_EQ (later.settings.outputChannels(), 4);

    const auto unknown = parseCommandLine ({ "take.wav", "--output", "quad" });
    EXPECT_TRUE (unknown.message.contains ("\"binaural\"")) << unknown.message;

    // A set without binaural output is an error rather than silently ignored, and the message
    // names the option it needs.
    const auto stray = parseCommandLine ({ "take.wav", "--hrtf", "head.sofa" });
    EXPECT_EQ (stray.action, ParseResult::Action::error);
    EXPECT_TRUE (stray.message.contains ("--output binaural")) << stray.message;
}
} // namespace
