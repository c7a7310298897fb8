// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Helpers for checking what components draw: rendered headless into an image (no display
// needed) and read back pixel by pixel.
namespace test
{
inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Colour distance per channel, on unpremultiplied ARGB.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

inline bool isColour (const juce::Image& image, float x, float y, juce::Colour expected, int tolerance = 8)
{
    const auto px = (int) std::floor (x), py = (int) std::floor (y);
    if (! image.getBounds().contains (px, py))
        return false;
    return colourDistance (image.getPixelAt (px, py), expected) <= tolerance;
}

// Point at an angle measured clockwise from 12 o'clock, as the knob drawing measures them.
inline juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Number of pixels of the image that are (nearly) the given colour.
inline int countColour (const juce::Image& image, juce::Colour colour, int tolerance = 8)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += colourDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return n;
}

inline bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace test
