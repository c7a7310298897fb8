// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

namespace convert_test
{
// Eight (or any number of) channels of quiet white noise.
inline juce::AudioBuffer<float> noise (int channels, int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
    return buffer;
}

// The executable, run as a user would, in a scratch folder of its own.
class ConverterProgram : public testing::Test
{
protected:
    struct Outcome
    {
        int exitCode;
        juce::String output;
    };

    Outcome run (juce::StringArray arguments, bool quiet = true, int timeoutMs = 120000)
    {
        arguments.insert (0, TESSAPHONE_CONVERT_EXECUTABLE);
        if (quiet)
            arguments.add ("--quiet");
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        return { (int) process.getExitCode(), text };
    }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // Every file in the folder, hidden ones included.
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
            names.addIfNotAlreadyThere (f.getFileName());
        names.sort (false);
        return names;
    }

    test::TemporaryFolder scratch { "convert" };
    const juce::File& folder = scratch.get();
};
} // namespace convert_test
