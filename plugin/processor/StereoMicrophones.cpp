// SPDX-License-Identifier: GPL-3.0-or-later
#include "StereoMicrophones.h"

#include "BufferSizing.h"

#include <utility>

namespace tessaphone
{
// The mid microphone faces straight ahead and the side microphone 90 degrees to the left. Neither
// depends on a setting, so configure only copies these two rotations.
StereoMicrophones::StereoMicrophones() noexcept
    : midRotation (Rotation::fromAngles (0.0f, 0.0f, 0.0f, VirtualMicrophone::order)),
      sideRotation (Rotation::fromAngles (90.0f, 0.0f, 0.0f, VirtualMicrophone::order))
{
}

// render writes n samples into the two microphone buffers, so n must stay within the size prepared
// here.
void StereoMicrophones::prepare (int maximumBlockSize)
{
    ensureSize (mic1Buffer, 1, maximumBlockSize);
    ensureSize (mic2Buffer, 1, maximumBlockSize);
    ensureSize (sourceBuffer, VirtualMicrophone::numChannels, maximumBlockSize);
}

// Settings are compared with the stored copies, so unchanged values skip the work. Both modes
// share mic1 and mic2, so modeChanged has to force an update even when a stored value still
// matches: the other mode may have overwritten the microphones since.
void StereoMicrophones::configure (const Settings& settings, bool modeChanged, bool virtualMicMode, bool midSideMode) noexcept
{
    // Aiming: the pair is spread symmetrically, positive angles to the left.
    if (settings.micWidth != storedMicWidth || (modeChanged && virtualMicMode))
    {
        // A width of 90 degrees aims mic1 at +45 and mic2 at -45.
        mic1Rotation = Rotation::fromAngles (settings.micWidth / 2.0f, 0.0f, 0.0f, VirtualMicrophone::order);
        mic2Rotation = Rotation::fromAngles (-settings.micWidth / 2.0f, 0.0f, 0.0f, VirtualMicrophone::order);
        mic1.setRotation (mic1Rotation);
        mic2.setRotation (mic2Rotation);
        storedMicWidth = settings.micWidth;
    }
    else if (midSideMode)
    {
        mic1Rotation = midRotation;
        mic2Rotation = sideRotation;
        mic1.setRotation (mic1Rotation);
        mic2.setRotation (mic2Rotation);
    }

    // Pattern: the mid microphone's 0 .. 2 maps onto the beam's 0 .. 1; the side microphone is
    // always the full figure-of-eight.
    if (virtualMicMode && (settings.micPattern != storedMicPattern || modeChanged))
    {
        mic1.setPattern (settings.micPattern);
        mic2.setPattern (settings.micPattern);
        storedMicPattern = settings.micPattern;
    }
    else if (midSideMode && (settings.msPattern != storedMsPattern || modeChanged))
    {
        mic1.setPattern (settings.msPattern * 0.5f);
        mic2.setPattern (1.0f);
        storedMsPattern = settings.msPattern;
    }

    // Weighting type.
    const int type = (int) settings.micType;
    if (type != storedMicType || (modeChanged && virtualMicMode))
    {
        // A type other than the three named falls back to basic. The type as received is what gets
        // stored, so an unlisted one is not taken for a change at each call.
        const int weighting = (type == VirtualMicrophone::maxRE || type == VirtualMicrophone::inPhase
                               || type == VirtualMicrophone::figure8)
            ? type
            : (int) VirtualMicrophone::basic;
        mic1.setWeightingType (weighting);
        mic2.setWeightingType (weighting);
        storedMicType = type;
    }
    else if (midSideMode)
    {
        mic1.setWeightingType (VirtualMicrophone::inPhase);
        mic2.setWeightingType (VirtualMicrophone::figure8);
    }

    // Entering either mode drops what the microphones carry over from the previous one, and the
    // next mid-side render starts at its target gains instead of ramping from old ones.
    if (modeChanged && (virtualMicMode || midSideMode))
    {
        mic1.reset();
        mic2.reset();
        balanceUnramped = true;
    }
}

// The stored settings and the previous mix gains are kept, so the next configure sees no change
// because of a reset.
void StereoMicrophones::reset() noexcept
{
    mic1.reset();
    mic2.reset();
    mic1Buffer.clear();
    mic2Buffer.clear();
}

void StereoMicrophones::render (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& out, int n,
                                bool midSideMode, float msBalance, int msOutput) noexcept
{
    mic1.render (source, mic1Buffer, n);
    mic2.render (source, mic2Buffer, n);

    out.clear();

    const bool hasRight = out.getNumChannels() > 1;

    // The virtual pair returns before the balance code, so the previous gains and a pending
    // balanceUnramped wait for the next mid-side block.
    if (! midSideMode)
    {
        out.copyFrom (0, 0, mic1Buffer, 0, 0, n);
        if (hasRight)
            out.copyFrom (1, 0, mic2Buffer, 0, 0, n);
        return;
    }

    // The two gains sum to 1: a balance of 0 gives 0.5 and 0.5, 0.5 gives mid 0.75 and side 0.25,
    // and -1 leaves the side signal alone.
    const float h = msBalance * 0.5f;
    const float midGain = h + 0.5f;
    const float sideGain = 0.5f - h;
    if (std::exchange (balanceUnramped, false))
    {
        previousMidGain = midGain;
        previousSideGain = sideGain;
    }

    const float* mid = mic1Buffer.getReadPointer (0);
    const float* side = mic2Buffer.getReadPointer (0);

    if (msOutput == midAndSide)
    {
        out.copyFromWithRamp (0, 0, mid, n, previousMidGain, midGain);
        if (hasRight)
            out.copyFromWithRamp (1, 0, side, n, previousSideGain, sideGain);
    }
    else
    {
        // Left is mid plus side and right is mid minus side, as the side microphone points left.
        // The copy has to come before the add, because it overwrites the channel.
        out.copyFromWithRamp (0, 0, mid, n, previousMidGain, midGain);
        out.addFromWithRamp (0, 0, side, n, previousSideGain, sideGain);
        if (hasRight)
        {
            out.copyFromWithRamp (1, 0, mid, n, previousMidGain, midGain);
            out.addFromWithRamp (1, 0, side, n, -previousSideGain, -sideGain);
        }
    }

    // Stored after the ramps, so the next block starts at the gains where this one ended and the
    // balance moves without a step.
    previousMidGain = midGain;
    previousSideGain = sideGain;
}

// The mix gains are those reached by the last mid-side block; PolarPatterns::update reads them
// only when midSide is set.
DisplayGains StereoMicrophones::getDisplayGains (bool midSideMode) const noexcept
{
    DisplayGains display;
    display.mic1 = mic1.getGains();
    display.mic2 = mic2.getGains();
    display.midGain = previousMidGain;
    display.sideGain = previousSideGain;
    display.midSide = midSideMode;
    return display;
}
} // namespace tessaphone
