// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RotationMatrix.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone
{
// Mounting correction and user rotation of the B-format signal. A change of angle is ramped
// linearly across one block from the old matrix to the new one; a change of mounting or
// order takes effect at once.
class SoundFieldRotation
{
public:
    // Rebuilds the matrices when an angle, the mounting pitch or the order changed.
    // Angles in degrees: the user's yaw/pitch/roll and the mounting's yaw/pitch.
    void update (float yaw, float pitch, float roll, float mountingYaw, float mountingPitch, int wantedOrder) noexcept;

    // Adds rotated channels l < numB of bFormat into channels k < numB of out, which the
    // caller has cleared; channels that out lacks are skipped.
    void process (const juce::AudioBuffer<float>& bFormat, juce::AudioBuffer<float>& out, int numB, int n) noexcept;

    // The next block takes the current matrix without a ramp (after preparing or a reset,
    // when nothing was played through the old one).
    void settle() noexcept
    {
        previousRotationMatrix = rotationMatrix;
        rotationChanged = false;
    }

    int getOrder() const noexcept { return ambisonicOrder; }
    const Rotation& getRotationMatrix() const noexcept { return rotationMatrix; }
    const Rotation& getPreviousRotationMatrix() const noexcept { return previousRotationMatrix; }

    // The sound-field matrix: user rotation (pitch and roll sign-reversed) after mounting.
    static Rotation soundFieldMatrix (float yaw, float pitch, float roll, const Rotation& mounting, int order) noexcept;

private:
    Rotation rotationMatrix = Rotation::identity();
    Rotation previousRotationMatrix = Rotation::identity();
    bool rotationChanged = true;

    float storedYaw = 0.0f, storedPitch = 0.0f, storedRoll = 0.0f;
    float storedMountingYaw = 0.0f, storedMountingPitch = 0.0f;
    int ambisonicOrder = 1;
};
} // namespace tessaphone
