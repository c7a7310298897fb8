// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tessaphone
{
// A real transform of one size in both directions, with the spectrum in split form (real
// parts and imaginary parts in separate arrays, size / 2 + 1 bins each) so that the
// frequency-domain multiply-accumulate runs on plain float vectors. Unnormalised: inverse
// (forward (x)) is size * x.
//
// Plans are made on construction, under a process-wide lock because the planner is not
// thread-safe; running a plan is, so one instance serves the audio thread and a background
// worker at once, each with scratch space of its own (getScratchSize() floats). Every array
// handed in must be 64-byte aligned (AlignedFloats).
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    int getScratchSize() const noexcept;

    // in: size samples, overwritten. re, im: getNumBins() values each.
    void forward (float* in, float* re, float* im, float* scratch) const noexcept;

    // re, im: getNumBins() values each. out: size samples.
    void inverse (const float* re, const float* im, float* out, float* scratch) const noexcept;

private:
    int size;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace tessaphone
