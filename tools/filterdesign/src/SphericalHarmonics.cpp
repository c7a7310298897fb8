// SPDX-License-Identifier: GPL-3.0-or-later
#include "SphericalHarmonics.h"

namespace tessaphone::filterdesign
{

// Evaluates the nine real harmonics as closed-form polynomials of the direction; the N3D set is
// the SN3D one rescaled per order.
std::array<double, 9> sn3dHarmonics (double x, double y, double z)
{
    const double root3 = std::sqrt (3.0);
    return { 1.0,
             y,
             z,
             x,
             root3 * x * y,
             root3 * y * z,
             0.5 * (3.0 * z * z - 1.0),
             root3 * x * z,
             0.5 * root3 * (x * x - y * y) };
}

std::array<double, 9> n3dHarmonics (double x, double y, double z)
{
    auto h = sn3dHarmonics (x, y, z);
    // Order 0 keeps factor 1, order 1 gets sqrt(3) and order 2 gets sqrt(5).
    for (int acn = 0; acn < 9; ++acn)
        h[static_cast<std::size_t> (acn)] *= n3dFromSn3d (acnOrder (acn));
    return h;
}

} // namespace tessaphone::filterdesign
