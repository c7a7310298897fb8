// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealFft.h"

#include "AlignedFloats.h"

#include <fftw3.h>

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

// The transforms run on the library's interleaved spectra, through scratch space: its split
// real transforms take a slower path (2.6 times slower at 1024 points here), and the copy into
// split form costs no more than the one a split plan needs anyway.
static size_t paddedBins (int size) { return AlignedFloats::padded ((size_t) size / 2 + 1); }

RealFft::RealFft (int n) : size (n)
{
    // Planning arrays with the alignment that every later array has.
    AlignedFloats samples ((size_t) size), scratch ((size_t) getScratchSize());
    auto* spectrum = reinterpret_cast<fftwf_complex*> (scratch.get());

    // Plans chosen by estimate, not by timing trial runs: the same input gives the same output
    // bit for bit in every run (a converted file can be compared with an earlier conversion).
    const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;

    const std::lock_guard<std::mutex> lock (plannerLock());
    forwardPlan = fftwf_plan_dft_r2c_1d (size, samples.get(), spectrum, flags);
    inversePlan = fftwf_plan_dft_c2r_1d (size, spectrum, samples.get(), flags);
    jassert (forwardPlan != nullptr && inversePlan != nullptr);
}

int RealFft::getScratchSize() const noexcept { return (int) (2 * paddedBins (size)); }

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void RealFft::forward (float* in, float* re, float* im, float* scratch) const noexcept
{
    const auto bins = (size_t) getNumBins();
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), in, reinterpret_cast<fftwf_complex*> (scratch));
    for (size_t k = 0; k < bins; ++k)
    {
        re[k] = scratch[2 * k];
        im[k] = scratch[2 * k + 1];
    }
}

void RealFft::inverse (const float* re, const float* im, float* out, float* scratch) const noexcept
{
    const auto bins = (size_t) getNumBins();
    for (size_t k = 0; k < bins; ++k)
    {
        scratch[2 * k] = re[k];
        scratch[2 * k + 1] = im[k];
    }
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (scratch), out);
}
} // namespace tessaphone
