// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArrayModel.h"
#include "FilterSet.h"

#include <array>
#include <complex>
#include <vector>

namespace tessaphone::filterdesign
{

// Designs the A-format to B-format FIR matrices from the array model.
//
// Per FFT bin, each row is a regularised least-squares fit of the capsule responses to
// its N3D harmonic over a Fibonacci grid of design directions. Above the aliasing
// frequency the rows are scaled to keep their diffuse-field power at its value there.
// The rows are then converted to SN3D, near-field compensated for the family's reference
// distance, delayed by 10 ms, brought to the time domain, truncated and faded.
//
// The arithmetic runs in a fixed order (no cache-dependent blocking), so the result is
// reproducible bit for bit on a given toolchain.
class FilterDesigner
{
public:
    static constexpr int defaultGridPoints = 2000;

    explicit FilterDesigner (int gridPoints = defaultGridPoints);

    // Designs the sets of all four families at one sample rate, in the order of
    // allFamilies (they share the least-squares solutions).
    std::vector<FilterSet> designRate (int sampleRate) const;

    // FFT size used for a filter length: the next power of two >= 4 x length.
    static int fftSize (int length);

    const ArrayModel& model() const { return model_; }

private:
    using RowVector = std::array<std::complex<double>, ArrayModel::numCapsules>;

    // N3D row vectors of one frequency: rows 0-7 with the standard limits and rows 4-7
    // with the low-noise limit, with their diffuse-field powers.
    struct BinSolution
    {
        std::array<RowVector, 8> rows;
        std::array<RowVector, 4> lowNoiseRows;
        std::array<double, 8> power;
        std::array<double, 4> lowNoisePower;
    };

    BinSolution solveBin (double frequency) const;

    ArrayModel model_;
    int gridPoints_;
    std::vector<double> cosines_; // capsules x directions, row-major
    std::vector<double> gains_;   // cardioid gain, same layout
    std::vector<double> targets_; // rows x directions, N3D
};

} // namespace tessaphone::filterdesign
