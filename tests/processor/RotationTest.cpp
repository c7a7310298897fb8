// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harmonics.h"
#include "ProcessorFixture.h"
#include "RotationMatrix.h"
#include "SoundFieldRotation.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessaphone::params;
using test::Direction;

// Five rings of eight directions (elevations -80 to 80 in steps of 40), then the two poles: 42 in
// all. The poles stand apart because azimuth means nothing there: a ring at 90 degrees would give
// one point eight times.
std::vector<Direction> directionGrid()
{
    std::vector<Direction> grid;
    for (double elevation = -80.0; elevation <= 80.0; elevation += 40.0)
        for (double azimuth = 0.0; azimuth < 360.0; azimuth += 45.0)
            grid.push_back (test::fromAzimuthElevation (azimuth, elevation));
    grid.push_back ({ 0.0, 0.0, 1.0 });
    grid.push_back ({ 0.0, 0.0, -1.0 });
    return grid;
}

struct Angles
{
    float yaw, pitch, roll;
};

const Angles angleTable[] = { { 0, 0, 0 }, { 90, 0, 0 }, { 0, 20, 0 }, { 0, 0, 20 }, { -135.5f, 33, -12 }, { 180, -45, 45 }, { 17.3f, 44.9f, 3 }, { -90, 90, -90 }, { 270, 180, 180 } };

// Turning the encoded harmonics must equal encoding the turned direction, with yaw applied first,
// then pitch, then roll. Turns about different axes do not commute, so a matrix composed in
// another order fails on the mixed rows of the table.
TEST (MakeRotationMatrix, TurnsHarmonicsExactlyAsItTurnsDirections)
{
    for (const int order : { 1, 2 })
        for (const auto& a : angleTable)
        {
            const auto m = tessaphone::makeRotationMatrix (a.yaw, a.pitch, a.roll, order);
            // 4 harmonics at order 1, 9 at order 2; at order 1 only the first four expected values
            // are compared.
            const size_t n = (size_t) ((order + 1) * (order + 1));
            ASSERT_EQ (m.getNumRows(), n);
            ASSERT_EQ (m.getNumColumns(), n);

            for (const auto& d : directionGrid())
            {
                const auto expected = test::sn3d (test::rolled (test::pitched (test::yawed (d, a.yaw), a.pitch), a.roll));
                const auto in = test::sn3d (d);

                for (size_t k = 0; k < n; ++k)
                {
                    double sum = 0.0;
                    for (size_t l = 0; l < n; ++l)
                        sum += m (k, l) * in[l];
                    EXPECT_NEAR (sum, expected[k], 2e-5) << "order " << order << " yaw " << a.yaw << " pitch " << a.pitch
                                                         << " roll " << a.roll << " row " << k;
                }
            }
        }
}

// The dot product of a row with itself must be 1, with another row 0. This holds in SN3D too,
// because a turn never mixes harmonics of different degrees and SN3D scales those of one degree
// alike.
TEST (MakeRotationMatrix, EveryProductIsOrthogonal)
{
    for (const int order : { 1, 2 })
        for (const auto& a : angleTable)
        {
            const auto m = tessaphone::makeRotationMatrix (a.yaw, a.pitch, a.roll, order);
            for (size_t i = 0; i < m.getNumRows(); ++i)
                for (size_t j = 0; j < m.getNumRows(); ++j)
                {
                    double dot = 0.0;
                    for (size_t k = 0; k < m.getNumColumns(); ++k)
                        dot += m (i, k) * m (j, k);
                    EXPECT_NEAR (dot, i == j ? 1.0 : 0.0, 1e-6);
                }
        }
}

// One block of constant B-format through the stage; returns the last sample of each channel.
std::array<float, 9> rotateConstant (tessaphone::SoundFieldRotation& stage, const std::array<double, 9>& in, int n = 16)
{
    juce::AudioBuffer<float> bFormat (9, n), out (9, n);
    for (int ch = 0; ch < 9; ++ch)
        juce::FloatVectorOperations::fill (bFormat.getWritePointer (ch), (float) in[(size_t) ch], n);
    // The constructor leaves the samples uninitialised; once cleared, the output holds only what
    // this call puts there.
    out.clear();
    stage.process (bFormat, out, 9, n);

    std::array<float, 9> result {};
    // During a ramp the last sample is still one step short of the target, at 15/16 of the way for
    // 16 samples. A settled value needs a second call.
    for (int ch = 0; ch < 9; ++ch)
        result[(size_t) ch] = out.getSample (ch, n - 1);
    return result;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct SceneCase
{
    const char* name;
    float yaw, pitch, roll;
    float mountingYaw, mountingPitch;
    Direction source;
    Direction expected;
};

class SoundFieldScene : public testing::TestWithParam<SceneCase>
{
};

// The sign conventions a user hears: after the turn, a source sits where the controls put it.
TEST_P (SoundFieldScene, SourceEndsUpWhereTheControlsPutIt)
{
    const auto& c = GetParam();
    tessaphone::SoundFieldRotation stage;
    stage.update (c.yaw, c.pitch, c.roll, c.mountingYaw, c.mountingPitch, 2);
    rotateConstant (stage, test::sn3d (c.source)); // the first block ramps from identity
    const auto out = rotateConstant (stage, test::sn3d (c.source));

    const auto expected = test::sn3d (c.expected);
    for (size_t k = 0; k < 9; ++k)
        EXPECT_NEAR (out[k], expected[k], 2e-5) << "channel " << k;
}

const double s20 = std::sin (20.0 * M_PI / 180.0), c20 = std::cos (20.0 * M_PI / 180.0);
const Direction front { 1, 0, 0 }, left { 0, 1, 0 }, up { 0, 0, 1 };
// No coordinate is zero or equal to another (about 0.785, 0.453, 0.423), so a flipped sign or a
// swapped axis shows.
const Direction oblique = test::fromAzimuthElevation (30, 25);

// The mounting acts before the controls: in the last row it brings up to front and yaw 90 then
// takes front to left, while the other order would leave the source in front. Mounting 180, 180
// negates x and y, then x and z, so only y and z end up flipped. The two pitches turn in opposite
// senses: control pitch +20 lowers the front and so tips up forwards, and mounting pitch -90
// brings up forwards as well.
INSTANTIATE_TEST_SUITE_P (
    EdgeCases,
    SoundFieldScene,
    testing::Values (SceneCase { "yaw90MovesFrontToLeft", 90, 0, 0, 0, 0, front, left },
                     SceneCase { "tilt20MovesFrontDown", 0, 20, 0, 0, 0, front, { c20, 0, -s20 } },
                     SceneCase { "roll20MovesLeftDown", 0, 0, 20, 0, 0, left, { 0, c20, -s20 } },
                     SceneCase { "invertFlipsYAndZ", 0, 0, 0, 180, 180, oblique, { oblique.x, -oblique.y, -oblique.z } },
                     SceneCase { "endFireTurnsUpToFront", 0, 0, 0, 0, -90, up, front },
                     SceneCase { "endFireThenYaw", 90, 0, 0, 0, -90, up, left }),
    [] (const testing::TestParamInfo<SceneCase>& info) { return std::string (info.param.name); });

TEST (SoundFieldRotation, AngleChangeRampsAcrossExactlyOneBlock)
{
    tessaphone::SoundFieldRotation stage;
    stage.update (0, 0, 0, 0, 0, 2);
    // Plays out the first update, so that the next one starts from a settled identity.
    rotateConstant (stage, test::sn3d (front));

    stage.update (90, 0, 0, 0, 0, 2);
    const int n = 64;
    juce::AudioBuffer<float> bFormat (9, n), out (9, n);
    const auto in = test::sn3d (front);
    for (int ch = 0; ch < 9; ++ch)
        juce::FloatVectorOperations::fill (bFormat.getWritePointer (ch), (float) in[(size_t) ch], n);

    out.clear();
    stage.process (bFormat, out, 9, n);
    // Channel 1 is Y and channel 3 is X in ACN order. The matrices are mixed linearly, not the
    // angle: at sample 32 of 64 both channels stand at 0.5, where a true turn of 45 degrees would
    // give 0.707. Sample 63 reaches 63/64.
    for (int i = 0; i < n; ++i)
    {
        // Y grows from 0 towards 1, X falls from 1 towards 0: sample i gets P + i (C - P) / n.
        EXPECT_NEAR (out.getSample (1, i), (float) i / n, 1e-5) << i;
        EXPECT_NEAR (out.getSample (3, i), 1.0f - (float) i / n, 1e-5) << i;
    }

    out.clear();
    // With no update in between, this block must hold the target from its first sample.
    stage.process (bFormat, out, 9, n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (out.getSample (1, i), 1.0f, 1e-5);
        EXPECT_NEAR (out.getSample (3, i), 0.0f, 1e-5);
    }
}

TEST (SoundFieldRotation, MountingAndOrderChangesTakeEffectAtOnce)
{
    tessaphone::SoundFieldRotation stage;
    stage.update (30, 10, 0, 0, 0, 1);
    rotateConstant (stage, test::sn3d (oblique));
    EXPECT_EQ (stage.getOrder(), 1);

    stage.update (30, 10, 0, 180, 180, 2);
    EXPECT_EQ (stage.getOrder(), 2);
    // The angles have not changed, so equal matrices mean that nothing is left to ramp.
    EXPECT_TRUE (stage.getPreviousRotationMatrix() == stage.getRotationMatrix());

    // And an angle change in the same evaluation as a mounting change still ramps only the angle.
    stage.update (60, 10, 0, 0, -90, 2);
    // The start of the ramp is rebuilt from the old angles (30, 10, 0) under the new mounting (0,
    // -90). Left as it was, it would blend two mountings across the block.
    const auto previous = stage.getPreviousRotationMatrix();
    const auto mounting = tessaphone::Rotation::fromAngles (0, -90, 0, 2);
    const auto expectedPrevious = tessaphone::SoundFieldRotation::soundFieldMatrix (30, 10, 0, mounting, 2);
    for (int i = 0; i < 81; ++i)
        EXPECT_NEAR (previous.m[(size_t) i], expectedPrevious.m[(size_t) i], 1e-6);
}

// Through the processor: capsule 0 carries a constant plane-wave B-format vector through
// delta responses; capsule 1 is live but silent in every row, so the filter matrix runs.
std::array<float, 4> firstOrderOutput (int orientation, float yaw, float pitch, float roll, const Direction& source)
{
    V2edoviverudAudioProcessor processor;
    test::setParameter (processor, id::output, (float) ambiX1);
    test::setParameter (processor, id::orientation, (float) orientation);
    test::setParameter (processor, id::yaw, yaw);
    test::setParameter (processor, id::pitch, pitch);
    test::setParameter (processor, id::roll, roll);

    test::prepareWithResponses (processor, test::sourceFilterSet (test::sn3d (source)), test::bareRate, 64);

    juce::AudioBuffer<float> input (9, 128);
    input.clear();
    for (int ch : { 0, 1 })
        juce::FloatVectorOperations::fill (input.getWritePointer (ch), 1.0f, 128);

    const auto out = test::run (processor, input, 64);
    // The 128 samples run as two blocks of 64, so the last one lies past a ramp that spans the
    // first block.
    return { out.getSample (0, 127), out.getSample (1, 127), out.getSample (2, 127), out.getSample (3, 127) };
}

// Expects what the scene table expects, but set through parameters: orientation 1 must act as the
// mounting that flips y and z, orientation 2 as the one that turns up to front. Each case gets its
// own processor, so no ramp or filter state carries over.
TEST (ProcessorRotation, ControlsAndMountingReachTheOutput)
{
    struct Case
    {
        int orientation;
        float yaw, pitch, roll;
        Direction source, expected;
    };

    const Case cases[] = {
        { 0, 90, 0, 0, front, left },
        { 0, 0, 20, 0, front, { c20, 0, -s20 } },
        { 0, 0, 0, 20, left, { 0, c20, -s20 } },
        { 1, 0, 0, 0, oblique, { oblique.x, -oblique.y, -oblique.z } },
        { 2, 0, 0, 0, up, front },
    };

    for (const auto& c : cases)
    {
        const auto out = firstOrderOutput (c.orientation, c.yaw, c.pitch, c.roll, c.source);
        const auto expected = test::sn3d (c.expected);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (out[k], expected[k], 1e-4) << "orientation " << c.orientation << " yaw " << c.yaw << " pitch "
                                                    << c.pitch << " roll " << c.roll << " channel " << k;
    }
}
} // namespace
