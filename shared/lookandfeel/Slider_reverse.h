// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider whose value runs the other way along its travel: the maximum at the start of a
// rotary arc (or the left/bottom end of a linear track) and the minimum at its end. Typed
// text is read as an angle and wrapped into -180 ... 180 degrees.
class Slider_reverse : public juce::Slider
{
public:
    using juce::Slider::Slider;

    double getValueFromText (const juce::String& text) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider_reverse)
};
