// SPDX-License-Identifier: GPL-3.0-or-later
// A head tracker's quaternion read back as yaw, pitch and roll. The quaternion is built here from
// the angles as a product of turns about the axes, and the angles read back are judged by the
// rotation matrix they make (Rz(-yaw) Ry(-pitch) Rx(roll), x front, y left, z up), so that the
// ambiguity at pitch ±90 (where yaw and roll turn about the same axis) is not held against it.
#include "HeadOrientation.h"
#include "OscRotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using tessaphone::monitor::orientationFromQuaternion;

TEST (HeadOrientation, QuaternionGivesTheSameTurnOverASweep)
{
    const double pitches[] = { -90.0, -89.99, -89.9, -89.0, -60.0, -30.0, 0.0, 15.0, 45.0, 75.0, 89.0, 89.9, 89.99, 90.0 };
    double worst = 0.0;
    int checked = 0;
    for (double yaw = -180.0; yaw < 180.0; yaw += 15.0)
        for (double pitch : pitches)
            for (double roll = -165.0; roll < 180.0; roll += 30.0)
                for (double scale : { 1.0, -2.5 }) // either sign, any length: the same turn
                {
                    const auto q = test::headQuaternion (yaw, pitch, roll);
                    const auto got = orientationFromQuaternion ((float) (scale * q[0]), (float) (scale * q[1]), (float) (scale * q[2]),
                                                                (float) (scale * q[3]));
                    ASSERT_TRUE (got.has_value()) << yaw << " " << pitch << " " << roll;
                    ASSERT_TRUE (got->yaw >= -180.0f && got->yaw < 180.0f && got->pitch >= -90.0f && got->pitch <= 90.0f
                                 && got->roll >= -180.0f && got->roll < 180.0f);

                    const auto wanted = test::headMatrix (yaw, pitch, roll);
                    const auto turned = test::headMatrix (got->yaw, got->pitch, got->roll);
                    double difference = 0.0;
                    for (int i = 0; i < 9; ++i)
                        difference = std::max (difference, std::abs (wanted[(size_t) i] - turned[(size_t) i]));
                    worst = std::max (worst, difference);
                    EXPECT_LT (difference, 2.0e-3) << "yaw " << yaw << " pitch " << pitch << " roll " << roll << " read back as "
                                                   << got->yaw << " " << got->pitch << " " << got->roll;

                    // Away from straight up and down the angles themselves come back.
                    if (std::abs (pitch) <= 89.0)
                    {
                        EXPECT_NEAR (std::remainder (got->yaw - yaw, 360.0), 0.0, 0.01);
                        EXPECT_NEAR (got->pitch, pitch, 0.01);
                        EXPECT_NEAR (std::remainder (got->roll - roll, 360.0), 0.0, 0.01);
                    }
                    ++checked;
                }
    std::cout << checked << " orientations, largest matrix difference " << worst << std::endl;
}

// Angles from a tracker of any size come into range; those within a turn keep their value.
TEST (HeadOrientation, AnglesOfAnySizeAreWrappedIntoRange)
{
    struct Case
    {
        float angle;
        float wrapped; // NAN: any value in range
    };
    const Case cases[] = {
        { 0.0f, 0.0f },
        { 179.5f, 179.5f },
        { 180.0f, -180.0f },
        { -180.0f, -180.0f },
        { 540.0f, -180.0f },
        { -190.0f, 170.0f },
        { 720.25f, 0.25f },
        { -1e-7f, -1e-7f },
        { 7.802896504644843e34f, NAN },
        { -3.4e38f, NAN },
        { 1e10f, NAN },
        { -179.99999f, -179.99999f },
    };
    for (const auto& c : cases)
    {
        const auto got = tessaphone::monitor::orientationFromDegrees (c.angle, 0.0f, c.angle);
        ASSERT_TRUE (got.has_value()) << c.angle;
        for (const float value : { got->yaw, got->roll })
        {
            EXPECT_TRUE (value >= -180.0f && value < 180.0f) << c.angle << " became " << value;
            if (! std::isnan (c.wrapped))
            {
                EXPECT_NEAR (value, c.wrapped, 1e-4) << c.angle;
            }
        }
    }
}

TEST (HeadOrientation, RefusesQuaternionsWithoutADirection)
{
    struct Case
    {
        float w, x, y, z;
        bool accepted;
    };
    const float nan = std::nanf (""), inf = INFINITY;
    const Case cases[] = {
        { 0, 0, 0, 0, false },
        { 1e-9f, 0, 0, 0, false },
        { nan, 0, 0, 1, false },
        { 1, inf, 0, 0, false },
        { 0, 0, 0, -inf, false },
        { 3e38f, 3e38f, 3e38f, 3e38f, true }, // huge but finite: normalised in double
    };
    for (const auto& c : cases)
    {
        const auto got = orientationFromQuaternion (c.w, c.x, c.y, c.z);
        EXPECT_EQ (got.has_value(), c.accepted) << c.w << " " << c.x << " " << c.y << " " << c.z;
        if (got.has_value())
        {
            EXPECT_TRUE (std::isfinite (got->yaw) && std::isfinite (got->pitch) && std::isfinite (got->roll));
        }
    }
}
// The trackers' other forms over a sweep, pitch beyond ±90 included (a scene may be turned so):
// the head's angles turn the head by Rz(yaw) Ry(pitch) Rx(roll), the scene's angles turn the scene
// by Rx(roll) Ry(pitch) Rz(yaw), the scene's quaternion turns the scene by itself.
TEST (HeadOrientation, TrackerFormsGiveTheirReceiversTurnOverASweep)
{
    using tessaphone::monitor::orientationFromHeadAngles;
    using tessaphone::monitor::orientationFromSceneAngles;
    using tessaphone::monitor::orientationFromSceneQuaternion;
    constexpr double r = test::radiansPerDegree;
    const auto near = [] (const test::Matrix& a, const test::Matrix& b) {
        double difference = 0.0;
        for (size_t i = 0; i < 9; ++i)
            difference = std::max (difference, std::abs (a[i] - b[i]));
        return difference < 2.0e-3;
    };
    const auto turnOf = [] (const tessaphone::monitor::HeadOrientation& h) { return test::headMatrix (h.yaw, h.pitch, h.roll); };

    for (double yaw = -180.0; yaw < 180.0; yaw += 40.0)
        for (double pitch = -170.0; pitch <= 170.0; pitch += 34.0)
            for (double roll = -160.0; roll < 180.0; roll += 40.0)
            {
                SCOPED_TRACE (std::to_string (yaw) + " " + std::to_string (pitch) + " " + std::to_string (roll));
                const auto head = test::multiply (test::multiply (test::aboutZ (yaw * r), test::aboutY (pitch * r)), test::aboutX (roll * r));
                const auto fromHead = orientationFromHeadAngles ((float) yaw, (float) pitch, (float) roll);
                ASSERT_TRUE (fromHead.has_value());
                EXPECT_TRUE (near (turnOf (*fromHead), head));

                const auto scene = test::multiply (test::multiply (test::aboutX (roll * r), test::aboutY (pitch * r)), test::aboutZ (yaw * r));
                const auto fromScene = orientationFromSceneAngles ((float) yaw, (float) pitch, (float) roll);
                ASSERT_TRUE (fromScene.has_value());
                EXPECT_TRUE (near (turnOf (*fromScene), test::transposed (scene)));

                const auto q = test::headQuaternion (yaw, std::clamp (pitch, -90.0, 90.0), roll);
                const auto fromQuaternion = orientationFromSceneQuaternion ((float) q[0], (float) q[1], (float) q[2], (float) q[3]);
                ASSERT_TRUE (fromQuaternion.has_value());
                EXPECT_TRUE (near (turnOf (*fromQuaternion), test::transposed (test::quaternionMatrix (q))));
            }

    EXPECT_FALSE (orientationFromHeadAngles (NAN, 0, 0).has_value());
    EXPECT_FALSE (orientationFromSceneAngles (0, INFINITY, 0).has_value());
    EXPECT_FALSE (orientationFromSceneQuaternion (0, 0, 0, 0).has_value());
}
} // namespace
