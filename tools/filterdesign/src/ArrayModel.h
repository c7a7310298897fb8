// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include <Eigen/Core>

#include <array>

namespace tessaphone::filterdesign
{

// Acoustic model of the eight-capsule array: cardioid capsules (a + (1 - a) cos) on an
// open sphere, each pointing outward at its position. Capsules 0-3 sit on the lower
// ring at azimuth 45, 135, 225, 315 degrees, capsules 4-7 on the upper ring at 0, 90,
// 180, 270 degrees; elevation -/+ asin(1 / sqrt 3). x front, y left, z up.
class ArrayModel
{
public:
    static constexpr int numCapsules = ambisonic::numCapsules;
    static constexpr double speedOfSound = 343.0;

    ArrayModel();

    double radius() const { return radius_; }
    double omniFraction() const { return omniFraction_; }
    const Eigen::Vector3d& axis (int capsule) const { return axes_[static_cast<std::size_t> (capsule)]; }
    double azimuthDegrees (int capsule) const;
    double elevationDegrees (int capsule) const;

    // Frequency above which the capsule spacing aliases: 2c / (2 pi r).
    double aliasingFrequency() const;

    // Directivity gain a + (1 - a) cos for the cosine between capsule axis and source.
    double patternGain (double cosine) const { return omniFraction_ + (1.0 - omniFraction_) * cosine; }

    // Cosines between every capsule axis (rows) and every direction (columns).
    Eigen::MatrixXd axisCosines (const Eigen::Matrix3Xd& directions) const;

    // Plane-wave responses (capsules x directions) at frequency f, from precomputed axis
    // cosines: (a + (1 - a) c) exp(+i 2 pi f r c / c0), a capsule nearer the source leads.
    Eigen::MatrixXcd planeWaveResponse (double frequency, const Eigen::MatrixXd& cosines) const;

    // Responses to a point source at the given distance in each direction, relative to the
    // free-field pressure at the array centre. The exact spherical wave (1 / distance and
    // delay) reaches each capsule; the capsule's pressure-gradient part also sees the
    // radial particle velocity of that wave, (1 + 1 / (i k R)) times the pressure, with the
    // cardioid pattern taken toward the source as seen from the capsule.
    Eigen::MatrixXcd pointSourceResponse (double frequency, double distance, const Eigen::Matrix3Xd& directions) const;

private:
    double radius_;
    double omniFraction_;
    std::array<Eigen::Vector3d, numCapsules> axes_;
};

} // namespace tessaphone::filterdesign
