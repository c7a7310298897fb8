// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralStage.h"

#include <cstring>

#if TESSAPHONE_HAS_BINAURAL
 #include "BinauralDecoder.h"
 #include "HrtfSet.h"

 #include <map>
 #include <mutex>
#endif

namespace tessaphone::convert
{
#if TESSAPHONE_HAS_BINAURAL
namespace
{
// Designs already made in this run, by set file (with its size and modification time):
// the takes of a batch share one design instead of each making its own.
std::mutex designsLock;
// Guarded by designsLock. Entries are added and never erased, so a design lives as long as the
// process, and the const pointer lets several takes read one design.
std::map<juce::String, std::shared_ptr<const BinauralFilters>> designs;

// Takes the design from `designs` when it is there, else loads the set and designs it. A failure
// stores nothing, so a later call tries again.
juce::Result designFor (const juce::File& file, std::shared_ptr<const BinauralFilters>& filters)
{
    // Size and modification time are in the key so that a set replaced on disk during the run is
    // designed afresh instead of matching the old entry.
    const auto key = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
        + juce::String (file.getLastModificationTime().toMilliseconds());
    {
        const std::lock_guard<std::mutex> lock (designsLock);
        if (const auto found = designs.find (key); found != designs.end())
        {
            filters = found->second;
            return juce::Result::ok();
        }
    }

    // The lock is not held while loading and designing, so takes whose design is already there
    // need not wait. Two threads that miss together may both do the work.
    HrtfSet set;
    if (auto loaded = HrtfSet::load (file, set); loaded.failed())
        return loaded;

    auto designed = std::make_shared<BinauralFilters>();
    if (auto result = BinauralDesign::design (set, 2, *designed); result.failed())
        return result;

    const std::lock_guard<std::mutex> lock (designsLock);
    // emplace keeps an entry that another thread added in the meantime and returns it, so both
    // callers share one design and the duplicate is discarded.
    filters = designs.emplace (key, std::move (designed)).first->second;
    return juce::Result::ok();
}
} // namespace

struct BinauralStage::Impl
{
    BinauralDecoder decoder { 2 };
    juce::AudioBuffer<float> ears;
    int toSkip = 0;
};

BinauralStage::BinauralStage() : impl (std::make_unique<Impl>()) {}
BinauralStage::~BinauralStage() = default;

juce::File BinauralStage::setFileFor (const ConvertSettings& settings)
{
    return settings.hrtf != juce::File() ? settings.hrtf : HrtfSet::findDefault();
}

juce::Result BinauralStage::checkSet (const ConvertSettings& settings)
{
    const auto file = setFileFor (settings);
    if (file == juce::File())
    {
 #if JUCE_WINDOWS
        const juce::String remedy = "put a set named default.sofa beside the program";
 #else
        const juce::String remedy = "install libmysofa1";
 #endif
        return juce::Result::fail ("no SOFA set of head-related responses is installed (looked for "
                                   + HrtfSet::defaultLocations().joinIntoString (", ") + "); " + remedy
                                   + " or name a set with --hrtf FILE");
    }

    // The pointer is dropped on return; what stays is the entry in `designs`, which a later
    // prepare finds if the file is unchanged.
    std::shared_ptr<const BinauralFilters> filters;
    return designFor (file, filters);
}

juce::Result BinauralStage::prepare (const ConvertSettings& settings, double sampleRate, int maximumBlockSize)
{
    const auto file = setFileFor (settings);
    if (file == juce::File())
        return checkSet (settings);

    std::shared_ptr<const BinauralFilters> filters;
    if (auto designed = designFor (file, filters); designed.failed())
        return designed;

    if (! impl->decoder.prepare (*filters, sampleRate, maximumBlockSize))
        return juce::Result::fail ("the binaural filters from " + file.getFullPathName() + " do not fit "
                                   + juce::String (sampleRate, 0) + " Hz");

    impl->ears.setSize (2, maximumBlockSize);
    impl->toSkip = impl->decoder.getLatency();
    return juce::Result::ok();
}

// A filter of 256 taps rings for 255 samples after its last input; the clamp turns a length of 0
// into 0, not -1.
int BinauralStage::getTail() const noexcept { return juce::jmax (0, impl->decoder.getFilterLength() - 1); }

int BinauralStage::getLatency() const noexcept { return impl->decoder.getLatency(); }

const juce::AudioBuffer<float>& BinauralStage::process (const juce::AudioBuffer<float>& ambiX, int offset, int n, int& produced)
{
    const float* in[9];
    for (int c = 0; c < 9; ++c)
        in[c] = ambiX.getReadPointer (c, offset);
    auto& ears = impl->ears;
    impl->decoder.process (in, ears.getWritePointer (0), ears.getWritePointer (1), n);

    // The delay can span blocks. With toSkip 300 and n 256, the first call skips 256 and produces
    // 0, the second skips 44 and produces 212, and later ones skip nothing.
    const int skip = juce::jmin (impl->toSkip, n);
    impl->toSkip -= skip;
    produced = n - skip;
    // Source and destination can overlap (44 skipped, 212 kept), which memcpy does not allow.
    if (skip > 0 && produced > 0)
        for (int ear = 0; ear < 2; ++ear)
            std::memmove (ears.getWritePointer (ear), ears.getReadPointer (ear, skip), sizeof (float) * (size_t) produced);
    return ears;
}
#else
struct BinauralStage::Impl
{
    // Stays empty; process needs a buffer to return a reference to.
    juce::AudioBuffer<float> ears;
};

BinauralStage::BinauralStage() : impl (std::make_unique<Impl>()) {}
BinauralStage::~BinauralStage() = default;

juce::File BinauralStage::setFileFor (const ConvertSettings& settings) { return settings.hrtf; }

juce::Result BinauralStage::checkSet (const ConvertSettings&)
{
    return juce::Result::fail ("this build of the converter has no binaural output (it was built without libmysofa)");
}

juce::Result BinauralStage::prepare (const ConvertSettings& settings, double, int) { return checkSet (settings); }

int BinauralStage::getTail() const noexcept { return 0; }

int BinauralStage::getLatency() const noexcept { return 0; }

const juce::AudioBuffer<float>& BinauralStage::process (const juce::AudioBuffer<float>&, int, int, int& produced)
{
    produced = 0;
    return impl->ears;
}
#endif
} // namespace tessaphone::convert
