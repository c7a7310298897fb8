// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The head's turn for yaw, pitch and roll in degrees (a positive yaw turns to the right, a
// positive pitch raises the nose, a positive roll lowers the right ear) in the frame x front,
// y left, z up: R = Rz(a) Ry(b) Rx(c) with a = -yaw, b = -pitch, c = roll, as a matrix and as a
// quaternion (w, x, y, z), each built from the turns about the axes.

#include <algorithm>
#include <array>
#include <cmath>

namespace test
{
inline constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;

using Matrix = std::array<double, 9>; // row by row

inline Matrix multiply (const Matrix& p, const Matrix& q)
{
    Matrix r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[(size_t) (3 * i + j)] += p[(size_t) (3 * i + k)] * q[(size_t) (3 * k + j)];
    return r;
}

inline Matrix headMatrix (double yaw, double pitch, double roll)
{
    const double a = -yaw * radiansPerDegree, b = -pitch * radiansPerDegree, c = roll * radiansPerDegree;
    const Matrix rz { std::cos (a), -std::sin (a), 0, std::sin (a), std::cos (a), 0, 0, 0, 1 };
    const Matrix ry { std::cos (b), 0, std::sin (b), 0, 1, 0, -std::sin (b), 0, std::cos (b) };
    const Matrix rx { 1, 0, 0, 0, std::cos (c), -std::sin (c), 0, std::sin (c), std::cos (c) };
    return multiply (multiply (rz, ry), rx);
}

using Quaternion = std::array<double, 4>; // w, x, y, z

inline Quaternion product (const Quaternion& p, const Quaternion& q)
{
    return { p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3], p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
             p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1], p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0] };
}

inline Quaternion headQuaternion (double yaw, double pitch, double roll)
{
    const double a = -yaw * radiansPerDegree, b = -pitch * radiansPerDegree, c = roll * radiansPerDegree;
    const Quaternion qz { std::cos (a / 2), 0, 0, std::sin (a / 2) };
    const Quaternion qy { std::cos (b / 2), 0, std::sin (b / 2), 0 };
    const Quaternion qx { std::cos (c / 2), std::sin (c / 2), 0, 0 };
    return product (product (qz, qy), qx);
}
// Right-handed turns about the axes, in radians.
inline Matrix aboutZ (double a) { return { std::cos (a), -std::sin (a), 0, std::sin (a), std::cos (a), 0, 0, 0, 1 }; }
inline Matrix aboutY (double b) { return { std::cos (b), 0, std::sin (b), 0, 1, 0, -std::sin (b), 0, std::cos (b) }; }
inline Matrix aboutX (double c) { return { 1, 0, 0, 0, std::cos (c), -std::sin (c), 0, std::sin (c), std::cos (c) }; }

inline Matrix transposed (const Matrix& m) { return { m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8] }; }

// The turn of a unit quaternion (w, x, y, z), normalised first.
inline Matrix quaternionMatrix (Quaternion q)
{
    const double n = std::sqrt (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    return { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
             2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
             2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) };
}

// The monitor's yaw, pitch and roll parameters (degrees) that turn the head by `head`: the
// inverse of headMatrix, read off its elements (pitch within +-90 degrees).
inline std::array<double, 3> parametersFor (const Matrix& head)
{
    const double b = std::asin (std::max (-1.0, std::min (1.0, -head[6])));
    const double a = std::atan2 (head[3], head[0]);
    const double c = std::atan2 (head[7], head[8]);
    return { -a / radiansPerDegree, -b / radiansPerDegree, c / radiansPerDegree };
}
} // namespace test
