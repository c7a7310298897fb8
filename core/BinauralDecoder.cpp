// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralDecoder.h"

namespace tessaphone
{
// Wraps a matrix convolver as a two-ear renderer: prepare() sizes it and installs a first filter
// set, process() runs it, and later sets come from makeSet() and go in through post().
BinauralDecoder::BinauralDecoder (int order) : convolver ((order + 1) * (order + 1), 2) {}

bool BinauralDecoder::prepare (const BinauralFilters& filters, double sampleRate, int maximumBlockSize)
{
    if (filters.numInputs() != convolver.getNumInputs())
        return false;

    // Must precede makeSet(), which builds for the rate and layout prepared here.
    convolver.prepare (sampleRate, maximumBlockSize);
    auto set = makeSet (filters);
    if (set == nullptr)
        return false;

    convolver.install (std::move (set));
    convolver.reset();
    latency = latencyOf (filters, sampleRate);
    return true;
}

std::unique_ptr<MatrixFilterSet> BinauralDecoder::makeSet (const BinauralFilters& filters) const
{
    // Repeated from prepare() because callers also come here directly for sets to post().
    if (filters.numInputs() != convolver.getNumInputs())
        return nullptr;
    return convolver.makeFilterSet (filters.responses, filters.sampleRate, 0.0);
}

int BinauralDecoder::latencyOf (const BinauralFilters& filters, double sampleRate) noexcept
{
    // A delay of 150 samples at 48000 Hz becomes 300 at 96000 Hz.
    return juce::roundToInt (filters.delay * sampleRate / filters.sampleRate);
}

void BinauralDecoder::process (const float* const* ambiX, float* left, float* right, int n) noexcept
{
    // Left first, matching ear 0 in the filter layout.
    float* ears[] = { left, right };
    convolver.process (ambiX, convolver.getNumInputs(), ears, n);
}

int BinauralDecoder::getFilterLength() const noexcept
{
    const auto* set = convolver.getCurrentSet();
    return set != nullptr ? set->length : 0;
}
} // namespace tessaphone
