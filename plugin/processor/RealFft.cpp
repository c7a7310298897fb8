// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealFft.h"

#include "AlignedFloats.h"

#include <fftw3.h>

#include <cstring>
#include <juce_core/juce_core.h>
#include <mutex>

namespace tessaphone
{
namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

// A plan for split arrays only runs on arrays whose imaginary part lies as far from the real
// part as when it was made: every transform goes through scratch space of that layout.
static size_t imaginaryOffset (int size) { return AlignedFloats::padded ((size_t) size / 2 + 1); }

RealFft::RealFft (int n) : size (n)
{
    // Planning arrays with the alignment and layout that every later array has.
    AlignedFloats samples ((size_t) size), scratch ((size_t) getScratchSize());
    float* re = scratch.get();
    float* im = re + imaginaryOffset (size);

    // Plans chosen by estimate, not by timing trial runs: the same input gives the same output
    // bit for bit in every run (a converted file can be compared with an earlier conversion).
    fftwf_iodim dim { size, 1, 1 };
    const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;

    const std::lock_guard<std::mutex> lock (plannerLock());
    forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, samples.get(), re, im, flags);
    inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, re, im, samples.get(), flags);
    jassert (forwardPlan != nullptr && inversePlan != nullptr);
}

int RealFft::getScratchSize() const noexcept { return (int) (2 * imaginaryOffset (size)); }

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void RealFft::forward (float* in, float* re, float* im, float* scratch) const noexcept
{
    const auto bins = (size_t) getNumBins();
    float* sRe = scratch;
    float* sIm = scratch + imaginaryOffset (size);
    fftwf_execute_split_dft_r2c (static_cast<fftwf_plan> (forwardPlan), in, sRe, sIm);
    std::memcpy (re, sRe, bins * sizeof (float));
    std::memcpy (im, sIm, bins * sizeof (float));
}

void RealFft::inverse (const float* re, const float* im, float* out, float* scratch) const noexcept
{
    const auto bins = (size_t) getNumBins();
    float* sRe = scratch;
    float* sIm = scratch + imaginaryOffset (size);
    std::memcpy (sRe, re, bins * sizeof (float));
    std::memcpy (sIm, im, bins * sizeof (float));
    fftwf_execute_split_dft_c2r (static_cast<fftwf_plan> (inversePlan), sRe, sIm, out);
}
} // namespace tessaphone
