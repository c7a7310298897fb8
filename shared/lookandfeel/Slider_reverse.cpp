// SPDX-License-Identifier: GPL-3.0-or-later
#include "Slider_reverse.h"

#include <cmath>

// Mirrors a slider's travel by flipping the proportion on either side of the base class's mapping,
// and reads typed text as an angle; the two conversions must stay inverses, or the drawn position
// and the dragged value would disagree.
double Slider_reverse::getValueFromText (const juce::String& text)
{
    // The framework's parsing without its valueFromTextFunction, then wrapped as an angle.
    auto t = text.trimStart();

    const auto suffix = getTextValueSuffix();
    if (suffix.isNotEmpty() && t.endsWith (suffix))
        t = t.dropLastCharacters (suffix.length());

    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();

    // Reading stops at the first other character: "45 deg" gives 45, and text without a leading
    // number gives 0.
    const auto value = t.initialSectionContainingOnly ("0123456789.,-").getDoubleValue();
    return std::fmod (value + 180.0, 360.0) - 180.0;
}

double Slider_reverse::proportionOfLengthToValue (double proportion)
{
    return juce::Slider::proportionOfLengthToValue (juce::jlimit (0.0, 1.0, 1.0 - proportion));
}

double Slider_reverse::valueToProportionOfLength (double value)
{
    return 1.0 - juce::jlimit (0.0, 1.0, juce::Slider::valueToProportionOfLength (value));
}
