// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArrayModel.h"
#include "FilterSet.h"

#include <array>
#include <vector>

namespace tessaphone::filterdesign
{

// Accuracy figures of one 1/12-octave band.
struct BandMetrics
{
    double frequency = 0.0; // band centre, Hz
    // Spatial correlation of each order's output with the ideal SN3D harmonics (plane waves).
    std::array<double, 3> correlation {};
    // Real part of the normalised inner product: near 1 when the output is also in phase
    // with the harmonics, negative for a polarity or phase-sign error.
    std::array<double, 3> inPhaseCorrelation {};
    // Output power of each order relative to the ideal harmonics, dB (plane waves).
    std::array<double, 3> levelDb {};
    // The same for a point source at the set's reference distance.
    std::array<double, 3> pointSourceLevelDb {};
    // White-noise gain of the worst row of each order, N3D-normalised, dB re one capsule.
    std::array<double, 3> noiseDb {};
    // RMS and maximum angle between the first-order intensity vector and the source, degrees.
    double directionRmsDegrees = 0.0;
    double directionMaxDegrees = 0.0;
};

struct SetEvaluation
{
    Family family = Family::Type1;
    int sampleRate = 0;
    std::vector<BandMetrics> bands;
};

// Simulates plane waves and point sources from a dense direction grid through a stored
// filter set, in the frequency domain, and measures it against ideal harmonics.
class FilterEvaluator
{
public:
    static constexpr int defaultDirections = 2025;
    static constexpr double lowestBandHz = 20.0;

    explicit FilterEvaluator (int directions = defaultDirections);

    SetEvaluation evaluate (const FilterSet& set) const;

    // Highest band centre evaluated: 20 kHz or 0.9 x Nyquist, whichever is lower.
    static double highestFrequency (int sampleRate);

    // Centres of the 1/12-octave bands (1 kHz x 2^(k/12)) from 20 Hz to highestFrequency.
    static std::vector<double> bandCentres (int sampleRate);

    // Frequency responses of a set with the modelling delay removed, M(row, capsule), at
    // the given frequencies (direct evaluation, used for spot checks).
    static std::vector<Eigen::MatrixXcd> responseAt (const FilterSet& set, const std::vector<double>& frequencies);

private:
    ArrayModel model_;
    Eigen::Matrix3Xd directions_;
    Eigen::MatrixXd cosines_;
    Eigen::MatrixXd targets_; // produced rows x directions, SN3D
};

} // namespace tessaphone::filterdesign
