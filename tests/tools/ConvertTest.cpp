// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertSettings.h"
#include "ConverterProgram.h"
#include "FileConverter.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessaphone::convert;
using convert_test::ConverterProgram;
using convert_test::noise;

// Uses EXPECT because gtest's fatal ASSERT macros only compile in functions returning void. After
// a failed parse the caller therefore still gets whatever settings the parser left, and the
// parser's message explains the failures that follow.
ConvertSettings settingsFrom (const juce::StringArray& arguments)
{
    auto parsed = parseCommandLine (arguments);
    EXPECT_EQ (parsed.action, ParseResult::Action::convert) << parsed.message;
    return parsed.settings;
}

TEST (OfflineConversion, EqualsThePluginProcessorShiftedByItsLatency)
{
    // Each option here must match a setParameter call below: the text "FuMa 2nd Order" is choice
    // index 2 and "type2" is index 1. Changing one side alone breaks the comparison.
    const auto settings = settingsFrom ({ "in.wav", "--output", "FuMa 2nd Order", "--yaw", "30", "--trim", "-3", "--filter", "type2" });
    const auto input = noise (8, 12000, 7);

    juce::AudioBuffer<float> offline;
    ASSERT_TRUE (processBuffer (settings, input, 48000.0, offline).wasOk());

    // The same settings in a processor driven like a host, block by block.
    V2edoviverudAudioProcessor processor;
    // Second-order ambisonics has (2 + 1)² = 9 channels, hence the 9s below. The layout is set
    // before prepareToPlay, so the processor is prepared for these channel counts.
    ASSERT_TRUE (test::setLayout (processor, juce::AudioChannelSet::discreteChannels (8), juce::AudioChannelSet::ambisonic (2)));
    test::setParameter (processor, "output", 2.0f);
    test::setParameter (processor, "yaw", 30.0f);
    test::setParameter (processor, "trim", -3.0f);
    test::setParameter (processor, "filter", 1.0f);
    // The same block size as the offline run, because the samples are compared for exact equality
    // and a different partitioning may round differently.
    processor.prepareToPlay (48000.0, settings.blockSize);
    const int latency = processor.getLatencySamples();
    ASSERT_EQ (latency, 480);

    // Nine channels hold the larger of 8 inputs and 9 outputs; the ninth stays silent on the way
    // in. The zeros after the take push the delayed tail out: the last host sample read below is
    // 12542 + 480 = 13022, well inside the 16096 available.
    juce::AudioBuffer<float> padded (9, input.getNumSamples() + 4096);
    padded.clear();
    for (int ch = 0; ch < 8; ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    const auto host = test::run (processor, padded, settings.blockSize);

    // Nothing cut: the output runs on until the filter tail has rung out.
    ASSERT_EQ (offline.getNumChannels(), 9);
    // A full convolution of N samples with a 1024-sample response has N + 1024 - 1 samples.
    // Dropping the latency from the front leaves 12000 + 1023 - 480 = 12543.
    ASSERT_EQ (offline.getNumSamples(), input.getNumSamples() + 1024 - 1 - latency);

    // Exact float equality, not a tolerance: offline sample i must be host sample i + 480. ASSERT
    // stops at the first mismatch instead of reporting thousands.
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < offline.getNumSamples(); ++i)
            ASSERT_EQ (offline.getSample (ch, i), host.getSample (ch, i + latency)) << "channel " << ch << " sample " << i;
}

// Block sizes just above a power of two (each take ends with a shorter block): the engine's
// finer partitions come close to its partition there. The result equals the conversion at
// the default block size to within rounding.
TEST (OfflineConversion, BlockSizesJustAboveAPowerOfTwoConvertAlike)
{
    const auto input = noise (8, 9000, 8);
    juce::AudioBuffer<float> reference;
    ASSERT_TRUE (processBuffer (settingsFrom ({ "in.wav" }), input, 48000.0, reference).wasOk());

    // Each is a power of two plus a little, such as 65 = 64 + 1, 270 = 256 + 14 and 2060 = 2048 +
    // 12. They are strings because they go in as command line arguments.
    for (const char* blockSize : { "65", "72", "132", "270", "520", "1030", "2060" })
    {
        juce::AudioBuffer<float> offline;
        ASSERT_TRUE (processBuffer (settingsFrom ({ "in.wav", "--block-size", blockSize }), input, 48000.0, offline).wasOk());
        // The length must not depend on the block size. This has to be an ASSERT, since the loop
        // below indexes the new buffer by the reference's length.
        ASSERT_EQ (offline.getNumSamples(), reference.getNumSamples()) << blockSize;
        for (int ch = 0; ch < reference.getNumChannels(); ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_NEAR (offline.getSample (ch, i), reference.getSample (ch, i), 1.0e-5f) << "block size " << blockSize << ", channel " << ch << ", sample " << i;
    }
}

TEST (OfflineConversion, SevenPointOneFilesAreReadInCapsuleOrder)
{
    const auto input = noise (8, 6000, 11);
    // For example, capsule 1 is found on channel 2, capsule 3 on channel 4 and capsule 7 on
    // channel 3. Each channel from 0 to 7 appears exactly once, so the copy below fills the whole
    // buffer, which JUCE does not clear on construction.
    const int map[] = { 0, 2, 1, 4, 5, 6, 7, 3 }; // channel that carries capsule i in 7.1 order

    juce::AudioBuffer<float> recorded71 (8, input.getNumSamples());
    for (int capsule = 0; capsule < 8; ++capsule)
        recorded71.copyFrom (map[capsule], 0, input, capsule, 0, input.getNumSamples());

    juce::AudioBuffer<float> plain, reordered;
    ASSERT_TRUE (processBuffer (settingsFrom ({ "in.wav" }), input, 48000.0, plain).wasOk());
    ASSERT_TRUE (processBuffer (settingsFrom ({ "in.wav", "--input-layout", "7.1" }), recorded71, 48000.0, reordered).wasOk());

    // Reordering only moves whole channels, so both conversions see identical input and must agree
    // exactly.
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            ASSERT_EQ (plain.getSample (ch, i), reordered.getSample (ch, i));
}

struct OptionCase
{
    // Becomes part of the gtest name, so it must be unique within the table and use only letters,
    // digits and underscores.
    const char* name;
    std::vector<const char*> arguments;
    const char* parameterID;
    // The stored value: an index for choices, 0 or 1 for switches, and the number itself for
    // continuous parameters such as yaw.
    float expected;
};

// By name: the default printer dumps the case's bytes, padding included.
void PrintTo (const OptionCase& c, std::ostream* os) { *os << c.name; }

class CommandLineOptions : public testing::TestWithParam<OptionCase>
{
};

TEST_P (CommandLineOptions, MapOntoParametersByIdAndText)
{
    // The parser refuses a command line without an input file, so every case gets a name. Only
    // parsing happens here, and no such file is created.
    juce::StringArray arguments { "in.wav" };
    for (auto* a : GetParam().arguments)
        arguments.add (a);

    const auto settings = settingsFrom (arguments);
    const auto it = settings.parameters.find (GetParam().parameterID);
    // Must be fatal: the next line dereferences the iterator, which is invalid if the option never
    // set this parameter.
    ASSERT_NE (it, settings.parameters.end());
    EXPECT_FLOAT_EQ (it->second, GetParam().expected);
}

// The cases cover the accepted spellings: full text, alias, other letter case, the parameter's own
// ID and the --option=value form. "-90" must be taken as a value, not as an option. --r-channel
// alone means on. --high-pass writes two parameters: 160 gives hpCutoff index 2 of 80, 120, 160,
// and giving a cutoff also sets highPass to 1.
INSTANTIATE_TEST_SUITE_P (
    Table,
    CommandLineOptions,
    testing::Values (OptionCase { "outputText", { "--output", "FuMa 1st Order" }, "output", 3 },
                     OptionCase { "outputAlias", { "--output=vm" }, "output", 4 },
                     OptionCase { "outputCase", { "--output", "MID-SIDE" }, "output", 5 },
                     OptionCase { "filterLN", { "--filter", "Type 2 LN" }, "filter", 3 },
                     OptionCase { "orientation", { "--orientation", "End Fire" }, "orientation", 2 },
                     OptionCase { "micTypeById", { "--micType", "Max rE" }, "micType", 1 },
                     OptionCase { "micWidthAlias", { "--mic-width", "120.5" }, "micWidth", 120.5f },
                     OptionCase { "negativeYaw", { "--yaw", "-90" }, "yaw", -90 },
                     OptionCase { "rFlag", { "--r-channel" }, "activateR", 1 },
                     OptionCase { "rOff", { "--r-channel", "off" }, "activateR", 0 },
                     OptionCase { "highPassCutoff", { "--high-pass", "160" }, "hpCutoff", 2 },
                     OptionCase { "highPassOn", { "--high-pass", "120" }, "highPass", 1 },
                     OptionCase { "msOutput", { "--ms-output", "M-S" }, "msOutput", 1 }),
    [] (const testing::TestParamInfo<OptionCase>& info) { return std::string (info.param.name); });

TEST (CommandLine, RefusesValuesOutsideTheParameterTableAndListsValidOnes)
{
    struct Case
    {
        juce::StringArray arguments;
        // A fragment that must occur in the message, so the wording around it can change freely.
        const char* message;
    };

    // Each case should break one rule only, or another error could be reported first. The mono-set
    // case with -r therefore names all eight files, while the one before it fails for having just
    // two.
    const Case cases[] = {
        { { "in.wav", "--output", "quad" }, "valid values: \"ambiX 2nd Order\"" },
        { { "in.wav", "--yaw", "200" }, "between -180 and 180" },
        { { "in.wav", "--trim", "loud" }, "expects a number" },
        { { "in.wav", "--high-pass", "100" }, "valid values: 80, 120, 160" },
        { { "in.wav", "--bits", "16" }, "valid values: 24" },
        { { "in.wav", "--frobnicate" }, "unknown option" },
        { { "a.wav", "b.wav", "-o", "x.wav" }, "use --out-dir" },
        { { "in.wav", "--filter", "Custom" }, "--custom-filter" },
        { { "in.wav", "--format", "w64" }, "valid values: wav" },
        { { "t_Tr1.wav", "t_Tr2.wav", "--mono-set" }, "eight mono files of one take" },
        { { "1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav", "7.wav", "8.wav", "--mono-set", "-r" }, "not both" },
        { {}, "no input file" },
        // Empty names, as an unset variable gives them, would name the working folder.
        { { "" }, "empty file name" },
        { { "in.wav", "-o", "" }, "-o needs a file name" },
        { { "in.wav", "--out-dir=" }, "--out-dir needs a folder" },
        { { "in.wav", "--output", "binaural", "--hrtf", "" }, "--hrtf needs a SOFA file" },
        { { "in.wav", "--custom-filter", "" }, "--custom-filter needs a file name" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseCommandLine (c.arguments);
        // EXPECT lets the remaining cases run after a failure; the joined arguments show which one
        // it was.
        EXPECT_EQ (parsed.action, ParseResult::Action::error) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (parsed.message.contains (c.message)) << parsed.message;
    }
}

TEST_F (ConverterProgram, BadInputFailsWithAMessageAndLeavesNoFile)
{
    // The inputs differ from good.wav in one respect each: channel count or sample rate. good.wav
    // itself is valid, so its cases can fail only through the output file or the option.
    test::writeWav (folder.getChildFile ("stereo.wav"), noise (2, 4800, 1), 48000.0);
    test::writeWav (folder.getChildFile ("rate32k.wav"), noise (8, 3200, 2), 32000.0);
    test::writeWav (folder.getChildFile ("good.wav"), noise (8, 4800, 3), 48000.0);
    folder.getChildFile ("exists.wav").replaceWithText ("keep me");
    folder.getChildFile ("text.wav").replaceWithText ("not audio");

    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };

    const Case cases[] = {
        { { path ("stereo.wav"), "-o", path ("out1.wav") }, "has 2 channels" },
        { { path ("missing.wav"), "-o", path ("out2.wav") }, "no such file" },
        { { path ("text.wav"), "-o", path ("out3.wav") }, "not a readable" },
        { { path ("rate32k.wav"), "-o", path ("out4.wav") }, "44100, 48000, 88200, 96000, 192000 Hz" },
        { { path ("good.wav"), "-o", path ("exists.wav") }, "use --force" },
        { { path ("good.wav"), "-o", path ("out5.wav"), "--mic-type", "cardioid" }, "valid values" },
    };

    // Taken after all the inputs are written, so any difference later comes from the converter.
    // The listing includes hidden files, so a leftover temporary file counts too.
    const auto before = listing();
    for (const auto& c : cases)
    {
        const auto outcome = run (c.arguments);
        EXPECT_NE (outcome.exitCode, 0) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (outcome.output.contains (c.message)) << outcome.output;
        EXPECT_EQ (listing(), before) << outcome.output;
    }
    // The listing compares names only and would miss an overwritten file, so the content is
    // checked as well.
    EXPECT_EQ (folder.getChildFile ("exists.wav").loadFileAsString(), "keep me");
}

TEST_F (ConverterProgram, BatchInParallelGivesTheSameFilesAsOneAtATime)
{
    juce::StringArray inputs;
    for (int i = 0; i < 3; ++i)
    {
        const auto name = "take" + juce::String (i) + ".wav";
        // Lengths of 9000, 10000 and 11000 samples and separate seeds make every take different,
        // so results swapped between parallel jobs would show up.
        test::writeWav (folder.getChildFile (name), noise (8, 9000 + 1000 * i, 100 + i), 48000.0);
        inputs.add (folder.getChildFile (name).getFullPathName());
    }

    // Not created here: the converter has to make the folder itself.
    const auto batchDir = folder.getChildFile ("batch");
    // A copy, because the options are appended to it while inputs must keep only the file names
    // for the single runs.
    auto batch = inputs;
    batch.addArray ({ "--out-dir", batchDir.getFullPathName(), "--jobs", "3", "--output", "ambix1", "--bits", "24" });
    const auto outcome = run (batch);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    for (int i = 0; i < 3; ++i)
    {
        const auto single = folder.getChildFile ("single" + juce::String (i) + ".wav");
        const auto one = run ({ inputs[i], "-o", single.getFullPathName(), "--output", "ambix1", "--bits", "24" });
        ASSERT_EQ (one.exitCode, 0) << one.output;

        juce::MemoryBlock a, b;
        // With --out-dir the output name is built from the input name and the output format, as in
        // take0-ambix1.wav.
        ASSERT_TRUE (batchDir.getChildFile ("take" + juce::String (i) + "-ambix1.wav").loadFileAsData (a));
        ASSERT_TRUE (single.loadFileAsData (b));
        // Compares whole files, headers included, so anything that varies between runs, such as a
        // time stamp, would fail here.
        EXPECT_EQ (a, b) << i;
    }
}
} // namespace
