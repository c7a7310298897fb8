// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MatrixFilterSet.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaphone
{
// The built-in filter sets that processors in the process have prepared, by choice and engine
// layout (which includes the rate), held weakly: instances with the same choice at the same
// rate and block size run one copy, which goes away with the last instance that uses it.
// Held through a juce::SharedResourcePointer. Off the audio thread only.
class FilterSetCache
{
public:
    using Builder = std::function<std::unique_ptr<MatrixFilterSet>()>;

    // The set for this key: the one in use elsewhere, or a new one from `build` (nothing when
    // it fails). Builds run one at a time, so one key is never built twice at once.
    std::shared_ptr<const MatrixFilterSet> get (int choice, int layoutId, const Builder& build)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.set.expired(); }),
                       entries.end());

        for (const auto& entry : entries)
            if (entry.choice == choice && entry.layoutId == layoutId)
                if (auto live = entry.set.lock())
                    return live;

        std::shared_ptr<const MatrixFilterSet> made = build();
        if (made != nullptr)
            entries.push_back ({ choice, layoutId, made });
        return made;
    }

    // Sets alive now (for inspection).
    int countLive() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.set.expired(); });
    }

private:
    struct Entry
    {
        int choice = 0;
        int layoutId = 0;
        std::weak_ptr<const MatrixFilterSet> set;
    };

    mutable std::mutex mutex;
    std::vector<Entry> entries;
};
} // namespace tessaphone
