// SPDX-License-Identifier: GPL-3.0-or-later
#include "DirectivityPatternDrawer.h"

#include <cmath>

DirectivityPatternDrawer::DirectivityPatternDrawer (int count, juce::Colour colour)
    : patternValues ((size_t) juce::jmax (count, 0), 1),
      angleStep (6.2831855f / (float) juce::jmax (count, 1)),
      pointCount (juce::jmax (count, 0)),
      strokeColour (colour)
{
    // One start, pointCount lines and the closing line: reserved once, so that rebuilding
    // the outline on every paint does not reallocate.
    outlinePath.preallocateSpace (3 * (pointCount + 2));
}

void DirectivityPatternDrawer::setPatternValues (const juce::dsp::Matrix<float>& values)
{
    patternValues = values;
    repaint();
}

float DirectivityPatternDrawer::valueAt (int direction) const noexcept
{
    // A matrix with fewer rows than directions draws the missing ones as 0.
    if (direction >= (int) patternValues.getNumRows() || patternValues.getNumColumns() < 1)
        return 0.0f;
    return patternValues ((size_t) direction, 0);
}

void DirectivityPatternDrawer::paint (juce::Graphics& g)
{
    outlinePath.clear();

    if (pointCount < 1)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto cx = (float) (w / 2), cy = (float) (h / 2);
    const auto r = (float) juce::jmin (w, h) * 0.95f * 0.5f;

    const juce::Point<float> start (cx - 0.5f, cy - std::abs (valueAt (0)) * r);
    outlinePath.startNewSubPath (start);

    for (int j = 1; j < pointCount; ++j)
    {
        const auto theta = (float) j * angleStep;
        const auto rho = std::abs (valueAt (j)) * r;
        outlinePath.lineTo (cx - 0.5f + std::sin (theta) * rho, cy - std::cos (theta) * rho);
    }

    outlinePath.lineTo (start);

    g.setColour (strokeColour);
    g.strokePath (outlinePath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
