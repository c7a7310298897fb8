// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace tessaphone::convert
{
// What became of every take in a run, for the closing summary; safe to add to from several
// threads.
class RunSummary
{
public:
    enum class Outcome
    {
        converted,
        skipped,
        failed
    };

    void add (Outcome outcome, const juce::String& name, const juce::String& detail = {});

    int count (Outcome outcome) const;

    // "3 converted, 1 skipped, 1 failed", then one line per skipped or failed take with its reason.
    juce::String text() const;

private:
    struct Entry
    {
        Outcome outcome;
        juce::String name, detail;
    };

    mutable std::mutex mutex;
    std::vector<Entry> entries;
};
} // namespace tessaphone::convert
