// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressDisplay.h"

#include <cstdio>
#include <unistd.h>

namespace tessaphone::convert
{
// Reports the progress of files converted at once on stderr. Each update() stores one file's
// fraction, then either redraws a single bar averaged over the files or, off a terminal, prints a
// line when a new quarter is reached; finished() prints the file's result and counts it in done.
// One mutex guards this state and keeps output lines whole, so redraw(), which takes no lock
// itself, must be called with it held. File indexes are positions in names and are not checked.
ProgressDisplay::ProgressDisplay (const juce::StringArray& n, bool q)
    : names (n), fractions ((size_t) n.size(), 0.0), lastQuarter ((size_t) n.size(), 0), quiet (q), terminal (isatty (fileno (stderr)) != 0)
{
}

void ProgressDisplay::update (int file, double fraction)
{
    if (quiet)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    fractions[(size_t) file] = fraction;

    if (terminal)
    {
        redraw();
        return;
    }

    // Truncated to whole quarters: 0.6 gives 2 and prints 50%. A jump from 0.2 to 0.8 prints 75%
    // alone, and 4 is left to finished().
    const int quarter = (int) (fraction * 4.0);
    if (quarter > lastQuarter[(size_t) file] && quarter < 4)
    {
        lastQuarter[(size_t) file] = quarter;
        std::fprintf (stderr, "%s: %d%%\n", names[file].toRawUTF8(), quarter * 25);
    }
}

void ProgressDisplay::finished (int file, const juce::String& message, bool ok)
{
    const std::lock_guard<std::mutex> lock (mutex);
    ++done;
    fractions[(size_t) file] = 1.0;

    if (terminal && ! quiet)
        std::fprintf (stderr, "\r\033[K");

    // Errors are printed even when quiet.
    if (! ok)
        std::fprintf (stderr, "error: %s\n", message.toRawUTF8());
    else if (! quiet)
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

    if (terminal && ! quiet && done < names.size())
        redraw();
}

void ProgressDisplay::interrupted()
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (terminal && ! quiet)
        std::fprintf (stderr, "\r\033[K");
}

void ProgressDisplay::redraw()
{
    double sum = 0.0;
    for (double f : fractions)
        sum += f;
    const double overall = sum / (double) juce::jmax (1, names.size());

    constexpr int width = 40;
    const int filled = (int) (overall * width);
    juce::String bar;
    bar << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled) << "] "
        << juce::String (juce::roundToInt (overall * 100.0)) << "%  " << done << "/" << names.size() << " files";
    std::fprintf (stderr, "%s", bar.toRawUTF8());
    std::fflush (stderr);
}
} // namespace tessaphone::convert
