// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayGainSnapshot.h"
#include "RotationMatrix.h"
#include "VirtualMicrophone.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone
{
// The two stereo outputs built from a pair of virtual microphones: a left/right pair spread
// by the width ("Virtual Microphone"), or a forward mid microphone and a sideways
// figure-of-eight mixed to stereo or delivered as M and S ("Mid-Side").
class StereoMicrophones
{
public:
    struct Settings
    {
        float micWidth = 90.0f;  // degrees between the two microphones
        float micPattern = 0.5f; // 0 omni .. 1 second-order beam
        float micType = 3.0f;    // weighting type index, truncated
        float msPattern = 1.0f;  // 0 omni .. 2 second-order In-Phase mid microphone
    };

    enum MidSideOutput
    {
        stereo = 0,
        midAndSide = 1
    };

    StereoMicrophones() noexcept;

    // Sizes the microphone buffers and the nine-channel source buffer.
    void prepare (int maximumBlockSize);

    // Aims the microphones and sets their pattern and weighting from the parameters, once per
    // block. modeChanged re-applies the virtual-microphone settings when that mode is entered;
    // in mid-side mode the microphones are re-aimed at the mid and side directions every block.
    // Entering either mode takes the new gains at once: a ramp from the gains of the mode last
    // left (or of none) would only blur the switch.
    void configure (const Settings& settings, bool modeChanged, bool virtualMicMode, bool midSideMode) noexcept;

    // Recomputes both gain vectors without a ramp and clears the microphone buffers.
    void reset() noexcept;

    // A nine-channel work buffer of the prepared block size into which the caller may write
    // the full second-order signal when the host buffer cannot carry nine channels.
    juce::AudioBuffer<float>& getSourceBuffer() noexcept { return sourceBuffer; }

    // Renders both microphones from the ACN/SN3D channels of source and writes the pair into
    // channels 0 and 1 of out, which is cleared first (source may be out itself).
    // msBalance -1 gives side only, +1 mid only; msOutput is a MidSideOutput.
    void render (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& out, int n, bool midSideMode,
                 float msBalance, int msOutput) noexcept;

    DisplayGains getDisplayGains (bool midSideMode) const noexcept;

    const VirtualMicrophone& getMic1() const noexcept { return mic1; }
    const VirtualMicrophone& getMic2() const noexcept { return mic2; }
    const Rotation& getMic1Rotation() const noexcept { return mic1Rotation; }
    const Rotation& getMic2Rotation() const noexcept { return mic2Rotation; }

private:
    VirtualMicrophone mic1, mic2;
    Rotation mic1Rotation, mic2Rotation;

    // The mid microphone looks ahead and the side microphone to the left; both are fixed,
    // so re-aiming every block costs a comparison and no allocation.
    const Rotation midRotation;
    const Rotation sideRotation;

    juce::AudioBuffer<float> mic1Buffer, mic2Buffer;
    juce::AudioBuffer<float> sourceBuffer;

    float previousMidGain = 1.0f;
    float previousSideGain = 1.0f;
    bool balanceUnramped = false; // the next render takes the mid-side balance without a ramp

    // Stored copies of the last applied settings.
    float storedMicWidth = 0.0f;
    float storedMicPattern = 0.0f;
    int storedMicType = 0;
    float storedMsPattern = 0.0f;
};
} // namespace tessaphone
