// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralDesignCache.h"

#include <exception>

namespace tessaphone::monitor
{
BinauralDesignCache::Design BinauralDesignCache::get (const juce::File& file, int order)
{
    const auto key = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
        + juce::String (file.getLastModificationTime().toMilliseconds()) + "|" + juce::String (order);

    const std::lock_guard<std::mutex> guard (lock);
    if (const auto found = designs.find (key); found != designs.end())
        if (auto filters = found->second.lock())
            return { std::move (filters), {} };

    // Loading and designing fail with a reason rather than throw; what is left (the memory of a
    // few objects running out) is caught here, so that nothing leaves a caller's thread.
    try
    {
        HrtfSet set;
        if (auto loaded = HrtfSet::load (file, set); loaded.failed())
            return { nullptr, loaded.getErrorMessage() };

        auto designed = std::make_shared<BinauralFilters>();
        if (auto result = BinauralDesign::design (set, order, *designed); result.failed())
            return { nullptr, result.getErrorMessage() };

        // Entries whose designs nobody holds any more go as new ones come.
        for (auto it = designs.begin(); it != designs.end();)
            it = it->second.expired() ? designs.erase (it) : std::next (it);

        designs[key] = designed;
        return { std::move (designed), {} };
    }
    catch (const std::exception&)
    {
        return { nullptr, "too large for the memory at hand" };
    }
}
} // namespace tessaphone::monitor
