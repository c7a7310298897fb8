// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HeadOrientation.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The listener's head seen from above on a dial: the nose (teal, the only teal in the view)
// points where the yaw says, clockwise for a positive yaw (the head turned to the right), 0 at
// the top. Pitch and roll are written under the dial.
class HeadView : public juce::Component
{
public:
    HeadView();

    // Repaints when the orientation differs from the one shown.
    void setOrientation (const tessaphone::monitor::HeadOrientation& orientation);
    tessaphone::monitor::HeadOrientation getOrientation() const noexcept { return shown; }

    void paint (juce::Graphics&) override;

    static constexpr int textHeight = 22; // the pitch and roll line under the dial

private:
    void paintDial (juce::Graphics&, juce::Point<float> centre, float ring) const;
    void paintHead (juce::Graphics&, juce::Point<float> centre, float scale) const;

    tessaphone::monitor::HeadOrientation shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadView)
};
