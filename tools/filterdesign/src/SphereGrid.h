// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Core>

namespace tessaphone::filterdesign
{

// Spherical Fibonacci point set: point i has z = 1 - (2i + 1) / count and azimuth
// i * golden angle + azimuthOffset. The points are nearly uniform, so equal weights
// approximate integration over the sphere. Returns unit vectors as columns.
Eigen::Matrix3Xd fibonacciSphere (int count, double azimuthOffset = 0.0);

} // namespace tessaphone::filterdesign
