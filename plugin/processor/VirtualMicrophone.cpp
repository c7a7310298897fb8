// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualMicrophone.h"

#include <cmath>

namespace tessaphone
{
// Max rE: P_n(cos(137.9 deg / (N + 1.51))); In-Phase: N!(N + 1)! / ((N + n + 1)!(N - n)!).
const std::array<std::array<float, 3>, 3> VirtualMicrophone::maxREWeights { {
    { 1.0f, 0.0f, 0.0f },
    { 1.0f, 0.574431f, 0.0f },
    { 1.0f, 0.773976f, 0.398557f },
} };

// Worked for beam order 2: degree 1 gives 2! 3! / (4! 1!) = 12 / 24 = 0.5 and degree 2 gives 12 /
// (5! 0!) = 0.1.
const std::array<std::array<float, 3>, 3> VirtualMicrophone::inPhaseWeights { {
    { 1.0f, 0.0f, 0.0f },
    { 1.0f, 0.333333f, 0.0f },
    { 1.0f, 0.5f, 0.1f },
} };

// W 1, X 3 x 1, R 5 x -0.5, U 5 x sqrt(3)/2.
const VirtualMicrophone::Gains VirtualMicrophone::lookDirection { 1.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, -2.5f, 0.0f, 4.330127f };

// The table must exist before the first updateGains(), and only a change of weighting type builds
// it again.
VirtualMicrophone::VirtualMicrophone() noexcept
{
    buildPatternTable();
}

void VirtualMicrophone::setRotation (const Rotation& newRotation) noexcept
{
    bool moved = false;
    // The comparison is with the last accepted rotation, so a slow drift in tiny steps adds up
    // until it passes the threshold and is then taken whole.
    for (size_t i = 0; i < newRotation.m.size() && ! moved; ++i)
        moved = std::abs (newRotation.m[i] - rotation.m[i]) > 1.0e-4f;

    if (! moved)
        return;

    rotation = newRotation;
    gainsDirty = true;
}

void VirtualMicrophone::setPattern (float newPattern) noexcept
{
    if (newPattern == pattern)
        return;

    pattern = newPattern;
    gainsDirty = true;
}

void VirtualMicrophone::setWeightingType (int newType) noexcept
{
    if (newType == weightingType)
        return;

    weightingType = newType;
    // The columns depend on the weighting type, so they are rebuilt before the next updateGains()
    // blends them; pattern and rotation changes leave them valid.
    buildPatternTable();
    gainsDirty = true;
}

// Scales the copy v degree by degree. Basic type, order 1: the sum is 1 + 3 = 4, so W becomes 1/4
// and X 3/4, and a source straight ahead (W = X = 1) comes out at 1. Channels above beamOrder stay
// unscaled.
VirtualMicrophone::Gains VirtualMicrophone::computeOrderWeights (int beamOrder, int type, Gains v) noexcept
{
    std::array<float, order + 1> w { 1.0f, 0.0f, 0.0f };

    // Order 0 keeps the weight 1 for every type. A figure-of-eight would otherwise have only zero
    // weights here, and the division by sum would fail.
    if (beamOrder > 0)
    {
        for (int n = 0; n <= beamOrder; ++n)
        {
            switch (type)
            {
                case maxRE: w[(size_t) n] = maxREWeights[(size_t) beamOrder][(size_t) n]; break;
                case inPhase: w[(size_t) n] = inPhaseWeights[(size_t) beamOrder][(size_t) n]; break;
                case figure8: w[(size_t) n] = n == 1 ? 1.0f : 0.0f; break;
                default: w[(size_t) n] = 1.0f; break;
            }
        }
    }

    // Normalised so that the beam has unit gain on its axis.
    float sum = 0.0f;
    for (int n = 0; n <= beamOrder; ++n)
        sum += (float) (2 * n + 1) * w[(size_t) n];

    for (int n = 0; n <= beamOrder; ++n)
        for (int k = n * n; k <= n * n + 2 * n; ++k)
            v[(size_t) k] *= w[(size_t) n] / sum;

    return v;
}

void VirtualMicrophone::buildPatternTable() noexcept
{
    for (int i = 0; i <= order; ++i)
    {
        const auto column = computeOrderWeights (i, weightingType, lookDirection);
        const int channelsOfColumn = (i + 1) * (i + 1);

        // Channels above the column's order still hold raw look-direction values and must be
        // zeroed.
        for (int k = 0; k < numChannels; ++k)
            patternTable[(size_t) k][(size_t) i] = k < channelsOfColumn ? column[(size_t) k] : 0.0f;
    }
}

void VirtualMicrophone::updateGains() noexcept
{
    // pattern 0 .. 1 sweeps omni -> first-order beam -> second-order beam; a figure-of-eight
    // sweeps omni -> figure-of-eight.
    const float b = weightingType == figure8 ? pattern : (float) order * pattern;
    const int i0 = juce::jlimit (0, order, (int) std::floor (b));
    // Basic type at pattern 0.75: b = 1.5, so columns 1 and 2 are blended half and half. Beyond
    // either end both indices meet, f cancels out and the end beam is held.
    const int i1 = i0 == order ? i0 : juce::jlimit (0, order, (int) std::ceil (b));
    const float f = b - (float) i0;

    for (size_t k = 0; k < (size_t) numChannels; ++k)
        patternCoefficients[k] = (1.0f - f) * patternTable[k][(size_t) i0] + f * patternTable[k][(size_t) i1];

    for (int row = 0; row < numChannels; ++row)
    {
        float sum = 0.0f;
        for (int column = 0; column < numChannels; ++column)
            sum += rotation (row, column) * patternCoefficients[(size_t) column];
        gains[(size_t) row] = sum;
    }

    // previousGains is left alone, so the next render() ramps from the gains last heard.
    gainsDirty = false;
}

void VirtualMicrophone::reset() noexcept
{
    updateGains();
    previousGains = gains;
}

void VirtualMicrophone::render (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int n) noexcept
{
    // This clears all channels of destination, so it must not be the source buffer.
    destination.clear();

    if (gainsDirty)
        updateGains();

    const int channels = juce::jmin (source.getNumChannels(), numChannels);

    for (int i = 0; i < channels; ++i)
    {
        const float previous = previousGains[(size_t) i];
        const float current = gains[(size_t) i];

        if (previous == current)
            destination.addFrom (0, 0, source, i, 0, n, current);
        else
            destination.addFromWithRamp (0, 0, source.getReadPointer (i), n, previous, current);
    }

    // All nine gains are stored, even those of channels that source lacks.
    previousGains = gains;
}
} // namespace tessaphone
