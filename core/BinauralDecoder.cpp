// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralDecoder.h"

namespace tessaphone
{
BinauralDecoder::BinauralDecoder (int order) : convolver ((order + 1) * (order + 1), 2) {}

bool BinauralDecoder::prepare (const BinauralFilters& filters, double sampleRate, int maximumBlockSize)
{
    if (filters.numInputs() != convolver.getNumInputs())
        return false;

    convolver.prepare (sampleRate, maximumBlockSize);
    auto set = convolver.makeFilterSet (filters.responses, filters.sampleRate, 0.0);
    if (set == nullptr)
        return false;

    convolver.install (std::move (set));
    convolver.reset();
    latency = juce::roundToInt (filters.delay * sampleRate / filters.sampleRate);
    return true;
}

void BinauralDecoder::process (const float* const* ambiX, float* left, float* right, int n) noexcept
{
    float* ears[] = { left, right };
    convolver.process (ambiX, convolver.getNumInputs(), ears, n);
}

int BinauralDecoder::getFilterLength() const noexcept
{
    const auto* set = convolver.getCurrentSet();
    return set != nullptr ? set->length : 0;
}
} // namespace tessaphone
