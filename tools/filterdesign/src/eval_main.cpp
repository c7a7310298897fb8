// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluates the stored filter sets: prints the worst-case accuracy figures per family as
// a Markdown table, writes it to a file and plots the 48 kHz sets.

#include "AccuracyCriteria.h"
#include "AccuracyPlot.h"
#include "WavFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tessaphone::filterdesign;

namespace
{
// Measures the stored filter sets and reports whether they meet the accuracy criteria. main reads
// one WAV file per family and rate, evaluates and checks it, and folds the results into a worst
// case per family and criterion plus one pass or fail line per set. From these it builds a
// Markdown report in memory, which goes to stdout and optionally to a file, while the 48 kHz
// evaluations go to the plot. Progress, timing and errors go to stderr, so stdout holds just the
// report. The helpers before main turn values and limits into table text.
void usage()
{
    // The directory macros must expand to string literals, because they are joined to their
    // neighbours by adjacency.
    std::cerr << "usage: tessaphone-filter-eval [--filters DIR] [--plot PNG] [--table MD]\n"
                 "Evaluates the twenty stored filter sets against the accuracy requirements.\n"
                 "Defaults: --filters " TESSAPHONE_FILTER_DIR "\n"
                 "          --plot " TESSAPHONE_DOCS_DIR "/filter-accuracy.png\n"
                 "          --table " TESSAPHONE_DOCS_DIR "/filter-accuracy.md\n"
                 "An empty argument to --plot or --table skips that output. Exit status 1 if a set fails.\n";
}

std::string number (double v, int decimals)
{
    char buffer[32];
    std::snprintf (buffer, sizeof buffer, "%.*f", decimals, v);
    std::string text = buffer;
    // The search finds nothing when the text holds no digit but zero: at 2 decimals -0.004 becomes
    // 0.00, while -0.014 keeps its sign as -0.01.
    if (text[0] == '-' && text.find_first_not_of ("-0.") == std::string::npos)
        text.erase (0, 1); // no "-0.00"
    return text;
}

// Uses as few decimals as the value needs, up to two for kHz: 63 gives 63 Hz, 8000 gives 8 kHz,
// 2500 gives 2.5 kHz and 1250 gives 1.25 kHz.
std::string hertz (double f)
{
    if (f >= 1000.0)
    {
        const double k = f / 1000.0;
        // The tolerance absorbs rounding from the division and the multiplication by 10, which
        // could otherwise add a needless decimal.
        return number (k, std::fabs (k - std::round (k)) < 1e-9 ? 0 : (std::fabs (k * 10 - std::round (k * 10)) < 1e-9 ? 1 : 2)) + " kHz";
    }
    return number (f, 0) + " Hz";
}

// Correlations stay within -1 to 1, so they get a third decimal; other metrics get two.
int decimalsFor (const Criterion& c)
{
    return (c.metric == Metric::Correlation || c.metric == Metric::InPhaseCorrelation) ? 3 : 2;
}

// An infinite bound means no limit on that side. Limits of -0.5 and 0.5 give "within +/-0.50", and
// -3 and 0 give "-3.00 to 0.00".
std::string requirement (const Criterion& c)
{
    const int d = decimalsFor (c);
    if (! std::isfinite (c.maximum))
        return ">= " + number (c.minimum, d);
    if (! std::isfinite (c.minimum))
        return "<= " + number (c.maximum, d);
    if (c.minimum == -c.maximum)
        return "within +/-" + number (c.maximum, d);
    return number (c.minimum, d) + " to " + number (c.maximum, d);
}

// Shows the extreme that the limit is about: the lowest value for a lower limit, the highest for
// an upper one, and both when both sides are limited.
std::string measured (const Criterion& c, double lowest, double highest)
{
    const int d = decimalsFor (c);
    if (! std::isfinite (c.maximum))
        return number (lowest, d);
    if (! std::isfinite (c.minimum))
        return number (highest, d);
    return number (lowest, d) + " to " + number (highest, d);
}
} // namespace

int main (int argc, char** argv)
{
    std::string filterDir = TESSAPHONE_FILTER_DIR;
    std::string plotPath = std::string (TESSAPHONE_DOCS_DIR) + "/filter-accuracy.png";
    std::string tablePath = std::string (TESSAPHONE_DOCS_DIR) + "/filter-accuracy.md";
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--filters" && i + 1 < argc)
            filterDir = argv[++i];
        else if (arg == "--plot" && i + 1 < argc)
            plotPath = argv[++i];
        else if (arg == "--table" && i + 1 < argc)
            tablePath = argv[++i];
        else
        {
            // A known option in last place has no value and ends up here too; just the help
            // options exit with 0.
            usage();
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }

    try
    {
        const auto start = std::chrono::steady_clock::now();
        const FilterEvaluator evaluator;

        // Worst case per family and criterion; the families list their criteria in the
        // same order (the LN families differ in some limits only).
        const std::size_t numCriteria = AccuracyCriteria::forFamily (Family::Type1).size();
        // Each pair holds the lowest and then the highest value over the rates, at the index of
        // its criterion.
        std::map<Family, std::vector<std::pair<double, double>>> worst;
        std::vector<std::string> setLines;
        std::vector<SetEvaluation> plotted;
        bool allPassed = true;

        for (Family family : allFamilies)
            for (int rate : supportedRates)
            {
                const FilterSet set =
                    FilterSet::fromPcm (family, WavFile::read (filterDir + "/" + filterFileName (family, rate)));
                const SetEvaluation evaluation = evaluator.evaluate (set);
                const auto results = AccuracyCriteria::check (evaluation);
                const bool passed = AccuracyCriteria::allPassed (results);
                // A failed set does not stop the loop, so the report covers the remaining sets as
                // well.
                allPassed = allPassed && passed;
                std::string failures;
                auto& familyWorst = worst[family];
                for (std::size_t i = 0; i < results.size(); ++i)
                {
                    const CriterionResult& r = results[i];
                    const Criterion& c = r.criterion;
                    // The first rate seeds the entry and later ones widen it: -0.2 to 0.1 followed
                    // by -0.1 to 0.3 leaves -0.2 to 0.3. This needs check to return its results in
                    // the same order for each rate.
                    if (familyWorst.size() <= i)
                        familyWorst.emplace_back (r.lowest, r.highest);
                    else
                        familyWorst[i] = { std::min (familyWorst[i].first, r.lowest),
                                           std::max (familyWorst[i].second, r.highest) };
                    // The frequency named is that of the lowest value if the lower limit was
                    // missed, otherwise that of the highest. If both limits were missed, the low
                    // side is named.
                    if (! r.passed)
                        failures += (failures.empty() ? "" : "; ") + c.label + " " + hertz (c.lowHz) + "-" + hertz (r.highHzUsed) + ": " + measured (c, r.lowest, r.highest) + " (at " + hertz (r.lowest < c.minimum ? r.lowestHz : r.highestHz) + ")";
                }
                setLines.push_back ("| " + familyName (family) + " | " + std::to_string (rate) + " | " + (passed ? "pass" : "FAIL") + " | " + (failures.empty() ? "-" : failures) + " |");
                // The evaluations are kept in the order of allFamilies.
                if (rate == 48000)
                    plotted.push_back (evaluation);
                std::cerr << familyName (family) << " " << rate << ": " << (passed ? "pass" : "FAIL") << '\n';
            }

        std::ostringstream out;
        // The family columns are written out by hand and must match the order of allFamilies,
        // which fills the cells below.
        out << "# Filter accuracy\n\n"
               "Printed by `tessaphone-filter-eval` for the twenty filter sets in `plugin/resources/filters`, read "
               "back\n"
               "from the WAV files (int32 / 2^31) with the 10 ms modelling delay removed.\n\n"
               "## Worst case per family over 44.1, 48, 88.2, 96 and 192 kHz\n\n"
               "| Figure | Bands | Required | Type 1 | Type 2 | Type 1 LN | Type 2 LN |\n"
               "|---|---|---|---|---|---|---|\n";
        for (std::size_t i = 0; i < numCriteria; ++i)
        {
            // The limits shown come from Type 1 and Type 1 LN alone, so each Type 2 family has to
            // share the limits of its Type 1 counterpart for the table to hold.
            const Criterion c = AccuracyCriteria::forFamily (Family::Type1)[i];
            const Criterion ln = AccuracyCriteria::forFamily (Family::Type1LN)[i];
            std::string bands = hertz (c.lowHz) + "-" + hertz (c.highHz);
            const std::string lnBands = hertz (ln.lowHz) + "-" + hertz (ln.highHz);
            std::string required = requirement (c);
            if (lnBands != bands)
                bands += " (LN: " + lnBands + ")";
            // The formatted texts are compared, so limits that differ by less than the printed
            // precision count as equal.
            if (requirement (ln) != required)
                required += " (LN: " + requirement (ln) + ")";
            out << "| " << c.label << " | " << bands << " | " << required << " |";
            for (Family family : allFamilies)
            {
                // Relies on each family having as many results as Type 1 has criteria.
                const auto& w = worst[family][i];
                // The Type 1 criterion picks the side to print for all families, so a criterion
                // must be limited on the same sides in each of them.
                out << " " << measured (c, w.first, w.second) << " |";
            }
            out << '\n';
        }
        out << "\n## Per set\n\n| Family | Rate (Hz) | Result | Figures missed |\n|---|---|---|---|\n";
        for (const auto& line : setLines)
            out << line << '\n';
        // Apart from the number of directions, this description is fixed text and has to be edited
        // by hand when the evaluation changes.
        out << "\n## How the figures are measured\n\n"
               "- Directions: spherical Fibonacci grid of "
            << FilterEvaluator::defaultDirections
            << " points, equal weights "
               "(not the design grid).\n"
               "- Bands: 1/12 octave, centres 1 kHz x 2^(k/12) from 20 Hz to 20 kHz or 0.9 x Nyquist (19.8 kHz at 44.1 "
               "kHz);\n"
               "  a band counts for a range when its centre lies inside it. Band values average the FFT bins within\n"
               "  the band (bins no wider than 2 Hz, up to six per band).\n"
               "- Correlation: |sum y t*| / sqrt(sum |y|^2 sum |t|^2) over the rows of an order and all directions\n"
               "  (in-phase correlation: the real part instead of the magnitude, which also checks polarity);\n"
               "  level: 10 log10(sum |y|^2 / sum |t|^2), t the ideal SN3D harmonics.\n"
               "- Point source at the reference distance (1 m Type 1, 2 m Type 2): exact spherical wave at each "
               "capsule\n"
               "  (1 / distance, delay, and the near-field particle velocity seen by the capsule's gradient part),\n"
               "  cardioid toward the source, relative to the pressure at the array centre; ideal output = "
               "point-source\n"
               "  harmonics with their near-field terms times the set's near-field compensation.\n"
               "- Noise: white-noise gain sum |h|^2 of the worst row of an order, rows scaled to N3D (unit "
               "diffuse-field\n"
               "  power), dB re one capsule's self-noise.\n"
               "- Direction error: angle between Re(W* [X Y Z]) and the plane-wave direction; RMS and maximum over\n"
               "  directions.\n";
        // Taken before any output, so the time covers evaluation and report building but not the
        // plot.
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // Printed before the files are written, so the report still appears if one of them fails.
        std::cout << out.str();
        std::cerr << "evaluated 20 sets in " << number (seconds, 1) << " s\n";
        if (! tablePath.empty())
        {
            std::ofstream table (tablePath);
            table << out.str();
            // Tested after the output, which catches a path that could not be opened as well.
            if (! table)
                throw std::runtime_error ("cannot write " + tablePath);
        }
        if (! plotPath.empty())
            AccuracyPlot::render (
                plotted, "Tessaphone A-to-B filter accuracy at 48 kHz (plane waves, 1/12-octave bands)", plotPath);
        // The status is decided last, so a missed criterion still leaves a full table and plot.
        return allPassed ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tessaphone-filter-eval: " << e.what() << '\n';
        return 1;
    }
}
