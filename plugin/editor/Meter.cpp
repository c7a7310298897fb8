// SPDX-License-Identifier: GPL-3.0-or-later
#include "Meter.h"

#include "Palette.h"

#include <cmath>

void Meter::setLevel (float decibels)
{
    levelDb = decibels;
    repaint();
}

void Meter::setPeakLevel (float decibels)
{
    peakDb = std::isnan (decibels) ? 0.0f : juce::jmin (decibels, 0.0f);
    repaint();
}

void Meter::setMeterColour (juce::Colour colour) { barColour = colour; }

void Meter::setRightToLeft() { leftToRight = false; }

float Meter::proportionOfScale (float level, float floor)
{
    // NaN or +infinity (a level the audio cannot have) shows as full scale; -infinity is
    // silence. Far above 0 dB the proportion is capped, so the pixel count stays an int.
    if (std::isnan (level) || level > 0.0f)
        return std::isfinite (level) ? juce::jmin (1.0f - level / floor, maximumProportion) : 1.0f;
    return 1.0f - juce::jmin (level / floor, 1.0f);
}

int Meter::fillPixels (float level, float floor, int width)
{
    // std::nearbyint rounds ties to even in the default rounding mode.
    return (int) std::nearbyint (proportionOfScale (level, floor) * (float) width);
}

void Meter::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    const auto fill = fillPixels (levelDb, floorDb, w);
    g.setColour (barColour);
    if (leftToRight)
        g.fillRect (0, 0, fill, h);
    else
        g.fillRect (w - fill, 0, fill, h); // the last `fill` pixels, reaching the right edge even above 0 dB

    const auto marker = proportionOfScale (peakDb, floorDb) * (float) w;
    const auto x = leftToRight ? marker : (float) w - marker;
    g.setColour (tessaphone::palette::peakMarker);
    g.drawLine (x, 0.0f, x, (float) h, 2.0f);
}
