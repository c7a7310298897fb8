// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayGainSnapshot.h"

#include <juce_dsp/juce_dsp.h>

namespace tessaphone
{
// The horizontal polar patterns of the two microphones for the editor: the response of
// each gain vector to plane waves from patternPoints directions around the horizon.
// Message thread.
class PolarPatterns
{
public:
    static constexpr int patternPoints = 360;

    PolarPatterns();

    // Pattern k is the signed response to a plane wave from k x 360 / patternPoints degrees
    // (positive to the left). In mid-side mode both patterns are scaled by their mix gain
    // relative to the larger of the two.
    void update (const DisplayGains& gains);

    // Row k: the ACN/SN3D harmonic vector of the horizontal direction at k degrees.
    const juce::dsp::Matrix<float>& getCircleHarmonics() const noexcept { return circleHarmonics; }
    const juce::dsp::Matrix<float>& getDisplayPattern1() const noexcept { return displayPattern1; }
    const juce::dsp::Matrix<float>& getDisplayPattern2() const noexcept { return displayPattern2; }

private:
    juce::dsp::Matrix<float> circleHarmonics;
    juce::dsp::Matrix<float> displayPattern1, displayPattern2;
};
} // namespace tessaphone
