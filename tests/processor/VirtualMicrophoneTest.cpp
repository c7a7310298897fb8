// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"
#include "BeamPatterns.h"
#include "StereoMicrophones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tessaphone::StereoMicrophones;
using tessaphone::VirtualMicrophone;
using test::Direction;

// Absolute margin for comparing the renderer's float output with references computed in double.
// The weight tables are held to a tighter margin of their own.
constexpr double tolerance = 1.0e-5;

// Closed-form beams: for a beam of order i the per-degree weights w_n, and the response
// sum (2n + 1) w_n P_n(cos g) / sum (2n + 1) w_n.
double factorial (int n) { return n <= 1 ? 1.0 : n * factorial (n - 1); }

// Entries above order i stay zero, and column() reads only entries 0 to i. The order must not
// exceed 2, since the array has three entries.
std::array<double, 3> weightsOf (int type, int i)
{
    std::array<double, 3> w { 1.0, 0.0, 0.0 };
    // Order 0 is the omni for each type. Without this return the figure-of-eight would get w_0 =
    // 0, and column() would divide zero by zero.
    if (i == 0)
        return w;

    for (int n = 0; n <= i; ++n)
    {
        switch (type)
        {
            // For i = 1 the angle is 137.9 / 2.51 = 54.94 degrees, so w_1 = 0.574. For i = 2 it is
            // 39.29 degrees, giving w_1 = 0.774 and w_2 = 0.399. w_0 is 1 in both cases because
            // P_0 is 1.
            case VirtualMicrophone::maxRE: w[(size_t) n] = test::legendre (n, std::cos (test::radians (137.9 / (i + 1.51)))); break;
            // The weights fall off with n: i = 1 gives 1 and 1/3, i = 2 gives 1, 1/2 and 1/10.
            case VirtualMicrophone::inPhase: w[(size_t) n] = factorial (i) * factorial (i + 1) / (factorial (i + n + 1) * factorial (i - n)); break;
            case VirtualMicrophone::figure8: w[(size_t) n] = n == 1 ? 1.0 : 0.0; break;
            default: w[(size_t) n] = 1.0; break;
        }
    }
    return w;
}

// Dividing by the on-axis sum makes each beam exactly 1 where cosGamma is 1, whatever its type and
// order. Basic at order 1 becomes (1 + 3 cos g) / 4, and In-Phase at order 1 becomes (1 + cos g) /
// 2, the cardioid.
double column (int type, int i, double cosGamma)
{
    const auto w = weightsOf (type, i);
    double response = 0.0, onAxis = 0.0;
    for (int n = 0; n <= i; ++n)
    {
        response += (2 * n + 1) * w[(size_t) n] * test::legendre (n, cosGamma);
        onAxis += (2 * n + 1) * w[(size_t) n];
    }
    return response / onAxis;
}

// pattern 0 .. 1 runs linearly from omni through the first-order beam (0.5) to the
// second-order beam (1); a figure-of-eight runs from omni (0) to the figure-of-eight (1).
double beam (int type, double pattern, double cosGamma)
{
    // b is a position on the scale of orders. The whole part picks the lower beam and the fraction
    // blends in the next one: pattern 0.8 gives b = 1.6, so 0.4 of the first-order beam plus 0.6
    // of the second-order beam. The figure-of-eight stops at order 1, so its pattern is not
    // doubled.
    const double b = type == VirtualMicrophone::figure8 ? pattern : 2.0 * pattern;
    const int i0 = (int) std::floor (b);
    // At a whole b both orders coincide and f is 0. The upper order is held at 2 because
    // weightsOf() has no room for a third.
    const int i1 = i0 == 2 ? 2 : (int) std::ceil (b);
    const double f = b - i0;
    return (1.0 - f) * column (type, i0, cosGamma) + f * column (type, i1, cosGamma);
}

// Plane waves from every 15 degrees around the horizon and on two elevated rings.
std::vector<Direction> directionGrid()
{
    // Three rings of 24 azimuths give 72 directions. Azimuths run from -180 to 165, so the rear
    // direction is not repeated. The index in this list is also the sample index in planeWaves(),
    // so tests can look up the direction of output sample j here.
    std::vector<Direction> grid;
    for (const double elevation : { 0.0, 35.0, -50.0 })
        for (int a = 0; a < 24; ++a)
            grid.push_back (test::fromAzimuthElevation (-180.0 + 15.0 * a, elevation));
    return grid;
}

// Sample j carries the plane wave from directions[j] on the given number of ACN channels.
juce::AudioBuffer<float> planeWaves (const std::vector<Direction>& directions, int channels = 9)
{
    // Packing one direction into each sample lets a single render call measure the whole polar
    // pattern. That works only while the gains are constant over the block, so tests that use this
    // source compare only blocks whose gains have settled. Passing fewer than 9 channels cuts off
    // the higher-order components.
    juce::AudioBuffer<float> source (channels, (int) directions.size());
    for (int j = 0; j < (int) directions.size(); ++j)
    {
        const auto h = test::sn3d (directions[(size_t) j]);
        for (int ch = 0; ch < channels; ++ch)
            source.setSample (ch, j, (float) h[(size_t) ch]);
    }
    return source;
}

// Sample j carries the constant ACN vector h.
juce::AudioBuffer<float> constantField (std::array<float, 9> h, int n)
{
    // With an input that never changes, any change along the output block comes from the gains,
    // which makes ramps directly visible.
    juce::AudioBuffer<float> source (9, n);
    for (int ch = 0; ch < 9; ++ch)
        for (int j = 0; j < n; ++j)
            source.setSample (ch, j, h[(size_t) ch]);
    return source;
}

// Stereo target for render(), with left in channel 0 and right in channel 1.
struct Pair
{
    juce::AudioBuffer<float> out;
    explicit Pair (int n) : out (2, n) {}
    float left (int j) const { return out.getSample (0, j); }
    float right (int j) const { return out.getSample (1, j); }
};

// The last member is the mid microphone's pattern, which matters only in mid-side mode, so it is
// fixed here. The type travels as a float, like the other settings.
StereoMicrophones::Settings virtualMic (float width, float pattern, int type)
{
    return { width, pattern, (float) type, 1.0f };
}

//==============================================================================
class VirtualMicrophoneBeams : public ::testing::TestWithParam<std::tuple<int, float, float>>
{
};

TEST_P (VirtualMicrophoneBeams, LeftAndRightFollowTheClosedFormBeams)
{
    const auto [type, pattern, width] = GetParam();
    const auto grid = directionGrid();
    const int n = (int) grid.size();

    // configure() comes before reset() so that the first rendered block already has the final
    // gains. A ramp here would give each direction a different gain, since each sample is another
    // direction.
    StereoMicrophones mics;
    mics.prepare (n);
    mics.configure (virtualMic (width, pattern, type), true, true, false);
    mics.reset();

    Pair pair (n);
    mics.render (planeWaves (grid), pair.out, n, false, 0.0f, 0);

    for (int j = 0; j < n; ++j)
    {
        const auto& d = grid[(size_t) j];
        // The width is the full angle between the two axes, so each microphone turns by half of
        // it: 90 degrees puts left at +45 and right at -45. At width 0 both must give the same
        // beam.
        EXPECT_NEAR (pair.left (j), beam (type, pattern, test::cosAngleTo (d, width / 2.0)), tolerance) << "direction " << j;
        EXPECT_NEAR (pair.right (j), beam (type, pattern, test::cosAngleTo (d, -width / 2.0)), tolerance) << "direction " << j;
    }
}

INSTANTIATE_TEST_SUITE_P (TypesPatternsWidths, VirtualMicrophoneBeams,
                          ::testing::Combine (::testing::Values ((int) VirtualMicrophone::basic, (int) VirtualMicrophone::maxRE,
                                                                 (int) VirtualMicrophone::inPhase, (int) VirtualMicrophone::figure8),
                                              ::testing::Values (0.0f, 0.25f, 0.5f, 0.8f, 1.0f),
                                              ::testing::Values (0.0f, 90.0f, 137.0f, 180.0f)));

//==============================================================================
TEST (VirtualMicrophone, WeightTablesAreTheClosedFormWeightsToSixDecimals)
{
    // The margin of 5.0e-7 is half a unit in the sixth decimal, the largest error that correct
    // rounding can leave. Entries with n above i are not compared.
    for (int i = 0; i <= 2; ++i)
        for (int n = 0; n <= i; ++n)
        {
            EXPECT_NEAR (VirtualMicrophone::maxREWeights[(size_t) i][(size_t) n], weightsOf (VirtualMicrophone::maxRE, i)[(size_t) n], 5.0e-7)
                << i << " " << n;
            EXPECT_NEAR (VirtualMicrophone::inPhaseWeights[(size_t) i][(size_t) n], weightsOf (VirtualMicrophone::inPhase, i)[(size_t) n], 5.0e-7)
                << i << " " << n;
        }
}

TEST (VirtualMicrophone, FewerSourceChannelsGiveTheBeamOfThoseChannels)
{
    // A first-order source under a second-order Basic beam: only W and the first-order part
    // of (1 + 3 cos g + 5 P2(cos g)) / 9 remain.
    const auto grid = directionGrid();
    const int n = (int) grid.size();

    StereoMicrophones mics;
    mics.prepare (n);
    // Width 0 aims both microphones straight ahead, so checking the left one against azimuth 0 is
    // enough. The divisor stays 9, the on-axis sum of the full second-order beam, so a frontal
    // source gives 4/9 and not 1: the gains are not rescaled for the missing channels.
    mics.configure (virtualMic (0.0f, 1.0f, VirtualMicrophone::basic), true, true, false);
    mics.reset();

    Pair pair (n);
    mics.render (planeWaves (grid, 4), pair.out, n, false, 0.0f, 0);

    for (int j = 0; j < n; ++j)
        EXPECT_NEAR (pair.left (j), (1.0 + 3.0 * test::cosAngleTo (grid[(size_t) j], 0.0)) / 9.0, tolerance) << j;
}

TEST (VirtualMicrophone, ChangeRampsFromTheOldBeamToTheNewAcrossOneBlock)
{
    // With 64 samples, sample j must hold the old value plus j/64 of the change. Sample 0 still
    // plays the old beam, and sample 63 is one step short of the new one.
    constexpr int n = 64;
    const auto d = test::fromAzimuthElevation (30.0, 10.0);
    const auto h = test::sn3d (d);
    const auto source = constantField ({ (float) h[0], (float) h[1], (float) h[2], (float) h[3], (float) h[4], (float) h[5],
                                         (float) h[6], (float) h[7], (float) h[8] },
                                       n);

    StereoMicrophones mics;
    mics.prepare (n);
    mics.configure (virtualMic (90.0f, 1.0f, VirtualMicrophone::maxRE), true, true, false);
    mics.reset();

    Pair pair (n);
    mics.render (source, pair.out, n, false, 0.0f, 0);

    // The second argument marks the first block in a mode, and the last two tell which mode is on.
    // It is false here, so the new width is picked up as a moved setting and not as a mode entry.
    mics.configure (virtualMic (20.0f, 1.0f, VirtualMicrophone::maxRE), false, true, false);
    mics.render (source, pair.out, n, false, 0.0f, 0);

    const double oldLeft = beam (VirtualMicrophone::maxRE, 1.0, test::cosAngleTo (d, 45.0));
    const double newLeft = beam (VirtualMicrophone::maxRE, 1.0, test::cosAngleTo (d, 10.0));
    const double oldRight = beam (VirtualMicrophone::maxRE, 1.0, test::cosAngleTo (d, -45.0));
    const double newRight = beam (VirtualMicrophone::maxRE, 1.0, test::cosAngleTo (d, -10.0));

    for (int j = 0; j < n; ++j)
    {
        EXPECT_NEAR (pair.left (j), oldLeft + j * (newLeft - oldLeft) / n, tolerance) << j;
        EXPECT_NEAR (pair.right (j), oldRight + j * (newRight - oldRight) / n, tolerance) << j;
    }

    // Same settings again: the block must stay on the new beam from its first sample. If the end
    // of the ramp were not kept as the next starting point, this block would ramp once more.
    mics.configure (virtualMic (20.0f, 1.0f, VirtualMicrophone::maxRE), false, true, false);
    mics.render (source, pair.out, n, false, 0.0f, 0);
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR (pair.left (j), newLeft, tolerance) << j;
}

//==============================================================================
struct MidSideCase
{
    // Runs from 0 to 2, twice the range of the pattern that beam() takes.
    float msPattern;
    // Runs from -1, side only, to 1, mid only.
    float msBalance;
    int msOutput;
};

class MidSideMicrophones : public ::testing::TestWithParam<MidSideCase>
{
};

TEST_P (MidSideMicrophones, MixInPhaseMidAndSidewaysFigureOfEight)
{
    const auto c = GetParam();
    const auto grid = directionGrid();
    const int n = (int) grid.size();
    const auto source = planeWaves (grid);

    StereoMicrophones mics;
    mics.prepare (n);
    Pair pair (n);

    // The first block applies the stored width and type, the second ramps to the mid and side
    // beams and the mix gains from 1; the third is settled.
    for (int block = 0; block < 3; ++block)
    {
        // Width 90 and pattern 0.5 belong to the virtual microphone mode and must leave no trace
        // in the settled block. Only the fourth member shapes the mid beam.
        mics.configure ({ 90.0f, 0.5f, 3.0f, c.msPattern }, block == 0, false, true);
        mics.render (source, pair.out, n, true, c.msBalance, c.msOutput);
    }

    // The two gains always sum to 1. A balance of 0.4 gives 0.7 for mid and 0.3 for side.
    const double gM = 0.5 + c.msBalance / 2.0, gS = 0.5 - c.msBalance / 2.0;

    for (int j = 0; j < n; ++j)
    {
        const auto& d = grid[(size_t) j];
        // The mid beam runs from omni (0) through the cardioid (1) to the second-order
        // In-Phase beam (2); the side microphone is Y.
        const double mid = beam (VirtualMicrophone::inPhase, c.msPattern / 2.0, test::cosAngleTo (d, 0.0));
        // Y is the cosine of the angle to azimuth +90, a figure-of-eight with its positive lobe to
        // the left.
        const double side = d.y;

        if (c.msOutput == StereoMicrophones::midAndSide)
        {
            EXPECT_NEAR (pair.left (j), gM * mid, tolerance) << j;
            EXPECT_NEAR (pair.right (j), gS * side, tolerance) << j;
        }
        else
        {
            // Adding the side on the left and subtracting it on the right makes the stereo pair.
            // With the cardioid mid and balance 0, a source at the far left has mid 0.5 and side
            // 1, so left is 0.75 and right is -0.25; a frontal source gives 0.5 in both.
            EXPECT_NEAR (pair.left (j), gM * mid + gS * side, tolerance) << j;
            EXPECT_NEAR (pair.right (j), gM * mid - gS * side, tolerance) << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (PatternsBalancesOutputs, MidSideMicrophones,
                          ::testing::Values (MidSideCase { 1.0f, 0.0f, StereoMicrophones::stereo },
                                             MidSideCase { 0.0f, 0.0f, StereoMicrophones::stereo },
                                             MidSideCase { 2.0f, 0.4f, StereoMicrophones::stereo },
                                             MidSideCase { 0.7f, -0.3f, StereoMicrophones::stereo },
                                             MidSideCase { 1.3f, 0.0f, StereoMicrophones::midAndSide },
                                             MidSideCase { 1.0f, -1.0f, StereoMicrophones::midAndSide },
                                             MidSideCase { 1.0f, 1.0f, StereoMicrophones::midAndSide }));

TEST (MidSideMicrophones, BalanceChangeRampsTheMixGainsAcrossOneBlock)
{
    constexpr int n = 100;
    // W = 1 and Y = 1: an omni mid gives 1 and the side gives 1.
    const auto source = constantField ({ 1.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0 }, n);

    StereoMicrophones mics;
    mics.prepare (n);
    Pair pair (n);

    // These blocks bring the mix gains to rest at 0.5 each, so that the ramp measured below has a
    // known start.
    for (int block = 0; block < 3; ++block)
    {
        mics.configure ({ 90.0f, 0.5f, 3.0f, 0.0f }, block == 0, false, true);
        mics.render (source, pair.out, n, true, 0.0f, StereoMicrophones::midAndSide);
    }
    EXPECT_NEAR (pair.left (n - 1), 0.5, tolerance);
    EXPECT_NEAR (pair.right (n - 1), 0.5, tolerance);

    // Only the balance moves, from 0 to 1, so mid climbs from 0.5 towards 1 while side falls
    // towards 0. At sample 50 the outputs are 0.75 and 0.25.
    mics.configure ({ 90.0f, 0.5f, 3.0f, 0.0f }, false, false, true);
    mics.render (source, pair.out, n, true, 1.0f, StereoMicrophones::midAndSide);
    for (int j = 0; j < n; ++j)
    {
        EXPECT_NEAR (pair.left (j), 0.5 + 0.5 * j / n, tolerance) << j;
        EXPECT_NEAR (pair.right (j), 0.5 - 0.5 * j / n, tolerance) << j;
    }

    mics.configure ({ 90.0f, 0.5f, 3.0f, 0.0f }, false, false, true);
    mics.render (source, pair.out, n, true, 1.0f, StereoMicrophones::midAndSide);
    // An exact comparison: once the ramp is over, the side gain must be precisely 0, with no
    // rounding residue leaking the side signal.
    EXPECT_EQ (pair.right (0), 0.0f);
    EXPECT_NEAR (pair.left (0), 1.0, tolerance);
}

TEST (MidSideMicrophones, SwitchingToVirtualMicrophoneReappliesItsSettings)
{
    const auto grid = directionGrid();
    const int n = (int) grid.size();
    const auto source = planeWaves (grid);
    // The same settings are used for every call, so change detection alone would never restore the
    // pair. Only the mode-entry flag can do it.
    const auto settings = StereoMicrophones::Settings { 90.0f, 0.5f, (float) VirtualMicrophone::basic, 1.0f };

    StereoMicrophones mics;
    mics.prepare (n);
    Pair pair (n);

    mics.configure (settings, true, true, false);
    mics.render (source, pair.out, n, false, 0.0f, 0);
    for (int block = 0; block < 3; ++block)
    {
        mics.configure (settings, block == 0, false, true);
        mics.render (source, pair.out, n, true, 0.0f, StereoMicrophones::stereo);
    }

    // Nothing moved, yet entering the mode restores width, pattern and type at once.
    mics.configure (settings, true, true, false);
    // This block is rendered but not compared, as it may still ramp from the mid and side beams.
    // The next one is settled and is checked.
    mics.render (source, pair.out, n, false, 0.0f, 0);
    mics.configure (settings, false, true, false);
    mics.render (source, pair.out, n, false, 0.0f, 0);

    for (int j = 0; j < n; ++j)
    {
        const auto& d = grid[(size_t) j];
        // Basic at pattern 0.5 is the pure first-order beam, (1 + 3 cos g) / 4, aimed at +45 and
        // -45 degrees for the width of 90.
        EXPECT_NEAR (pair.left (j), (1.0 + 3.0 * test::cosAngleTo (d, 45.0)) / 4.0, tolerance) << j;
        EXPECT_NEAR (pair.right (j), (1.0 + 3.0 * test::cosAngleTo (d, -45.0)) / 4.0, tolerance) << j;
    }
}

TEST (MidSideMicrophones, TypeOrWidthMovedInMidSideModeActsForOneBlock)
{
    // Nothing is rendered in this test. It reads the microphones' state straight after each
    // configure() call, where one call stands for one block.
    StereoMicrophones mics;
    mics.prepare (16);

    StereoMicrophones::Settings settings { 90.0f, 0.5f, (float) VirtualMicrophone::figure8, 1.0f };
    mics.configure (settings, true, false, true);
    // The entry call applies the stored type and width; this second call, with nothing moved, sets
    // microphone 1 to the In-Phase mid and microphone 2 to the figure-of-eight side.
    mics.configure (settings, false, false, true);
    EXPECT_EQ (mics.getMic1().getWeightingType(), VirtualMicrophone::inPhase);
    EXPECT_EQ (mics.getMic2().getWeightingType(), VirtualMicrophone::figure8);

    // A moved type overrides both microphones for this one call. The next call sees no change and
    // goes back to mid and side.
    settings.micType = (float) VirtualMicrophone::maxRE;
    mics.configure (settings, false, false, true);
    EXPECT_EQ (mics.getMic1().getWeightingType(), VirtualMicrophone::maxRE);
    EXPECT_EQ (mics.getMic2().getWeightingType(), VirtualMicrophone::maxRE);

    mics.configure (settings, false, false, true);
    EXPECT_EQ (mics.getMic1().getWeightingType(), VirtualMicrophone::inPhase);
    EXPECT_EQ (mics.getMic2().getWeightingType(), VirtualMicrophone::figure8);

    // A width move aims the pair by the width for one block, then mid and side again.
    settings.micWidth = 40.0f;
    mics.configure (settings, false, false, true);
    // Element (1, 3) equals the sine of the aiming azimuth. Width 40 puts microphone 2 at -20
    // degrees, about -0.342; after the next call it reads 0 for the frontal mid and 1 for the side
    // at +90 degrees.
    EXPECT_NEAR (mics.getMic2Rotation() (1, 3), std::sin (test::radians (-20.0)), 1e-6);
    mics.configure (settings, false, false, true);
    EXPECT_NEAR (mics.getMic1Rotation() (1, 3), 0.0, 1e-6);
    EXPECT_NEAR (mics.getMic2Rotation() (1, 3), 1.0, 1e-6);
}

// Mid-side mode re-aims both microphones every block; that, and every change of setting in
// either mode, allocates nothing.
TEST (StereoMicrophones, ConfiguringAndRenderingAllocateNothing)
{
    constexpr int n = 128;
    const auto source = constantField ({ 1.0f, 0.5f, 0.1f, 0.3f, 0.2f, 0.1f, -0.5f, 0.1f, 0.4f }, n);

    StereoMicrophones mics;
    mics.prepare (n);
    juce::AudioBuffer<float> out (9, n);

    // Counting starts only after the source, the microphones and the output buffer exist, because
    // building those may allocate.
    test::ScopedAllocationCount allocations;
    for (int block = 0; block < 40; ++block)
    {
        // The mode flips every ten blocks, so the loop crosses between the modes three times, in
        // both directions.
        const bool midSide = (block / 10) % 2 == 1;
        // The settings cycle with periods 7, 5, 4 and 9, so they move in changing combinations,
        // and all four types are visited in each mode.
        const StereoMicrophones::Settings settings { 10.0f * (float) (block % 7), 0.1f * (float) (block % 5),
                                                     (float) (block % 4), 0.2f * (float) (block % 9) };
        // The entry flag is raised at blocks 0, 10, 20 and 30, exactly where the mode begins or
        // flips.
        mics.configure (settings, block % 10 == 0, ! midSide, midSide);
        mics.render (source, out, n, midSide, 0.1f * (float) (block % 3), block % 2);
        (void) mics.getDisplayGains (midSide);
    }
    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
