// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include <array>
#include <cmath>

namespace tessaphone::filterdesign
{

// Number of B-format rows the converter produces (ACN 6 is not produced).
constexpr int numRows = ambisonic::numFilterRows;

// ACN channel number of each produced row: W, Y, Z, X, V, T, S, U.
constexpr auto rowAcn = ambisonic::acnOfFilterRow;

// Ambisonic order of an ACN channel (up to order 2).
constexpr int acnOrder (int acn)
{
    return acn == 0 ? 0 : (acn < 4 ? 1 : 2);
}

// Ambisonic order of a produced row.
constexpr int rowOrder (int row)
{
    return acnOrder (rowAcn[static_cast<std::size_t> (row)]);
}

// Gain that turns an SN3D harmonic of the given order into its N3D counterpart.
inline double n3dFromSn3d (int order)
{
    return std::sqrt (2.0 * order + 1.0);
}

// Real SN3D spherical harmonics (no Condon-Shortley phase) up to order 2, ACN order,
// for the unit vector (x, y, z); x front, y left, z up.
std::array<double, 9> sn3dHarmonics (double x, double y, double z);

// Real N3D spherical harmonics up to order 2, ACN order.
std::array<double, 9> n3dHarmonics (double x, double y, double z);

} // namespace tessaphone::filterdesign
