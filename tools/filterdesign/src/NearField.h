// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArrayModel.h"

#include <cmath>
#include <complex>

namespace tessaphone::filterdesign
{

// Near-field term of order n of a point source at distance d relative to a plane wave
// (ratio of spherical Hankel functions, h_n(kd) / (i^n h_0(kd))): 1, (s + 1) / s,
// (s^2 + 3s + 3) / s^2 with s = i 2 pi f d / c.
inline std::complex<double> nearFieldTerm (int order, double frequency, double distance)
{
    const std::complex<double> s (0.0, 2.0 * M_PI * frequency * distance / ArrayModel::speedOfSound);
    switch (order)
    {
        case 0: return 1.0;
        case 1: return (s + 1.0) / s;
        default: return (s * s + 3.0 * s + 3.0) / (s * s);
    }
}

// Near-field compensation for a reference distance: the inverse of the near-field term,
// 1, s / (s + 1), s^2 / (s^2 + 3s + 3); finite at DC.
inline std::complex<double> nearFieldCompensation (int order, double frequency, double distance)
{
    const std::complex<double> s (0.0, 2.0 * M_PI * frequency * distance / ArrayModel::speedOfSound);
    switch (order)
    {
        case 0: return 1.0;
        case 1: return s / (s + 1.0);
        default: return s * s / (s * s + 3.0 * s + 3.0);
    }
}

} // namespace tessaphone::filterdesign
