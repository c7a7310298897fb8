// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Draws a horizontal polar pattern as an outline: for each of `pointCount` directions round
// the circle (direction 0 straight up, clockwise on screen) the magnitude of the value given
// for it, a magnitude of 1 reaching 95 % of half the component's smaller side. The sign is
// not shown: an opposite-polarity lobe is drawn like a positive one.
class DirectivityPatternDrawer : public juce::Component
{
public:
    DirectivityPatternDrawer (int pointCount, juce::Colour strokeColour);

    // Row j, column 0 of `values` is the value for direction j. Repaints.
    void setPatternValues (const juce::dsp::Matrix<float>& values);

    const juce::dsp::Matrix<float>& getPatternValues() const noexcept { return patternValues; }
    juce::Colour getStrokeColour() const noexcept { return strokeColour; }
    int getPointCount() const noexcept { return pointCount; }

    // The outline of the last paint.
    const juce::Path& getOutlinePath() const noexcept { return outlinePath; }

    void paint (juce::Graphics&) override;

private:
    float valueAt (int direction) const noexcept;

    juce::dsp::Matrix<float> patternValues;
    juce::Path outlinePath;
    float angleStep;
    int pointCount;
    juce::Colour strokeColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectivityPatternDrawer)
};
