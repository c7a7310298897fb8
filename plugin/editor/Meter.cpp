// SPDX-License-Identifier: GPL-3.0-or-later
#include "Meter.h"

#include <cmath>

void Meter::setLevel (float decibels)
{
    levelDb = decibels;
    repaint();
}

void Meter::setPeakLevel (float decibels)
{
    peakDb = juce::jmin (decibels, 0.0f);
    repaint();
}

void Meter::setMeterColour (juce::Colour colour) { barColour = colour; }

void Meter::setRightToLeft() { leftToRight = false; }

int Meter::fillPixels (float level, float floor, int width)
{
    // std::nearbyint rounds ties to even in the default rounding mode.
    return (int) std::nearbyint ((1.0f - juce::jmin (level / floor, 1.0f)) * (float) width);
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

    const auto marker = (1.0f - juce::jmin (peakDb / floorDb, 1.0f)) * (float) w;
    const auto x = leftToRight ? marker : (float) w - marker;
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.drawLine (x, 0.0f, x, (float) h, 2.0f);
}
