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

// What the head trackers' messages mean, each in the convention of the receiver that defines it
// (the frame x front, y left, z up; angles in degrees, turns right-handed about the axes):
//  - the head's yaw, pitch and roll: the head turned by Rz(yaw) Ry(pitch) Rx(roll), so that a
//    positive yaw turns it to the left (a source ahead moves to the right) and a positive pitch
//    lowers the nose (a source ahead moves up);
//  - the scene's yaw, pitch and roll: the scene turned by Rx(roll) Ry(pitch) Rz(yaw) (yaw
//    first), the head by the inverse;
//  - the scene's quaternion (w, x, y, z): the scene turned by it, the head by its inverse.
// Nothing unless every value is finite (and a quaternion has a length).
std::optional<HeadOrientation> orientationFromHeadAngles (float yaw, float pitch, float roll) noexcept;
std::optional<HeadOrientation> orientationFromSceneAngles (float yaw, float pitch, float roll) noexcept;
std::optional<HeadOrientation> orientationFromSceneQuaternion (float w, float x, float y, float z) noexcept;

// Each angle's sign reversed where asked, for a tracker mounted the other way round.
HeadOrientation flipped (HeadOrientation orientation, bool flipYaw, bool flipPitch, bool flipRoll) noexcept;
} // namespace tessaphone::monitor
