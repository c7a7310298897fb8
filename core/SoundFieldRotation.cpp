// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundFieldRotation.h"

namespace tessaphone
{
// Turns B-format channels by one matrix that joins the mounting correction, which acts first, with
// the user's angles. update() leaves an old and a new matrix; process() then mixes the inputs into
// the outputs with gains running from old to new, and makes the new matrix the old one for the
// next block.
Rotation SoundFieldRotation::soundFieldMatrix (float yaw, float pitch, float roll, const Rotation& mounting, int order) noexcept
{
    return Rotation::fromAngles (yaw, -pitch, -roll, order).times (mounting, order);
}

void SoundFieldRotation::update (float yaw, float pitch, float roll, float mountingYaw, float mountingPitch, int wantedOrder) noexcept
{
    if (yaw == storedYaw && pitch == storedPitch && roll == storedRoll && mountingPitch == storedMountingPitch
        && wantedOrder == ambisonicOrder)
        return;

    storedMountingYaw = mountingYaw;
    storedMountingPitch = mountingPitch;
    ambisonicOrder = wantedOrder;

    // The previous matrix is rebuilt with the old angles but the new mounting and order, so
    // only angle changes are ramped.
    const auto mounting = Rotation::fromAngles (storedMountingYaw, storedMountingPitch, 0.0f, ambisonicOrder);
    previousRotationMatrix = soundFieldMatrix (storedYaw, storedPitch, storedRoll, mounting, ambisonicOrder);
    rotationChanged = true;

    // The stored angles may change only after the previous matrix is built from them; otherwise
    // both matrices would be equal and the ramp would vanish.
    storedYaw = yaw;
    storedPitch = pitch;
    storedRoll = roll;
    rotationMatrix = soundFieldMatrix (storedYaw, storedPitch, storedRoll, mounting, ambisonicOrder);
}

void SoundFieldRotation::process (const juce::AudioBuffer<float>& bFormat, juce::AudioBuffer<float>& out, int numB, int n) noexcept
{
    const int numOut = juce::jmin (numB, out.getNumChannels());

    for (int k = 0; k < numOut; ++k)
    {
        for (int l = 0; l < numB; ++l)
        {
            // Rows are outputs and columns inputs, so entry (k, l) is the gain from bFormat
            // channel l to out channel k.
            const float previous = previousRotationMatrix (k, l);
            const float current = rotationMatrix (k, l);

            if (previous == current)
                out.addFrom (k, 0, bFormat, l, 0, n, current);
            else
                out.addFromWithRamp (k, 0, bFormat.getReadPointer (l), n, previous, current);
        }
    }

    // Without this step the next block would start from the old gains again and repeat the ramp.
    if (rotationChanged)
    {
        previousRotationMatrix = rotationMatrix;
        rotationChanged = false;
    }
}
} // namespace tessaphone
