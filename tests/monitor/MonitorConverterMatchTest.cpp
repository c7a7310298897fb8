// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor sounds as the offline converter's binaural output: a take converted to ears by
// the converter, and the same take converted to ambiX and played through the monitor, agree
// sample for sample once the monitor's reported latency is allowed for.
#include "MonitorFixture.h"
#include "SofaSets.h"
#include "TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace monitor_test;

struct Program
{
    int exitCode;
    juce::String output;
};

Program runConverter (juce::StringArray arguments)
{
    arguments.insert (0, TESSAPHONE_CONVERT_EXECUTABLE);
    arguments.add ("--quiet");
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + arguments[0] };
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), text };
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

TEST (MonitorAndConverter, TheMonitorOnTheConvertersAmbiXSoundsAsTheConvertersBinauralOutput)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";

    const test::TemporaryFolder scratch { "monitor-match" };
    const auto& folder = scratch.get();

    // A take of eight capsules: quiet noise, each capsule its own, then a click.
    const int length = (int) (0.5 * rate);
    juce::AudioBuffer<float> take (8, length);
    juce::Random random (17);
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < length; ++i)
            take.setSample (c, i, i < length - 4800 ? 0.2f * (random.nextFloat() - 0.5f) : (i == length - 2400 ? 0.5f : 0.0f));
    const auto takeFile = folder.getChildFile ("take.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (takeFile), rate, 8, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (take, 0, length));
    }

    // The binaural output synthesises the R channel; the ambiX conversion is told to do the same.
    const auto earsFile = folder.getChildFile ("ears.wav"), fieldFile = folder.getChildFile ("field.wav");
    const auto toEars = runConverter ({ takeFile.getFullPathName(), "--output", "binaural", "-o", earsFile.getFullPathName() });
    ASSERT_EQ (toEars.exitCode, 0) << toEars.output;
    const auto toField = runConverter (
        { takeFile.getFullPathName(), "--output", "ambix2", "--r-channel", "on", "-o", fieldFile.getFullPathName() });
    ASSERT_EQ (toField.exitCode, 0) << toField.output;

    const auto converted = readWav (earsFile), field = readWav (fieldFile);
    ASSERT_EQ (converted.getNumChannels(), 2);
    ASSERT_EQ (field.getNumChannels(), 9);

    DesignKeeper designs;
    auto monitor = makeMonitor (2, 512);
    const int latency = monitor->getLatencySamples();
    ASSERT_GT (latency, 0);

    // The field, then silence long enough for the monitor's delay and the ears' tail.
    const int total = latency + converted.getNumSamples();
    ASSERT_GE (total, field.getNumSamples());
    juce::AudioBuffer<float> input (9, total);
    input.clear();
    for (int c = 0; c < 9; ++c)
        input.copyFrom (c, 0, field, c, 0, field.getNumSamples());
    const auto ears = render (*monitor, input, { 512 });

    float largest = 0.0f;
    int where = 0;
    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < converted.getNumSamples(); ++i)
        {
            const float difference = std::abs (ears.getSample (ear, latency + i) - converted.getSample (ear, i));
            if (difference > largest)
            {
                largest = difference;
                where = i;
            }
        }
    std::printf ("latency %d samples, %d samples compared, peak %.4f, largest difference %.3e at sample %d\n", latency,
                 converted.getNumSamples(), peak (converted), largest, where);
    EXPECT_LT (largest, 1.0e-5f) << "at sample " << where;
    EXPECT_GT (peak (converted), 0.01f);
}
} // namespace
