// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RotationMatrix.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace tessaphone
{
// A second-order beamformer on ACN/SN3D signals: a beam of adjustable directivity built
// from per-order weights, steered by a spherical-harmonic rotation. Gains are recomputed
// lazily before a render and ramped across the block in which they change. Every member is
// fixed-size, so configuring and rendering never allocate.
class VirtualMicrophone
{
public:
    enum WeightingType
    {
        basic = 0,
        maxRE = 1,
        inPhase = 2,
        figure8 = 3
    };

    static constexpr int order = 2;
    static constexpr int numChannels = (order + 1) * (order + 1);

    using Gains = std::array<float, numChannels>;

    // Per-degree weights of a beam of order 0, 1 or 2 (row = beam order, column = degree).
    static const std::array<std::array<float, order + 1>, order + 1> maxREWeights;
    static const std::array<std::array<float, order + 1>, order + 1> inPhaseWeights;

    // The on-axis beam (straight ahead) as (2n + 1) x the SN3D value of each channel.
    static const Gains lookDirection;

    VirtualMicrophone() noexcept;

    // Ignored when no element moved by more than 1e-4.
    void setRotation (const Rotation& newRotation) noexcept;
    void setPattern (float newPattern) noexcept;
    void setWeightingType (int newType) noexcept;

    void updateGains() noexcept;

    // The beam of source channels 0 .. min(channels, 9) - 1 into channel 0 of destination,
    // which is cleared first. A gain that changed since the last render is ramped over n.
    void render (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int n) noexcept;

    // Recomputes the gains and starts the next render from them, without a ramp.
    void reset() noexcept;

    const Gains& getGains() const noexcept { return gains; }
    int getWeightingType() const noexcept { return weightingType; }
    bool areGainsDirty() const noexcept { return gainsDirty; }

    // The look direction weighted for a beam of order beamOrder under the given type.
    static Gains computeOrderWeights (int beamOrder, int type, Gains v) noexcept;

private:
    void buildPatternTable() noexcept;

    Gains gains {};
    Gains previousGains {};
    Gains patternCoefficients {};
    int weightingType = basic;
    bool gainsDirty = true;
    Rotation rotation = Rotation::identity();
    // patternTable[k][i]: channel k of the beam restricted to orders 0 .. i.
    std::array<std::array<float, order + 1>, numChannels> patternTable {};
    float pattern = 1.0f;
};
} // namespace tessaphone
