// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BinauralDesign.h"
#include "MatrixConvolver.h"

namespace tessaphone
{
// Renders ambiX (ACN/SN3D) to two ears with a designed filter set: a MatrixConvolver of
// (order + 1)^2 inputs by two rows. The output lasts getFilterLength() - 1 samples longer
// than the input; the filters' own delay (BinauralFilters::delay) is getLatency().
class BinauralDecoder
{
public:
    explicit BinauralDecoder (int order = 2);

    int getNumInputs() const noexcept { return convolver.getNumInputs(); }

    // Sizes the engine and installs the filters, resampled to `sampleRate`. Not while
    // process() runs; false when the filters do not fit the decoder or the engine.
    bool prepare (const BinauralFilters& filters, double sampleRate, int maximumBlockSize);

    void reset() { convolver.reset(); }

    // Asks the audio thread to clear the history at the start of its next call; any thread.
    void requestReset() noexcept { convolver.requestReset(); }

    // Another set for the prepared rate and layout, to be offered with post(): any thread but
    // the audio thread, not at the same time as prepare(). Nothing when it does not fit.
    std::unique_ptr<MatrixFilterSet> makeSet (const BinauralFilters& filters) const;

    // Offers a set; the audio thread crossfades to it at its next partition (see MatrixConvolver).
    void post (std::shared_ptr<const MatrixFilterSet> set) { convolver.post (std::move (set)); }

    // Releases sets the audio thread has let go of. Not on the audio thread.
    void collectRetired() { convolver.collectRetired(); }

    // The filters' delay at `sampleRate`, in whole samples.
    static int latencyOf (const BinauralFilters& filters, double sampleRate) noexcept;

    // ambiX[c] for c < getNumInputs(); any n. Never allocates, locks or waits.
    void process (const float* const* ambiX, float* left, float* right, int n) noexcept;

    // Taps of the installed filters at the processing rate (0 before prepare()).
    int getFilterLength() const noexcept;

    // The filters' delay at the processing rate, in whole samples.
    int getLatency() const noexcept { return latency; }

private:
    MatrixConvolver convolver;
    int latency = 0;
};
} // namespace tessaphone
