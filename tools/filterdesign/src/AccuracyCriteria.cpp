// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccuracyCriteria.h"

#include <algorithm>
#include <limits>

namespace tessaphone::filterdesign
{

namespace
{
// Holds the table of accuracy limits and tests an evaluated filter set against it. check() takes
// the table for the set's family, finds the extremes of the requested figure over the bands in
// range through value(), and compares them with the limits; allPassed() then reduces the results
// to one verdict. An infinite limit leaves that side open, so a criterion can be one-sided without
// a special case in check().
constexpr double unbounded = std::numeric_limits<double>::infinity();
constexpr double lowest = FilterEvaluator::lowestBandHz;
constexpr double highest = 20000.0;
} // namespace

// The low-noise families trade order 2 level for less noise: their level may fall to -3 dB and is
// tested from 2000 Hz instead of 1250 Hz, while the noise limit drops from 25 to 15 dB. Ranges may
// overlap, and a band must then meet every criterion that covers it. Both ends are inclusive, so a
// band at exactly 5000 Hz falls under both order 2 level entries: -3 to 0 and -1.5 to 1.5 leave
// -1.5 to 0 dB for a low-noise set.
std::vector<Criterion> AccuracyCriteria::forFamily (Family family)
{
    const bool ln = isLowNoise (family);
    return {
        { "order 0 correlation", Metric::Correlation, 0, 50.0, 8000.0, 0.96, unbounded },
        { "order 0 level (dB)", Metric::Level, 0, 50.0, 16000.0, -0.1, 0.1 },
        { "order 1 correlation", Metric::Correlation, 1, lowest, 4000.0, 0.99, unbounded },
        { "order 1 correlation", Metric::Correlation, 1, lowest, 8000.0, 0.91, unbounded },
        { "order 1 level (dB)", Metric::Level, 1, 200.0, 16000.0, -0.5, 0.5 },
        { "order 1 level, point source at d_ref (dB)", Metric::PointSourceLevel, 1, 63.0, 16000.0, -0.6, 0.6 },
        { "order 2 correlation", Metric::Correlation, 2, 500.0, 5000.0, 0.92, unbounded },
        ln ? Criterion { "order 2 level (dB)", Metric::Level, 2, 2000.0, 5000.0, -3.0, 0.0 }
           : Criterion { "order 2 level (dB)", Metric::Level, 2, 1250.0, 5000.0, -1.0, 0.0 },
        { "order 2 level (dB)", Metric::Level, 2, 5000.0, 16000.0, ln ? -1.5 : -1.0, ln ? 1.5 : 1.0 },
        { "order 0 noise (dB re capsule)", Metric::Noise, 0, lowest, highest, -unbounded, 7.5 },
        { "order 1 noise (dB re capsule)", Metric::Noise, 1, lowest, highest, -unbounded, 7.0 },
        { "order 2 noise (dB re capsule)", Metric::Noise, 2, lowest, highest, -unbounded, ln ? 15.0 : 25.0 },
        { "direction error RMS (deg)", Metric::DirectionRms, 0, lowest, 1000.0, -unbounded, 0.5 },
        { "direction error RMS (deg)", Metric::DirectionRms, 0, lowest, 4000.0, -unbounded, 4.0 },
        { "direction error max (deg)", Metric::DirectionMax, 0, lowest, 4000.0, -unbounded, 7.0 },
        { "order 0 in-phase correlation", Metric::InPhaseCorrelation, 0, 500.0, 4000.0, 0.8, unbounded },
        { "order 1 in-phase correlation", Metric::InPhaseCorrelation, 1, 500.0, 4000.0, 0.8, unbounded },
        { "order 2 in-phase correlation", Metric::InPhaseCorrelation, 2, 500.0, 4000.0, 0.8, unbounded },
    };
}

double AccuracyCriteria::value (const BandMetrics& band, Metric metric, int order)
{
    // Indexes the per-order figures, so order must be valid for them even though the direction
    // figures ignore it.
    const auto n = static_cast<std::size_t> (order);
    switch (metric)
    {
        case Metric::Correlation: return band.correlation[n];
        case Metric::InPhaseCorrelation: return band.inPhaseCorrelation[n];
        case Metric::Level: return band.levelDb[n];
        case Metric::PointSourceLevel: return band.pointSourceLevelDb[n];
        case Metric::Noise: return band.noiseDb[n];
        case Metric::DirectionRms: return band.directionRmsDegrees;
        case Metric::DirectionMax: return band.directionMaxDegrees;
    }
    return 0.0;
}

std::vector<CriterionResult> AccuracyCriteria::check (const SetEvaluation& evaluation)
{
    std::vector<CriterionResult> results;
    for (const Criterion& criterion : forFamily (evaluation.family))
    {
        CriterionResult result;
        result.criterion = criterion;
        // Low sample rates cannot reach the upper end of some ranges, so the range is cut to what
        // was evaluated and the cut is recorded in the result.
        result.highHzUsed = std::min (criterion.highHz, FilterEvaluator::highestFrequency (evaluation.sampleRate));
        // Starting from the opposite infinities lets the first finite value replace both extremes.
        result.lowest = unbounded;
        result.highest = -unbounded;
        for (const BandMetrics& band : evaluation.bands)
        {
            if (band.frequency < criterion.lowHz || band.frequency > result.highHzUsed)
                continue;
            const double v = value (band, criterion.metric, criterion.order);
            if (! (v >= result.lowest)) // also catches NaN
            {
                result.lowest = v;
                result.lowestHz = band.frequency;
            }
            if (! (v <= result.highest))
            {
                result.highest = v;
                result.highestHz = band.frequency;
            }
            ++result.bands;
        }
        // A range without bands fails: its extremes would still be the starting infinities, which
        // satisfy the limits without anything having been measured.
        result.passed = result.bands > 0 && result.lowest >= criterion.minimum && result.highest <= criterion.maximum;
        results.push_back (result);
    }
    return results;
}

bool AccuracyCriteria::allPassed (const std::vector<CriterionResult>& results)
{
    // An empty list counts as passed, as std::all_of is true for an empty range.
    return std::all_of (results.begin(), results.end(), [] (const CriterionResult& r) { return r.passed; });
}

} // namespace tessaphone::filterdesign
