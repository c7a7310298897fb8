// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tessaphone::demo
{
// A short A-format recording made in the array model: band-limited noise sources, one after
// another, each from a known direction.
struct Source
{
    const char* name;
    double azimuthDegrees;   // counter-clockwise from the front
    double elevationDegrees; // up is positive
    double startSeconds;
    double lengthSeconds;
};

const std::vector<Source>& sources();

// The eight capsule signals at the given rate.
juce::AudioBuffer<float> synthesiseScene (double sampleRate);

struct Estimate
{
    double azimuthDegrees;
    double elevationDegrees;
    double errorDegrees; // angle between the estimate and the true direction
};

// Direction of each source from an ambiX (ACN/SN3D) B-format recording of the scene: the
// time-averaged intensity vector W * (X, Y, Z) over the middle of each source's span.
std::vector<Estimate> estimateDirections (const juce::AudioBuffer<float>& ambiX, double sampleRate);
} // namespace tessaphone::demo
