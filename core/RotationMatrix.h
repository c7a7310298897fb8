// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tessaphone
{
// A real spherical-harmonic rotation for ACN/SN3D signals up to second order, held in a fixed
// 9 x 9 array (row-major, row = output channel) so that rebuilding it on the audio thread
// allocates nothing. For first order only the top-left 4 x 4 entries are meaningful.
struct Rotation
{
    std::array<float, 81> m {};

    float operator() (int row, int column) const noexcept { return m[(size_t) (row * 9 + column)]; }
    float& operator() (int row, int column) noexcept { return m[(size_t) (row * 9 + column)]; }

    static Rotation identity() noexcept;
    static Rotation yaw (float radians, int order) noexcept;
    static Rotation pitch (float radians, int order) noexcept;
    static Rotation roll (float radians, int order) noexcept;

    // this * other, restricted to the (order + 1)^2 top-left block.
    Rotation times (const Rotation& other, int order) const noexcept;

    // Roll * Pitch * Yaw: applied to a signal, yaw acts first, then pitch, then roll.
    // Angles in degrees.
    static Rotation fromAngles (float yawDegrees, float pitchDegrees, float rollDegrees, int order) noexcept;

    bool operator== (const Rotation& other) const noexcept { return m == other.m; }
    bool operator!= (const Rotation& other) const noexcept { return m != other.m; }
};

inline constexpr int channelsForOrder (int order) noexcept { return (order + 1) * (order + 1); }

// The same rotation as a juce::dsp::Matrix of size (order + 1)^2 square, order 1 or 2.
juce::dsp::Matrix<float> makeRotationMatrix (float yawDegrees, float pitchDegrees, float rollDegrees, int order);
} // namespace tessaphone
