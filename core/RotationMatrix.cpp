// SPDX-License-Identifier: GPL-3.0-or-later
#include "RotationMatrix.h"

#include <cmath>

namespace tessaphone
{
namespace
{
// Builds the matrices that turn an ambisonic sound field about its three axes and joins them into
// one. fromAngles() converts degrees to radians, makes one matrix per axis and multiplies them
// with times(); makeRotationMatrix() copies the outcome into a JUCE matrix. A Rotation starts out
// as zeros, so the axis builders write just their non-zero entries and, below order 2, leave
// everything outside the 4 x 4 block at zero.
constexpr float degreesToRadians = 0.017453292f;
const float sqrt075 = std::sqrt (0.75f);
const float sqrt01875 = std::sqrt (0.1875f);
} // namespace

Rotation Rotation::identity() noexcept
{
    Rotation r;
    for (int i = 0; i < 9; ++i)
        r (i, i) = 1.0f;
    return r;
}

// A positive angle carries a front source towards the left: at 90 degrees c is 0 and s is 1, so a
// signal on channel 3 comes out on channel 1.
Rotation Rotation::yaw (float t, int order) noexcept
{
    const float c = std::cos (t), s = std::sin (t);
    Rotation r;
    r (0, 0) = 1.0f;
    r (1, 1) = c;
    r (1, 3) = s;
    r (2, 2) = 1.0f;
    r (3, 1) = -s;
    r (3, 3) = c;

    if (order >= 2)
    {
        // Channels 4 and 8 turn at twice the angle, 5 and 7 at the angle itself; channel 6 is
        // symmetric about the vertical axis, so yaw leaves it alone.
        const float c2 = std::cos (2.0f * t), s2 = std::sin (2.0f * t);
        r (4, 4) = c2;
        r (4, 8) = s2;
        r (5, 5) = c;
        r (5, 7) = s;
        r (6, 6) = 1.0f;
        r (7, 5) = -s;
        r (7, 7) = c;
        r (8, 4) = -s2;
        r (8, 8) = c2;
    }
    return r;
}

// A positive angle lifts the front: at 90 degrees channel 3 comes out on channel 2.
Rotation Rotation::pitch (float t, int order) noexcept
{
    const float c = std::cos (t), s = std::sin (t);
    Rotation r;
    r (0, 0) = 1.0f;
    r (1, 1) = 1.0f;
    r (2, 2) = c;
    r (2, 3) = s;
    r (3, 2) = -s;
    r (3, 3) = c;

    if (order >= 2)
    {
        const float c2 = std::cos (2.0f * t), s2 = std::sin (2.0f * t);
        r (4, 4) = c;
        r (4, 5) = -s;
        r (5, 4) = s;
        r (5, 5) = c;
        // A front source has -0.5 on channel 6 and 0.866 on channel 8. At 90 degrees these entries
        // are -0.5 and 0.866, giving 0.25 + 0.75 = 1, the value for a source overhead.
        r (6, 6) = (3.0f * c2 + 1.0f) * 0.25f;
        r (6, 7) = sqrt075 * s2;
        r (6, 8) = sqrt01875 * (1.0f - c2);
        r (7, 6) = -sqrt075 * s2;
        r (7, 7) = c2;
        r (7, 8) = 0.5f * s2;
        r (8, 6) = sqrt01875 * (1.0f - c2);
        r (8, 7) = -0.5f * s2;
        r (8, 8) = (c2 + 3.0f) * 0.25f;
    }
    return r;
}

// A positive angle lifts the left side: at 90 degrees channel 1 comes out on channel 2.
Rotation Rotation::roll (float t, int order) noexcept
{
    const float c = std::cos (t), s = std::sin (t);
    Rotation r;
    r (0, 0) = 1.0f;
    r (1, 1) = c;
    r (1, 2) = -s;
    r (2, 1) = s;
    r (2, 2) = c;
    r (3, 3) = 1.0f;

    if (order >= 2)
    {
        const float c2 = std::cos (2.0f * t), s2 = std::sin (2.0f * t);
        r (4, 4) = c;
        r (4, 7) = -s;
        r (5, 5) = c2;
        r (5, 6) = -sqrt075 * s2;
        r (5, 8) = -0.5f * s2;
        r (6, 5) = sqrt075 * s2;
        r (6, 6) = (3.0f * c2 + 1.0f) * 0.25f;
        r (6, 8) = -sqrt01875 * (1.0f - c2);
        r (7, 4) = s;
        r (7, 7) = c;
        r (8, 5) = 0.5f * s2;
        r (8, 6) = -sqrt01875 * (1.0f - c2);
        r (8, 8) = (c2 + 3.0f) * 0.25f;
    }
    return r;
}

Rotation Rotation::times (const Rotation& other, int order) const noexcept
{
    // The order must not exceed 2: order 3 would mean 16 channels and run past the 9 x 9 array.
    const int n = channelsForOrder (order);
    Rotation result;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < n; ++k)
                sum += (*this) (i, k) * other (k, j);
            result (i, j) = sum;
        }
    return result;
}

Rotation Rotation::fromAngles (float yawDegrees, float pitchDegrees, float rollDegrees, int order) noexcept
{
    const auto y = yaw (yawDegrees * degreesToRadians, order);
    const auto p = pitch (pitchDegrees * degreesToRadians, order);
    const auto r = roll (rollDegrees * degreesToRadians, order);
    return r.times (p, order).times (y, order);
}

juce::dsp::Matrix<float> makeRotationMatrix (float yawDegrees, float pitchDegrees, float rollDegrees, int order)
{
    const int n = channelsForOrder (order);
    const auto rotation = Rotation::fromAngles (yawDegrees, pitchDegrees, rollDegrees, order);

    // This matrix allocates its storage, so build it off the audio thread.
    juce::dsp::Matrix<float> result ((size_t) n, (size_t) n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            result ((size_t) i, (size_t) j) = rotation (i, j);
    return result;
}
} // namespace tessaphone
