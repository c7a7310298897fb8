// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace tessaphone::convert
{
// Progress of several conversions at once: a bar redrawn in place on a terminal, or a plain
// line per file every quarter when the output is not a terminal.
class ProgressDisplay
{
public:
    ProgressDisplay (const juce::StringArray& names, bool quiet);

    void update (int file, double fraction);
    void finished (int file, const juce::String& message, bool ok);

    // The run was broken off: the bar is cleared for the last message.
    void interrupted();

private:
    void redraw();

    std::mutex mutex;
    juce::StringArray names;
    std::vector<double> fractions;
    std::vector<int> lastQuarter;
    bool quiet;
    bool terminal;
    int done = 0;
};
} // namespace tessaphone::convert
