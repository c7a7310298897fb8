// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunSummary.h"

#include <algorithm>

namespace tessaphone::convert
{
// Collects the outcome of takes as they end and turns them into the closing text. One mutex guards
// the entries, which keep the order in which they were added.
void RunSummary::add (Outcome outcome, const juce::String& name, const juce::String& detail)
{
    const std::lock_guard<std::mutex> lock (mutex);
    entries.push_back ({ outcome, name, detail });
}

int RunSummary::count (Outcome outcome) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) std::count_if (entries.begin(), entries.end(), [outcome] (const Entry& e) { return e.outcome == outcome; });
}

juce::String RunSummary::text() const
{
    juce::String text;
    text << "Summary: " << count (Outcome::converted) << " converted, " << count (Outcome::skipped) << " skipped, "
         << count (Outcome::failed) << " failed\n";

    // Locked only after the counts: count() takes the same non-recursive mutex and would deadlock
    // if it were already held here.
    const std::lock_guard<std::mutex> lock (mutex);
    for (const auto outcome : { Outcome::skipped, Outcome::failed })
        for (const auto& entry : entries)
            if (entry.outcome == outcome)
                text << (outcome == Outcome::skipped ? "  skipped  " : "  failed   ") << entry.name << ": " << entry.detail << "\n";
    return text;
}
} // namespace tessaphone::convert
