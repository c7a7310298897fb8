// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace tessaphone::monitor
{
// The listener's head orientation in degrees, in the converter's rotation senses: a positive
// yaw turns the head to the right (a source ahead is then heard to the left), a positive
// pitch raises the nose (a source ahead is heard lower), a positive roll lowers the right ear
// (a source on the left is heard lower). The scene is turned by the inverse of the head:
// yaw about z first, then pitch, then roll, the converter's sound-field matrix.
struct HeadOrientation
{
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;

    bool operator== (const HeadOrientation& other) const noexcept
    {
        return yaw == other.yaw && pitch == other.pitch && roll == other.roll;
    }
};

// Angles from outside (a head tracker): nothing unless all three are finite; yaw and roll are
// wrapped into [-180, 180), pitch is clamped to [-90, 90].
std::optional<HeadOrientation> orientationFromDegrees (float yaw, float pitch, float roll) noexcept;

// The head's rotation as a quaternion (w, x, y, z) in the frame x to the front, y to the left,
// z up. Nothing unless all four are finite and the length is not near zero; normalised first.
std::optional<HeadOrientation> orientationFromQuaternion (float w, float x, float y, float z) noexcept;

// Each angle's sign reversed where asked, for a tracker mounted the other way round.
HeadOrientation flipped (HeadOrientation orientation, bool flipYaw, bool flipPitch, bool flipRoll) noexcept;
} // namespace tessaphone::monitor
