// SPDX-License-Identifier: GPL-3.0-or-later
// File format, sign conventions and symmetries of the stored filter sets, and checks of
// the harmonics and the evaluator against closed-form values.

#include "FilterEvaluator.h"
#include "SphericalHarmonics.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>

namespace tessaphone::filterdesign::test
{
namespace
{

// Row indices of the stored sets.
constexpr int rowW = 0, rowY = 1, rowZ = 2, rowX = 3, rowV = 4, rowT = 5, rowS = 6, rowU = 7;

std::uint32_t le (const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t> (b.at (at + static_cast<std::size_t> (i))) << (8 * i);
    return v;
}

// A symmetry of the capsule layout and what it does to the outputs: the set with capsule
// q's filters taken from capsule permutation[q] must give, in each row, sign x the row
// fromRow of the original set.
struct Symmetry
{
    std::array<int, 8> permutation;
    std::array<int, 8> fromRow;
    std::array<double, 8> sign;
};

// Turning the array by 90 degrees (capsules 0->1->2->3->0, 4->5->6->7->4) turns the
// field by -90 degrees relative to it: Y' = X, X' = -Y, V' = -V, U' = -U, T' = S, S' = -T.
const Symmetry quarterTurn {
    { 1, 2, 3, 0, 5, 6, 7, 4 },
    { rowW, rowX, rowZ, rowY, rowV, rowS, rowT, rowU },
    { 1, 1, 1, -1, -1, 1, -1, -1 }
};

// Left-right mirror (y -> -y) swaps capsules 0/3, 1/2, 5/7 and flips Y, V and T.
const Symmetry mirror {
    { 3, 2, 1, 0, 4, 7, 6, 5 },
    { rowW, rowY, rowZ, rowX, rowV, rowT, rowS, rowU },
    { 1, -1, 1, 1, -1, -1, 1, 1 }
};

// Largest relative deviation, over rows, from the symmetry relation.
double symmetryDeviation (const FilterSet& set, const Symmetry& symmetry)
{
    double worst = 0.0;
    for (int row = 0; row < numRows; ++row)
    {
        const int from = symmetry.fromRow[static_cast<std::size_t> (row)];
        double error = 0.0, reference = 0.0;
        for (int q = 0; q < 8; ++q)
        {
            const int p = symmetry.permutation[static_cast<std::size_t> (q)];
            for (int n = 0; n < set.length(); ++n)
            {
                const double expected = symmetry.sign[static_cast<std::size_t> (row)] * set.tap (q, from, n);
                const double actual = set.tap (p, row, n);
                error += (actual - expected) * (actual - expected);
                reference += expected * expected;
            }
        }
        worst = std::max (worst, std::sqrt (error / reference));
    }
    return worst;
}

class StoredSetStructure : public ::testing::TestWithParam<SetId>
{
};

TEST_P (StoredSetStructure, FileIsPlain32BitPcmWithDataAfterFormat)
{
    const SetId id = GetParam();
    const auto bytes = WavFile::readBytes (storedPath (id));
    const std::map<int, std::uint32_t> frames {
        { 44100, 1023 },
        { 48000, 1024 },
        { 88200, 2021 },
        { 96000, 2180 },
        { 192000, 4396 }
    };
    const std::uint32_t dataBytes = frames.at (id.sampleRate) * 256u;

    ASSERT_GE (bytes.size(), 44u);
    EXPECT_EQ (0, std::memcmp (bytes.data(), "RIFF", 4));
    EXPECT_EQ (0, std::memcmp (bytes.data() + 8, "WAVE", 4));
    EXPECT_EQ (0, std::memcmp (bytes.data() + 12, "fmt ", 4));
    EXPECT_EQ (16u, le (bytes, 16, 4));
    EXPECT_EQ (1u, le (bytes, 20, 2));                                                // integer PCM
    EXPECT_EQ (64u, le (bytes, 22, 2));                                               // channels
    EXPECT_EQ (static_cast<std::uint32_t> (id.sampleRate), le (bytes, 24, 4));        // sample rate
    EXPECT_EQ (static_cast<std::uint32_t> (id.sampleRate) * 256u, le (bytes, 28, 4)); // byte rate
    EXPECT_EQ (256u, le (bytes, 32, 2));                                              // block align
    EXPECT_EQ (32u, le (bytes, 34, 2));                                               // bits
    EXPECT_EQ (0, std::memcmp (bytes.data() + 36, "data", 4));
    EXPECT_EQ (dataBytes, le (bytes, 40, 4));
    EXPECT_GE (bytes.size(), 44u + dataBytes);
    EXPECT_EQ (le (bytes, 4, 4) + 8u, bytes.size());
}

// Far from the source and at low frequency the set is the textbook first-order matrix of
// a cube of cardioids: W = 0.25 per capsule, X = 0.6124 cos(az), Y = 0.6124 sin(az),
// Z = -0.433 on the lower ring and +0.433 on the upper ring.
TEST_P (StoredSetStructure, FarFieldGainsMatchTheCubeOfCardioids)
{
    const FilterSet& set = storedSet (GetParam());
    // The modelling delay and the 10 ms window leave W's DC untouched.
    for (int q = 0; q < 8; ++q)
    {
        double dc = 0.0;
        for (int n = 0; n < set.length(); ++n)
            dc += set.tap (q, rowW, n);
        EXPECT_NEAR (0.25, dc, 0.002) << "W, capsule " << q;
    }

    // First-order rows at 200 Hz with the near-field compensation s / (s + 1) divided out;
    // the window cuts the compensation's tail, which leaves up to 2 % (Type 2) here.
    const double f = 200.0;
    const std::complex<double> s (0.0, 2.0 * M_PI * f * referenceDistance (set.family()) / 343.0);
    const std::complex<double> compensation = s / (s + 1.0);
    const Eigen::MatrixXcd m = FilterEvaluator::responseAt (set, { f }).front();
    for (int q = 0; q < 8; ++q)
    {
        const double az = capsuleAzimuth (q);
        const double z = q < 4 ? -0.4330 : 0.4330;
        EXPECT_NEAR (0.6124 * std::cos (az), (m (rowX, q) / compensation).real(), 0.02) << "X, capsule " << q;
        EXPECT_NEAR (0.6124 * std::sin (az), (m (rowY, q) / compensation).real(), 0.02) << "Y, capsule " << q;
        EXPECT_NEAR (z, (m (rowZ, q) / compensation).real(), 0.02) << "Z, capsule " << q;
    }
}

// The Fibonacci design grid is not exactly symmetric, so the relations hold to a fraction of
// a percent (most of it far above the audio band at 192 kHz); a wrong sign or a swapped row
// or capsule gives a deviation of order one.
TEST_P (StoredSetStructure, QuarterTurnOfTheArrayTurnsTheOutputs)
{
    EXPECT_LT (symmetryDeviation (storedSet (GetParam()), quarterTurn), 0.02);
}

TEST_P (StoredSetStructure, LeftRightMirrorFlipsYVAndT)
{
    EXPECT_LT (symmetryDeviation (storedSet (GetParam()), mirror), 0.02);
}

INSTANTIATE_TEST_SUITE_P (AllSets, StoredSetStructure, ::testing::ValuesIn (allSets()),
                          [] (const ::testing::TestParamInfo<SetId>& info) { return setName (info.param); });

TEST (SwappedCapsules, BreakTheQuarterTurnRelation)
{
    FilterSet swapped = storedSet ({ Family::Type2, 44100 });
    for (int row = 0; row < numRows; ++row)
        std::swap_ranges (swapped.channel (FilterSet::channelIndex (0, row)),
                          swapped.channel (FilterSet::channelIndex (0, row)) + swapped.length(),
                          swapped.channel (FilterSet::channelIndex (1, row)));
    EXPECT_GT (symmetryDeviation (swapped, quarterTurn), 0.5);
}

TEST (LowNoiseFamilies, ShareRowsZeroToThreeWithTheirBaseFamily)
{
    for (int rate : { 44100, 48000, 88200, 96000, 192000 })
        for (auto [lowNoise, base] :
             { std::pair { Family::Type1LN, Family::Type1 }, std::pair { Family::Type2LN, Family::Type2 } })
        {
            const FilterSet& a = storedSet ({ lowNoise, rate });
            const FilterSet& b = storedSet ({ base, rate });
            bool sameLowRows = true, sameHighRows = true;
            for (int q = 0; q < 8; ++q)
                for (int row = 0; row < numRows; ++row)
                    for (int n = 0; n < a.length(); ++n)
                    {
                        const bool same = a.tap (q, row, n) == b.tap (q, row, n);
                        (row < 4 ? sameLowRows : sameHighRows) &= same;
                    }
            EXPECT_TRUE (sameLowRows) << familyName (lowNoise) << " " << rate;
            EXPECT_FALSE (sameHighRows) << familyName (lowNoise) << " " << rate;
        }
}

TEST (Harmonics, MatchClosedFormSn3dAndN3d)
{
    for (double az : { 0.0, 0.4, 1.3, 2.9, -2.2 })
        for (double el : { -1.2, -0.3, 0.0, 0.7, 1.5 })
        {
            const double x = std::cos (az) * std::cos (el), y = std::sin (az) * std::cos (el), z = std::sin (el);
            const auto expected = closedFormSn3d (az, el);
            const auto sn3d = sn3dHarmonics (x, y, z);
            const auto n3d = n3dHarmonics (x, y, z);
            for (int acn = 0; acn < 9; ++acn)
            {
                const double order = acn == 0 ? 0 : (acn < 4 ? 1 : 2);
                EXPECT_NEAR (expected[static_cast<std::size_t> (acn)], sn3d[static_cast<std::size_t> (acn)], 1e-12) << acn;
                EXPECT_NEAR (expected[static_cast<std::size_t> (acn)] * std::sqrt (2 * order + 1),
                             n3d[static_cast<std::size_t> (acn)], 1e-12)
                    << acn;
            }
        }
}

// A delayed first-order matrix built from the closed-form gains: its low-frequency
// figures are known (order 0 noise 8 x 0.25^2 = -3.01 dB; order 1 noise in N3D
// 3 x 0.75^2 x 8/3 = 6.53 dB) and its first order is nearly ideal.
TEST (Evaluator, ReportsKnownFiguresForClosedFormFirstOrderMatrix)
{
    const int rate = 48000;
    FilterSet set (Family::Type2, rate, filterLength (rate));
    const int delay = modellingDelay (rate);
    for (int q = 0; q < 8; ++q)
    {
        const double az = capsuleAzimuth (q), el = capsuleElevation (q);
        set.channel (FilterSet::channelIndex (q, rowW))[delay] = 0.25;
        set.channel (FilterSet::channelIndex (q, rowX))[delay] = 0.75 * std::cos (az) * std::cos (el);
        set.channel (FilterSet::channelIndex (q, rowY))[delay] = 0.75 * std::sin (az) * std::cos (el);
        set.channel (FilterSet::channelIndex (q, rowZ))[delay] = 0.75 * std::sin (el);
    }
    const SetEvaluation evaluation = FilterEvaluator().evaluate (set);
    const auto low = [&] (auto figure) { return figureRange (evaluation, 20.0, 200.0, figure); };

    const auto c0 = low ([] (const BandMetrics& b) { return b.correlation[0]; });
    const auto c1 = low ([] (const BandMetrics& b) { return b.correlation[1]; });
    const auto l0 = low ([] (const BandMetrics& b) { return b.levelDb[0]; });
    const auto l1 = low ([] (const BandMetrics& b) { return b.levelDb[1]; });
    const auto n0 = low ([] (const BandMetrics& b) { return b.noiseDb[0]; });
    const auto n1 = low ([] (const BandMetrics& b) { return b.noiseDb[1]; });
    const auto direction = low ([] (const BandMetrics& b) { return b.directionMaxDegrees; });
    EXPECT_GT (c0.lowest, 0.9999);
    EXPECT_GT (c1.lowest, 0.9999);
    EXPECT_NEAR (0.0, l0.lowest, 0.01);
    EXPECT_NEAR (0.0, l1.lowest, 0.01);
    EXPECT_NEAR (10.0 * std::log10 (0.5), n0.highest, 1e-6);
    EXPECT_NEAR (10.0 * std::log10 (4.5), n1.highest, 1e-6);
    EXPECT_LT (direction.highest, 0.5);
}

TEST (WavReader, SkipsUnknownChunksBeforeTheData)
{
    PcmAudio audio;
    audio.sampleRate = 48000;
    audio.channels = 2;
    audio.frames = 2;
    audio.samples = { 1, -2, 2147483647, -2147483647 - 1 };
    auto bytes = WavFile::encode (audio);
    // Insert an odd-sized chunk (with its pad byte) between "fmt " and "data".
    const std::vector<std::uint8_t> extra { 'J', 'U', 'N', 'K', 3, 0, 0, 0, 'a', 'b', 'c', 0 };
    bytes.insert (bytes.begin() + 36, extra.begin(), extra.end());
    const PcmAudio decoded = WavFile::decode (bytes);
    EXPECT_EQ (audio.samples, decoded.samples);
    EXPECT_EQ (2, decoded.channels);
    EXPECT_EQ (48000, decoded.sampleRate);
}

} // namespace
} // namespace tessaphone::filterdesign::test
