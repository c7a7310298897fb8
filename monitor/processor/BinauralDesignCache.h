// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BinauralDesign.h"

#include <map>
#include <memory>
#include <mutex>

namespace tessaphone::monitor
{
// Decoder designs by set file and order, shared by the instances of a process: a session of
// monitors on one set designs it once. A design is kept while an instance holds it; a changed
// file (size or modification time) is designed anew.
class BinauralDesignCache
{
public:
    struct Design
    {
        std::shared_ptr<const BinauralFilters> filters; // nothing when the set failed
        juce::String error;                             // why, when it failed
    };

    // Reads and designs `file` for `order` unless a design is at hand. Any thread but the audio
    // thread; takes up to a second for a new design (others wait for it meanwhile).
    Design get (const juce::File& file, int order);

private:
    std::mutex lock;
    std::map<juce::String, std::weak_ptr<const BinauralFilters>> designs;
};
} // namespace tessaphone::monitor
