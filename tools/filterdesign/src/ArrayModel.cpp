// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArrayModel.h"

#include <cmath>
#include <complex>

namespace tessaphone::filterdesign
{

namespace
{
// Computes how the eight capsules respond to sound from given directions. The constructor fixes
// the geometry as unit axes, and the other methods derive angles, cosines and complex responses
// from them. For plane waves, axisCosines() is called once per direction grid and its result
// passed to planeWaveResponse() for each frequency; pointSourceResponse() needs the true distances
// and works from the directions themselves. Directions must be unit vectors.
constexpr double degreesPerRadian = 180.0 / M_PI;

// Azimuth is in degrees but elevation in radians, as the constructor gets the latter from asin.
Eigen::Vector3d unitVector (double azimuthDegrees, double elevation)
{
    const double azimuth = azimuthDegrees / degreesPerRadian;
    return { std::cos (elevation) * std::cos (azimuth), std::cos (elevation) * std::sin (azimuth), std::sin (elevation) };
}
} // namespace

ArrayModel::ArrayModel()
    : radius_ (0.02), omniFraction_ (0.5)
{
    // asin(1 / sqrt 3) is about 35.26 degrees, which puts the rings at z = -0.577 and +0.577.
    const double ringElevation = std::asin (1.0 / std::sqrt (3.0));
    for (int i = 0; i < 4; ++i)
    {
        axes_[static_cast<std::size_t> (i)] = unitVector (45.0 + 90.0 * i, -ringElevation);
        axes_[static_cast<std::size_t> (i + 4)] = unitVector (90.0 * i, ringElevation);
    }
}

double ArrayModel::azimuthDegrees (int capsule) const
{
    const auto& v = axis (capsule);
    const double azimuth = std::atan2 (v.y(), v.x()) * degreesPerRadian;
    // atan2 returns -180 to 180, so capsule 2 comes out as -135 and becomes 225. A tiny negative
    // rounding error is set to 0 instead of turning into nearly 360.
    return azimuth < -1e-9 ? azimuth + 360.0 : std::max (azimuth, 0.0);
}

double ArrayModel::elevationDegrees (int capsule) const
{
    return std::asin (axis (capsule).z()) * degreesPerRadian;
}

double ArrayModel::aliasingFrequency() const
{
    // This is where kr = 2: with r = 0.02 m, 686 / 0.12566 is about 5459 Hz.
    return 2.0 * speedOfSound / (2.0 * M_PI * radius_);
}

Eigen::MatrixXd ArrayModel::axisCosines (const Eigen::Matrix3Xd& directions) const
{
    Eigen::MatrixXd cosines (numCapsules, directions.cols());
    for (int q = 0; q < numCapsules; ++q)
        cosines.row (q) = axis (q).transpose() * directions;
    return cosines;
}

Eigen::MatrixXcd ArrayModel::planeWaveResponse (double frequency, const Eigen::MatrixXd& cosines) const
{
    const double kr = 2.0 * M_PI * frequency * radius_ / speedOfSound;
    Eigen::MatrixXcd response (cosines.rows(), cosines.cols());
    for (Eigen::Index d = 0; d < cosines.cols(); ++d)
        for (Eigen::Index q = 0; q < cosines.rows(); ++q)
        {
            const double c = cosines (q, d);
            // At kr = 2, a capsule facing the source (c = 1) has gain 1 and leads by 2 radians;
            // one at right angles has gain 0.5 and no phase shift.
            response (q, d) = std::polar (patternGain (c), kr * c);
        }
    return response;
}

Eigen::MatrixXcd ArrayModel::pointSourceResponse (double frequency, double distance,
                                                  const Eigen::Matrix3Xd& directions) const
{
    const double k = 2.0 * M_PI * frequency / speedOfSound;
    const std::complex<double> i (0.0, 1.0);
    Eigen::MatrixXcd response (numCapsules, directions.cols());
    for (Eigen::Index d = 0; d < directions.cols(); ++d)
    {
        const Eigen::Vector3d source = distance * directions.col (d);
        for (int q = 0; q < numCapsules; ++q)
        {
            const Eigen::Vector3d toSource = source - radius_ * axis (q);
            const double range = toSource.norm();
            const double cosine = axis (q).dot (toSource) / range;
            // Relative to the centre, a nearer capsule is louder and leads, with the same phase
            // sign as the plane wave. At 1 m a capsule facing the source has range 0.98, so its
            // pressure is 1.02 and its phase +0.02 k.
            const std::complex<double> pressure = std::polar (distance / range, -k * (range - distance));
            // Divides by k, so the frequency must not be zero. The extra term fades with range and
            // frequency, which brings the result toward the plane-wave case.
            const std::complex<double> velocityFactor = 1.0 + 1.0 / (i * k * range);
            response (q, d) = pressure * (omniFraction_ + (1.0 - omniFraction_) * cosine * velocityFactor);
        }
    }
    return response;
}

} // namespace tessaphone::filterdesign
