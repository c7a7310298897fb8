// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tessaphone::filterdesign::test
{

namespace
{
using Key = std::pair<int, int>;

// SetId defines no ordering, which std::map needs for its keys, so the family and rate become a
// pair, compared by family first and then by rate.
Key keyOf (const SetId& id)
{
    return { static_cast<int> (id.family), id.sampleRate };
}

// The evaluator is built on the first call and then shared by every evaluation in the run.
const FilterEvaluator& evaluator()
{
    static const FilterEvaluator instance;
    return instance;
}
} // namespace

std::vector<SetId> allSets()
{
    std::vector<SetId> sets;
    for (Family family : allFamilies)
        for (int rate : { 44100, 48000, 88200, 96000, 192000 })
            sets.push_back ({ family, rate });
    return sets;
}

std::string setName (const SetId& id)
{
    std::string name = familyName (id.family);
    // gtest accepts only letters, digits and underscores in parameter names, so spaces in the
    // family name are taken out.
    name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
    return name + "_" + std::to_string (id.sampleRate);
}

std::string storedPath (const SetId& id)
{
    return std::string (TESSAPHONE_FILTER_DIR) + "/" + filterFileName (id.family, id.sampleRate);
}

const FilterSet& storedSet (const SetId& id)
{
    static std::map<Key, std::unique_ptr<FilterSet>> cache;
    // Indexing inserts a null pointer for a new key, so null means not loaded yet. If loading
    // throws, the entry stays null and the next call tries again.
    auto& entry = cache[keyOf (id)];
    if (! entry)
        entry = std::make_unique<FilterSet> (FilterSet::fromPcm (id.family, WavFile::read (storedPath (id))));
    return *entry;
}

const SetEvaluation& storedEvaluation (const SetId& id)
{
    static std::map<Key, SetEvaluation> cache;
    const auto found = cache.find (keyOf (id));
    if (found != cache.end())
        return found->second;
    // Nothing is erased from the map and its nodes don't move on insertion, so references handed
    // out earlier stay valid.
    return cache.emplace (keyOf (id), evaluator().evaluate (storedSet (id))).first->second;
}

std::array<double, 9> closedFormSn3d (double azimuth, double elevation)
{
    const double h = std::sqrt (3.0) / 2.0;
    const double ce = std::cos (elevation);
    return { 1.0,
             std::sin (azimuth) * ce,
             std::sin (elevation),
             std::cos (azimuth) * ce,
             h * std::sin (2.0 * azimuth) * ce * ce,
             h * std::sin (azimuth) * std::sin (2.0 * elevation),
             0.5 * (3.0 * std::sin (elevation) * std::sin (elevation) - 1.0),
             h * std::cos (azimuth) * std::sin (2.0 * elevation),
             h * std::cos (2.0 * azimuth) * ce * ce };
}

double capsuleAzimuth (int capsule)
{
    // Capsules 0 to 3 sit at 45, 135, 225 and 315 degrees, capsules 4 to 7 at 0, 90, 180 and 270.
    const double degrees = capsule < 4 ? 45.0 + 90.0 * capsule : 90.0 * (capsule - 4);
    return degrees * M_PI / 180.0;
}

double capsuleElevation (int capsule)
{
    // The sine of this angle is 0.5774, so a Z gain of 0.75 times it gives the 0.433 that the
    // structure test expects.
    const double ring = 35.2643896827547 * M_PI / 180.0;
    return capsule < 4 ? -ring : ring;
}

} // namespace tessaphone::filterdesign::test
