// SPDX-License-Identifier: GPL-3.0-or-later
#include "SphereGrid.h"

#include <cmath>

namespace tessaphone::filterdesign
{

// Spreads points along a spiral over the unit sphere, turning by the golden angle at each step
// down in z.
Eigen::Matrix3Xd fibonacciSphere (int count, double azimuthOffset)
{
    const double goldenAngle = M_PI * (3.0 - std::sqrt (5.0));
    Eigen::Matrix3Xd points (3, count);
    for (int i = 0; i < count; ++i)
    {
        // Midpoints of equal z slices, so no point sits on a pole: count 4 gives 0.75, 0.25,
        // -0.25, -0.75.
        const double z = 1.0 - (2.0 * i + 1.0) / count;
        const double rho = std::sqrt (std::max (0.0, 1.0 - z * z));
        const double azimuth = goldenAngle * i + azimuthOffset;
        points (0, i) = rho * std::cos (azimuth);
        points (1, i) = rho * std::sin (azimuth);
        points (2, i) = z;
    }
    return points;
}

} // namespace tessaphone::filterdesign
