// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A round clip indicator: red while the processor holds a clip on its channel, dark grey otherwise.
class PeakLight : public juce::Component
{
public:
    PeakLight() = default;

    // Stores the state and repaints, only when it changes.
    void setLit (bool shouldBeLit);
    bool isLit() const noexcept { return lit; }

    void paint (juce::Graphics&) override;

    const juce::Colour litColour = tessaphone::palette::clipRed;
    const juce::Colour unlitColour = tessaphone::palette::darkGrey;

private:
    bool lit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakLight)
};
