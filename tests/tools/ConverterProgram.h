// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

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

#if ! JUCE_WINDOWS
// The converter as a child process of its own, for tests that send it signals or must not wait
// for it forever: its messages go to `log`; `prefix` runs it through another program (a shell
// that sets a limit first). Killed when the test lets go of it still running.
class ConverterChild
{
public:
    ConverterChild (const juce::StringArray& arguments, const juce::File& log, const juce::StringArray& prefix = {})
        : logFile (log)
    {
        auto all = prefix;
        all.add (TESSAPHONE_CONVERT_EXECUTABLE);
        all.addArray (arguments);
        std::vector<std::string> texts;
        for (const auto& a : all)
            texts.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& t : texts)
            argv.push_back (t.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ConverterChild()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    void signal (int number) const { ::kill (pid, number); }

    // False if it still runs.
    bool poll()
    {
        if (pid <= 0)
            return true;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) != pid)
            return false;
        pid = -1;
        signalled = WIFSIGNALED (status);
        code = signalled ? WTERMSIG (status) : WEXITSTATUS (status);
        return true;
    }

    // Waits up to `seconds`; a child still running then is killed and counted as hanging.
    bool waitFor (double seconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (! poll())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
                pid = -1;
                hung = true;
                return false;
            }
            juce::Thread::sleep (2);
        }
        return true;
    }

    juce::String messages() const { return logFile.loadFileAsString(); }

    bool hung = false;
    bool signalled = false;
    int code = -1; // the exit status, or the signal that ended it

private:
    juce::File logFile;
    pid_t pid = -1;
};
#endif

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
