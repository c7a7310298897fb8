// SPDX-License-Identifier: GPL-3.0-or-later
// tessaphone-convert: converts recorded A-format files with the converter's own processor.
#include "ConvertSettings.h"
#include "FileConverter.h"
#include "ProgressDisplay.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace tessaphone::convert;

// Converts the files named on the command line with a group of threads that share one progress
// display. The workers also share the parsed settings, which they only read, an atomic counter
// that deals out file indices and an atomic count of failures. A file that fails is reported and
// the others carry on. The exit code is 0 for success or help, 1 if a conversion failed and 2 for
// a bad command line.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseCommandLine (arguments);
    if (parsed.action == ParseResult::Action::help)
    {
        std::printf ("%s", helpText().toRawUTF8());
        return 0;
    }
    if (parsed.action == ParseResult::Action::error)
    {
        std::fprintf (stderr, "error: %s\n", parsed.message.toRawUTF8());
        return 2;
    }

    const auto& settings = parsed.settings;
    juce::StringArray names;
    for (const auto& input : settings.inputs)
        names.add (input.getFileName());

    ProgressDisplay display (names, settings.quiet);
    std::atomic<int> next { 0 };
    std::atomic<int> failures { 0 };

    // Each worker takes the next file and converts it with a processor of its own.
    auto worker = [&] {
        FileConverter converter (settings);
        // The atomic increment gives each index to exactly one worker. A worker stops when it
        // draws an index past the last file.
        for (int i = next++; i < settings.inputs.size(); i = next++)
        {
            const auto& input = settings.inputs.getReference (i);
            const auto output = settings.outputFileFor (input);
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto result = converter.convert (input, output, [&] (double f) { display.update (i, f); });
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

            if (result.failed())
                ++failures;

            display.finished (i,
                              result.failed() ? result.getErrorMessage()
                                              : input.getFileName() + " -> " + output.getFullPathName() + " ("
                                                    + juce::String (seconds, 1) + " s)",
                              result.wasOk());
        }
    };

    const int cores = (int) juce::jmax (1u, std::thread::hardware_concurrency());
    // Three files on eight cores give three jobs. hardware_concurrency may return 0, which counts
    // as one core.
    const int jobs = juce::jlimit (1, settings.inputs.size(), settings.jobs > 0 ? settings.jobs : cores);

    std::vector<std::thread> threads;
    // Counting starts at 1 because the main thread works too. The workers hold references to
    // main's locals, so every thread is joined before main returns.
    for (int j = 1; j < jobs; ++j)
        threads.emplace_back (worker);
    worker();
    for (auto& t : threads)
        t.join();

    return failures > 0 ? 1 : 0;
}
