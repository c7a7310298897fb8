// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FilterEvaluator.h"

#include <string>
#include <vector>

namespace tessaphone::filterdesign
{

// The band figure a criterion looks at.
enum class Metric
{
    Correlation,
    InPhaseCorrelation,
    Level,
    PointSourceLevel,
    Noise,
    DirectionRms,
    DirectionMax
};

// One accuracy requirement: a figure of the bands whose centres lie within
// [lowHz, highHz] (highHz clipped to the evaluated range) must stay within
// [minimum, maximum].
struct Criterion
{
    std::string label;
    Metric metric;
    int order; // 0-2; ignored for the direction figures
    double lowHz;
    double highHz;
    double minimum;
    double maximum;
};

struct CriterionResult
{
    Criterion criterion;
    double lowest = 0.0;  // smallest value over the bands
    double highest = 0.0; // largest value over the bands
    double lowestHz = 0.0;
    double highestHz = 0.0;
    double highHzUsed = 0.0; // upper range limit after clipping
    int bands = 0;
    bool passed = false;
};

// Accuracy requirements every filter set must meet, and their checking.
class AccuracyCriteria
{
public:
    static std::vector<Criterion> forFamily (Family family);

    static std::vector<CriterionResult> check (const SetEvaluation& evaluation);

    static bool allPassed (const std::vector<CriterionResult>& results);

    // Value of a criterion's figure in one band.
    static double value (const BandMetrics& band, Metric metric, int order);
};

} // namespace tessaphone::filterdesign
