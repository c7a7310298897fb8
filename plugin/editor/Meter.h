// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal level bar with a white peak marker on a 60 dB scale: the floor (-60 dB) leaves
// the bar empty, 0 dB fills it. It draws exactly the last values it was given; the smoothing,
// the peak fall and the clip hold all happen in the processor.
class Meter : public juce::Component
{
public:
    Meter() = default;

    void setLevel (float decibels);     // bar level; repaints
    void setPeakLevel (float decibels); // marker level, capped at 0 dB; repaints
    void setMeterColour (juce::Colour colour);
    void setRightToLeft(); // the bar grows from the right edge

    float getLevel() const noexcept { return levelDb; }
    float getPeakLevel() const noexcept { return peakDb; }
    bool growsLeftToRight() const noexcept { return leftToRight; }

    // Pixels of a bar `width` wide that a level fills, rounded to the nearest (ties to even);
    // more than the width above 0 dB (the component's clipping cuts it).
    static int fillPixels (float levelDb, float floorDb, int width);

    // The part of the scale a level covers: 0 at the floor and below, 1 at 0 dB, more above
    // (at most maximumProportion). NaN and +infinity count as full scale.
    static float proportionOfScale (float levelDb, float floorDb);
    static constexpr float maximumProportion = 2.0f;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    float levelDb = -100.0f;
    float peakDb = -100.0f;
    float floorDb = -60.0f;
    juce::Colour barColour = tessaphone::palette::transparent;
    bool leftToRight = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
