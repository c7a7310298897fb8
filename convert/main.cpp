// SPDX-License-Identifier: GPL-3.0-or-later
// tessaphone-convert: converts recorded A-format files with the converter's own processor.
#include "BinauralStage.h"
#include "ConvertSettings.h"
#include "FileConverter.h"
#include "Interruption.h"
#include "JobPlanner.h"
#include "ProgressDisplay.h"
#include "RunSummary.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
 #include <windows.h>

 #include <shellapi.h>
#endif

#include <atomic>
#include <cstdio>
#include <thread>

using namespace tessaphone::convert;

#if JUCE_WINDOWS
// Messages are written in UTF-8 (file names in any script): the console shows them so while the
// program runs, and gets its own code page back when it ends, also when the run is broken off
// with Ctrl+C or Ctrl+Break.
struct Utf8Console
{
    Utf8Console()
    {
        previous = GetConsoleOutputCP();
        SetConsoleCtrlHandler (restoreOnBreak, TRUE);
        SetConsoleOutputCP (CP_UTF8);
    }
    ~Utf8Console()
    {
        SetConsoleCtrlHandler (restoreOnBreak, FALSE);
        restore();
    }
    Utf8Console (const Utf8Console&) = delete;
    Utf8Console& operator= (const Utf8Console&) = delete;

    static void restore()
    {
        if (const UINT page = previous.exchange (0); page != 0)
            SetConsoleOutputCP (page);
    }

    // Runs on a thread of its own; FALSE lets the break end the program as usual.
    static BOOL WINAPI restoreOnBreak (DWORD)
    {
        restore();
        return FALSE;
    }

    static inline std::atomic<UINT> previous { 0 };
};
#endif

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
#if JUCE_WINDOWS
    const Utf8Console console;
    // argv holds the arguments in the ANSI code page, which cannot name every file: they are
    // read again from the UTF-16 command line.
    juce::ignoreUnused (argc, argv);
    int count = 0;
    auto** wide = CommandLineToArgvW (GetCommandLineW(), &count);
    if (wide == nullptr)
    {
        std::fprintf (stderr, "error: cannot read the command line\n");
        return 2;
    }
    for (int i = 1; i < count; ++i)
        arguments.add (juce::String (wide[i]));
    LocalFree (wide);
#else
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
#endif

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

    // From here on a run broken off removes its unfinished outputs (registered after the
    // console's own handler on Windows, so that it runs first).
    Interruption::install();

    // An unusable SOFA set stops the run before any take is touched.
    if (settings.binaural)
    {
        if (const auto checked = BinauralStage::checkSet (settings); checked.failed())
        {
            std::fprintf (stderr, "error: %s\n", checked.getErrorMessage().toRawUTF8());
            return 2;
        }
    }

    const auto jobs = planJobs (settings);

    RunSummary summary;
    std::vector<const ConversionJob*> runnable;
    juce::StringArray names;

    for (const auto& job : jobs)
    {
        if (job.kind == ConversionJob::Kind::convert)
        {
            runnable.push_back (&job);
            names.add (job.name);
            if (job.grouped && ! settings.quiet)
            {
                juce::StringArray files;
                for (const auto& input : job.inputs)
                    files.add (input.getFileName());
                std::fprintf (stderr, "%s: one take from the mono files %s\n", job.name.toRawUTF8(), files.joinIntoString (", ").toRawUTF8());
            }
        }
        else if (job.kind == ConversionJob::Kind::skip)
            summary.add (RunSummary::Outcome::skipped, job.name, job.reason);
        else
        {
            summary.add (RunSummary::Outcome::failed, job.name, job.reason);
            std::fprintf (stderr, "error: %s: %s\n", job.name.toRawUTF8(), job.reason.toRawUTF8());
        }
    }

    ProgressDisplay display (names, settings.quiet);
    std::atomic<int> next { 0 };

    // Each worker takes the next take and converts it with a processor of its own.
    auto worker = [&] {
        FileConverter converter (settings);
        for (int i = next++; i < (int) runnable.size(); i = next++)
        {
            const auto& job = *runnable[(size_t) i];
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto result = converter.convert (job.inputs, job.output, [&] (double f) { display.update (i, f); });
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            // A take broken off is not reported; one that was complete when the signal came is.
            if (Interruption::requested() && result.failed())
                break;

            juce::String message;
            if (result.failed())
            {
                // The summary names the take already: drop its path from the reason.
                message = result.getErrorMessage();
                const auto prefix = job.inputs.getFirst().getFullPathName() + ": ";
                summary.add (RunSummary::Outcome::failed, job.name,
                             job.inputs.size() == 1 && message.startsWith (prefix) ? message.substring (prefix.length()) : message);
            }
            else
            {
                message = job.name + " -> " + job.output.getFullPathName() + " (" + juce::String (seconds, 1) + " s)";
                for (const auto& note : converter.notes())
                    message << "\n  note: " << note;
                summary.add (RunSummary::Outcome::converted, job.name);
            }
            display.finished (i, message, result.wasOk());
        }
    };

    if (! runnable.empty())
    {
        const int cores = (int) juce::jmax (1u, std::thread::hardware_concurrency());
        const int jobCount = juce::jlimit (1, (int) runnable.size(), settings.jobs > 0 ? settings.jobs : cores);

        std::vector<std::thread> threads;
        for (int j = 1; j < jobCount; ++j)
            threads.emplace_back (worker);
        worker();
        for (auto& t : threads)
            t.join();
    }

    if (Interruption::requested())
    {
        display.interrupted();
        std::fprintf (stderr, "interrupted: the takes in progress are not written; earlier outputs are as they were\n");
        return Interruption::end();
    }

    if (! settings.quiet && (jobs.size() > 1 || summary.count (RunSummary::Outcome::converted) == 0))
        std::fprintf (stderr, "%s", summary.text().toRawUTF8());

    return summary.count (RunSummary::Outcome::failed) > 0 ? 1 : 0;
}
