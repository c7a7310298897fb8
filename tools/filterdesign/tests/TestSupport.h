// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FilterEvaluator.h"
#include "FilterSet.h"

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace tessaphone::filterdesign::test
{

// A stored filter set: family and sample rate.
struct SetId
{
    Family family;
    int sampleRate;
};

// All twenty stored sets.
std::vector<SetId> allSets();

// gtest parameter name, e.g. "Type1LN_48000".
std::string setName (const SetId& id);

// Path of a committed filter file.
std::string storedPath (const SetId& id);

// The committed set, decoded as a reader would; loaded once per run.
const FilterSet& storedSet (const SetId& id);

// Evaluation of the committed set; computed once per run.
const SetEvaluation& storedEvaluation (const SetId& id);

// SN3D real spherical harmonics in ACN order 0-8 written from azimuth and elevation,
// independent of the library's Cartesian formulas.
std::array<double, 9> closedFormSn3d (double azimuth, double elevation);

// Capsule axis angles (radians), written out from the array layout independently of the
// library's model.
double capsuleAzimuth (int capsule);
double capsuleElevation (int capsule);

// Worst values of a band figure over the bands whose centres lie in [lowHz, highHz].
struct FigureRange
{
    double lowest;
    double highest;
    int bands;
};

template <typename Figure>
FigureRange figureRange (const SetEvaluation& evaluation, double lowHz, double highHz, Figure figure)
{
    FigureRange range { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0 };
    for (const BandMetrics& band : evaluation.bands)
    {
        if (band.frequency < lowHz || band.frequency > highHz)
            continue;
        const double v = figure (band);
        // NaN must not pass unnoticed: it becomes both extremes.
        range.lowest = (v >= range.lowest) ? range.lowest : v;
        range.highest = (v <= range.highest) ? range.highest : v;
        ++range.bands;
    }
    return range;
}

} // namespace tessaphone::filterdesign::test
