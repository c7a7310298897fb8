// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadOrientation.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::monitor
{
namespace
{
constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

// Into [-180, 180), for any finite angle: the remainder is exact (subtracting a multiple of
// 360 is not, for angles far beyond it), and the rounding to float may reach 180.
float wrapDegrees (double angle) noexcept
{
    double wrapped = std::fmod (angle, 360.0);
    if (wrapped >= 180.0)
        wrapped -= 360.0;
    else if (wrapped < -180.0)
        wrapped += 360.0;
    const auto result = (float) wrapped;
    return result >= 180.0f ? -180.0f : result;
}
struct Quaternion
{
    double w, x, y, z;

    Quaternion operator* (const Quaternion& q) const noexcept
    {
        return { w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
                 w * q.y - x * q.z + y * q.w + z * q.x, w * q.z + x * q.y - y * q.x + z * q.w };
    }
};

// A turn of `degrees` about one axis (0: x, 1: y, 2: z), exact for angles of any size.
Quaternion turn (int axis, float degrees) noexcept
{
    const double half = 0.5 * (double) wrapDegrees (degrees) / degreesPerRadian;
    Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
    (axis == 0 ? q.x : axis == 1 ? q.y
                                 : q.z) = std::sin (half);
    return q;
}

std::optional<HeadOrientation> fromHead (const Quaternion& q) noexcept
{
    return orientationFromQuaternion ((float) q.w, (float) q.x, (float) q.y, (float) q.z);
}

bool allFinite (float a, float b, float c) noexcept { return std::isfinite (a) && std::isfinite (b) && std::isfinite (c); }
} // namespace

std::optional<HeadOrientation> orientationFromDegrees (float yaw, float pitch, float roll) noexcept
{
    if (! std::isfinite (yaw) || ! std::isfinite (pitch) || ! std::isfinite (roll))
        return std::nullopt;

    return HeadOrientation { wrapDegrees (yaw), std::clamp (pitch, -90.0f, 90.0f), wrapDegrees (roll) };
}

std::optional<HeadOrientation> orientationFromQuaternion (float w, float x, float y, float z) noexcept
{
    if (! std::isfinite (w) || ! std::isfinite (x) || ! std::isfinite (y) || ! std::isfinite (z))
        return std::nullopt;

    double q[] = { w, x, y, z };
    const double length = std::sqrt (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (! (length > 1.0e-6) || ! std::isfinite (length))
        return std::nullopt;
    for (auto& value : q)
        value /= length;

    const double qw = q[0], qx = q[1], qy = q[2], qz = q[3];

    // The rotation matrix R = Rz(a) Ry(b) Rx(c) about the frame's axes (right-handed), of
    // which the angles are read back.
    const double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    const double r01 = 2.0 * (qx * qy - qw * qz);
    const double r10 = 2.0 * (qx * qy + qw * qz);
    const double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double r20 = 2.0 * (qx * qz - qw * qy);
    const double r21 = 2.0 * (qy * qz + qw * qx);
    const double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);

    const double sinB = std::clamp (-r20, -1.0, 1.0);
    const double b = std::asin (sinB);
    double a, c;
    if (std::abs (sinB) > 0.999999)
    {
        // Looking straight up or down: yaw and roll turn about the same axis; all of it is yaw.
        a = std::atan2 (-r01, r11);
        c = 0.0;
    }
    else
    {
        a = std::atan2 (r10, r00);
        c = std::atan2 (r21, r22);
    }

    // About z counter-clockwise is a turn to the left, about y positive lowers the nose,
    // about x positive lowers the right ear.
    return orientationFromDegrees ((float) (-a * degreesPerRadian), (float) (-b * degreesPerRadian),
                                   (float) (c * degreesPerRadian));
}

std::optional<HeadOrientation> orientationFromHeadAngles (float yaw, float pitch, float roll) noexcept
{
    if (! allFinite (yaw, pitch, roll))
        return std::nullopt;

    // Within the pitch's range the angles are this system's own with yaw and pitch reversed,
    // exactly; beyond it the turn is taken whole.
    if (std::abs (pitch) <= 90.0f)
        return orientationFromDegrees (-yaw, -pitch, roll);
    return fromHead (turn (2, yaw) * turn (1, pitch) * turn (0, roll));
}

std::optional<HeadOrientation> orientationFromSceneAngles (float yaw, float pitch, float roll) noexcept
{
    if (! allFinite (yaw, pitch, roll))
        return std::nullopt;

    // The head turns by (Rx(roll) Ry(pitch) Rz(yaw))^-1 = Rz(-yaw) Ry(-pitch) Rx(-roll): this
    // system's yaw and pitch, and roll reversed.
    if (std::abs (pitch) <= 90.0f)
        return orientationFromDegrees (yaw, pitch, -roll);
    return fromHead (turn (2, -yaw) * turn (1, -pitch) * turn (0, -roll));
}

std::optional<HeadOrientation> orientationFromSceneQuaternion (float w, float x, float y, float z) noexcept
{
    // The inverse of a turn is its conjugate (the length is normalised away).
    return orientationFromQuaternion (w, -x, -y, -z);
}

HeadOrientation flipped (HeadOrientation orientation, bool flipYaw, bool flipPitch, bool flipRoll) noexcept
{
    if (flipYaw)
        orientation.yaw = -orientation.yaw;
    if (flipPitch)
        orientation.pitch = -orientation.pitch;
    if (flipRoll)
        orientation.roll = -orientation.roll;
    return orientation;
}
} // namespace tessaphone::monitor
