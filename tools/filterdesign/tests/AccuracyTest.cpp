// SPDX-License-Identifier: GPL-3.0-or-later
// Accuracy of every stored filter set against ideal SN3D harmonics, from simulated plane
// waves and point sources. A band belongs to a frequency range when its centre
// (1 kHz x 2^(k/12)) lies within the range; ranges end at 20 kHz or 0.9 x Nyquist.

#include "AccuracyCriteria.h"
#include "SphericalHarmonics.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace tessaphone::filterdesign::test
{
namespace
{

// Holds the stored filter sets to a table of limits kept here, separate from AccuracyCriteria.
// Each Figure joins a frequency range and limits with a function that picks one value from a band,
// and missedFigures passes those of one Behaviour to figureRange and describes the misses. The
// parameterised tests cover one Behaviour each for every stored set, so the name of a failing test
// tells which property broke. Two further tests damage a set to show that the checks react. The
// infinity below marks a side without a limit and is negated for a lower one.
constexpr double none = std::numeric_limits<double>::infinity();

// Links figures to tests: a value that no test passes to expectMet would leave its figures
// unchecked.
enum class Behaviour
{
    OrderZero,
    OrderOne,
    OrderOnePointSource,
    OrderTwo,
    Noise,
    Direction,
    Polarity
};

// One requirement; both limits are inclusive.
struct Figure
{
    Behaviour behaviour;
    std::string what;
    double lowHz;
    double highHz;
    double minimum;
    double maximum;
    std::function<double (const BandMetrics&)> value;
};

// n is the order. The lambda captures it by value because the returned function outlives this
// call.
std::function<double (const BandMetrics&)> correlation (int n)
{
    return [n] (const BandMetrics& b) { return b.correlation[static_cast<std::size_t> (n)]; };
}
std::function<double (const BandMetrics&)> inPhaseCorrelation (int n)
{
    return [n] (const BandMetrics& b) { return b.inPhaseCorrelation[static_cast<std::size_t> (n)]; };
}
std::function<double (const BandMetrics&)> level (int n)
{
    return [n] (const BandMetrics& b) { return b.levelDb[static_cast<std::size_t> (n)]; };
}
std::function<double (const BandMetrics&)> noise (int n)
{
    return [n] (const BandMetrics& b) { return b.noiseDb[static_cast<std::size_t> (n)]; };
}

// The accuracy every set has to reach.
std::vector<Figure> figures (Family family)
{
    // Low-noise sets get looser order 2 level limits, down to -3 dB and starting at 2000 Hz
    // instead of 1250, but a tighter order 2 noise limit of 15 dB instead of 25.
    const bool ln = isLowNoise (family);
    const auto pointLevel1 = [] (const BandMetrics& b) { return b.pointSourceLevelDb[1]; };
    const auto directionRms = [] (const BandMetrics& b) { return b.directionRmsDegrees; };
    const auto directionMax = [] (const BandMetrics& b) { return b.directionMaxDegrees; };
    // A quantity can appear more than once, with a tighter limit over a narrower range: order 1
    // correlation must reach 0.99 up to 4 kHz but just 0.91 up to 8 kHz.
    return {
        { Behaviour::OrderZero, "order 0 correlation", 50, 8000, 0.96, none, correlation (0) },
        { Behaviour::OrderZero, "order 0 level dB", 50, 16000, -0.1, 0.1, level (0) },
        { Behaviour::OrderOne, "order 1 correlation", 20, 4000, 0.99, none, correlation (1) },
        { Behaviour::OrderOne, "order 1 correlation", 20, 8000, 0.91, none, correlation (1) },
        { Behaviour::OrderOne, "order 1 level dB", 200, 16000, -0.5, 0.5, level (1) },
        { Behaviour::OrderOnePointSource, "order 1 level dB, point source at d_ref", 63, 16000, -0.6, 0.6, pointLevel1 },
        { Behaviour::OrderTwo, "order 2 correlation", 500, 5000, 0.92, none, correlation (2) },
        ln ? Figure { Behaviour::OrderTwo, "order 2 level dB", 2000, 5000, -3.0, 0.0, level (2) }
           : Figure { Behaviour::OrderTwo, "order 2 level dB", 1250, 5000, -1.0, 0.0, level (2) },
        { Behaviour::OrderTwo, "order 2 level dB", 5000, 16000, ln ? -1.5 : -1.0, ln ? 1.5 : 1.0, level (2) },
        { Behaviour::Noise, "order 0 noise dB re one capsule", 20, 20000, -none, 7.5, noise (0) },
        { Behaviour::Noise, "order 1 noise dB re one capsule", 20, 20000, -none, 7.0, noise (1) },
        { Behaviour::Noise, "order 2 noise dB re one capsule", 20, 20000, -none, ln ? 15.0 : 25.0, noise (2) },
        { Behaviour::Direction, "direction error RMS deg", 20, 1000, -none, 0.5, directionRms },
        { Behaviour::Direction, "direction error RMS deg", 20, 4000, -none, 4.0, directionRms },
        { Behaviour::Direction, "direction error max deg", 20, 4000, -none, 7.0, directionMax },
        // Correlation ignores a common phase; where the near-field compensation turns the
        // phase by less than 20 degrees the outputs must also be in phase with the harmonics
        // (a polarity or phase-sign error makes this negative).
        { Behaviour::Polarity, "order 0 in-phase correlation", 500, 4000, 0.8, none, inPhaseCorrelation (0) },
        { Behaviour::Polarity, "order 1 in-phase correlation", 500, 4000, 0.8, none, inPhaseCorrelation (1) },
        { Behaviour::Polarity, "order 2 in-phase correlation", 500, 4000, 0.8, none, inPhaseCorrelation (2) },
    };
}

// Describes every figure of a behaviour the evaluation misses; empty when all are met.
std::vector<std::string> missedFigures (const SetEvaluation& evaluation, Behaviour behaviour)
{
    std::vector<std::string> missed;
    // This is 0.9 x Nyquist: 44100 Hz gives 19845, which cuts a 20 kHz range short, while 48000 Hz
    // gives 21600 and changes nothing.
    const double top = 0.45 * evaluation.sampleRate;
    for (const Figure& figure : figures (evaluation.family))
    {
        if (figure.behaviour != behaviour)
            continue;
        const double highHz = std::min (figure.highHz, top);
        const FigureRange range = figureRange (evaluation, figure.lowHz, highHz, figure.value);
        // A range without bands counts as missed, since it would otherwise pass without testing
        // anything. A NaN extreme fails its comparison and is reported too.
        if (range.bands > 0 && range.lowest >= figure.minimum && range.highest <= figure.maximum)
            continue;
        std::ostringstream text;
        text << figure.what << " over " << figure.lowHz << "-" << highHz << " Hz: range [" << range.lowest << ", "
             << range.highest << "] in " << range.bands << " bands, required [" << figure.minimum << ", "
             << figure.maximum << "]";
        missed.push_back (text.str());
    }
    return missed;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

class StoredSetAccuracy : public ::testing::TestWithParam<SetId>
{
protected:
    // Gathers all misses of the behaviour into one failure message instead of stopping at the
    // first.
    void expectMet (Behaviour behaviour)
    {
        const auto missed = missedFigures (storedEvaluation (GetParam()), behaviour);
        EXPECT_TRUE (missed.empty()) << joined (missed);
    }
};

TEST_P (StoredSetAccuracy, OrderZeroFollowsOmnidirectionalTarget)
{
    expectMet (Behaviour::OrderZero);
}

TEST_P (StoredSetAccuracy, OrderOneFollowsDipoleTargets)
{
    expectMet (Behaviour::OrderOne);
}

// Kept apart from the plane-wave order 1 figures, so a fault in near-field behaviour shows up
// under its own name.
TEST_P (StoredSetAccuracy, OrderOneLevelHoldsForPointSourceAtReferenceDistance)
{
    expectMet (Behaviour::OrderOnePointSource);
}

TEST_P (StoredSetAccuracy, OrderTwoFollowsQuadrupoleTargets)
{
    expectMet (Behaviour::OrderTwo);
}

TEST_P (StoredSetAccuracy, NoiseAmplificationStaysBounded)
{
    expectMet (Behaviour::Noise);
}

// Checks the RMS error over two ranges and the maximum over one, so a few bad directions cannot
// hide in the average.
TEST_P (StoredSetAccuracy, IntensityVectorPointsToTheSource)
{
    expectMet (Behaviour::Direction);
}

TEST_P (StoredSetAccuracy, OutputsAreInPhaseWithTheHarmonics)
{
    expectMet (Behaviour::Polarity);
}

// GoogleTest requires the generated names to be unique and to hold just letters, digits and
// underscores, so setName has to keep to that.
INSTANTIATE_TEST_SUITE_P (AllSets, StoredSetAccuracy, ::testing::ValuesIn (allSets()),
                          [] (const ::testing::TestParamInfo<SetId>& info) { return setName (info.param); });

// Two capsules wired the wrong way round must be caught by the same checks.
TEST (SwappedCapsules, FailTheAccuracyChecks)
{
    const SetId id { Family::Type1, 48000 };
    FilterSet swapped = storedSet (id);
    // Exchanging the filters of capsules 0 and 1 in every row has the same effect as exchanging
    // their input signals.
    for (int row = 0; row < numRows; ++row)
        std::swap_ranges (swapped.channel (FilterSet::channelIndex (0, row)),
                          swapped.channel (FilterSet::channelIndex (0, row)) + swapped.length(),
                          swapped.channel (FilterSet::channelIndex (1, row)));

    const SetEvaluation evaluation = FilterEvaluator().evaluate (swapped);
    // Both the local figures and AccuracyCriteria must reject the set, so neither list can lose
    // its sensitivity unnoticed.
    EXPECT_FALSE (missedFigures (evaluation, Behaviour::OrderOne).empty());
    EXPECT_FALSE (missedFigures (evaluation, Behaviour::Direction).empty());
    EXPECT_FALSE (AccuracyCriteria::allPassed (AccuracyCriteria::check (evaluation)));
}

// An order with inverted polarity keeps its correlation magnitude; the in-phase check sees it.
TEST (InvertedOrderTwo, FailsThePolarityCheck)
{
    const SetId id { Family::Type1, 48000 };
    FilterSet inverted = storedSet (id);
    // Rows 0 to 3 carry orders 0 and 1, so starting at row 4 inverts order 2 alone, for all eight
    // capsules.
    for (int q = 0; q < 8; ++q)
        for (int row = 4; row < numRows; ++row)
        {
            double* taps = inverted.channel (FilterSet::channelIndex (q, row));
            // Negates in place; std::transform allows the output to start at the input.
            std::transform (taps, taps + inverted.length(), taps, [] (double v) { return -v; });
        }

    const SetEvaluation evaluation = FilterEvaluator().evaluate (inverted);
    // Magnitude correlation and level both ignore the sign, so the order 2 figures still pass. The
    // in-phase value changes sign, from at least 0.8 to at most -0.8, and misses its limit.
    EXPECT_TRUE (missedFigures (evaluation, Behaviour::OrderTwo).empty());
    EXPECT_FALSE (missedFigures (evaluation, Behaviour::Polarity).empty());
}

} // namespace
} // namespace tessaphone::filterdesign::test
