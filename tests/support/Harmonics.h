// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cmath>

// Closed-form real spherical harmonics, ACN order, SN3D weighting, up to second order,
// written out independently of the code under test.
namespace test
{
struct Direction
{
    double x, y, z;
};

inline Direction fromAzimuthElevation (double azimuthDegrees, double elevationDegrees)
{
    const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
    return { std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e) };
}

inline std::array<double, 9> sn3d (const Direction& d)
{
    const double s3 = std::sqrt (3.0);
    return { 1.0,
             d.y,
             d.z,
             d.x,
             s3 * d.x * d.y,
             s3 * d.y * d.z,
             (3.0 * d.z * d.z - 1.0) / 2.0,
             s3 * d.x * d.z,
             s3 / 2.0 * (d.x * d.x - d.y * d.y) };
}

// Rotations of a direction: yaw about z, pitch about y, roll about x, each in degrees, with
// the senses of the converter's controls.
inline Direction yawed (const Direction& d, double degrees)
{
    const double c = std::cos (degrees * M_PI / 180.0), s = std::sin (degrees * M_PI / 180.0);
    return { d.x * c - d.y * s, d.x * s + d.y * c, d.z };
}

inline Direction pitched (const Direction& d, double degrees)
{
    const double c = std::cos (degrees * M_PI / 180.0), s = std::sin (degrees * M_PI / 180.0);
    return { d.x * c - d.z * s, d.y, d.x * s + d.z * c };
}

inline Direction rolled (const Direction& d, double degrees)
{
    const double c = std::cos (degrees * M_PI / 180.0), s = std::sin (degrees * M_PI / 180.0);
    return { d.x, d.y * c - d.z * s, d.y * s + d.z * c };
}
} // namespace test
