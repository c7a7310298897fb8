// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Harmonics.h"

// Closed-form pieces of beam responses, for checking beamformers.
namespace test
{
inline double radians (double degrees) { return degrees * M_PI / 180.0; }

// Cosine of the angle between d and the horizontal direction at the given azimuth
// (degrees, positive to the left).
inline double cosAngleTo (const Direction& d, double lookAzimuthDegrees)
{
    return d.x * std::cos (radians (lookAzimuthDegrees)) + d.y * std::sin (radians (lookAzimuthDegrees));
}

// Legendre polynomials P0 .. P2.
inline double legendre (int n, double t)
{
    switch (n)
    {
        case 0: return 1.0;
        case 1: return t;
        default: return 1.5 * t * t - 0.5;
    }
}
} // namespace test
