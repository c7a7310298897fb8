// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterSpec.h"

namespace tessaphone::params
{
// Turns the rows of a parameter table into JUCE parameters and the texts and ranges that go with
// them. createLayout() picks the parameter class by the row's kind, taking a float's range from
// rangeOf() and a choice's texts from choicesOf(). Nothing is kept between calls: the results
// depend on the rows alone.
juce::StringArray choicesOf (const Spec& spec)
{
    juce::StringArray result;
    for (auto* text : spec.choices)
        if (text != nullptr)
            result.add (text);
    return result;
}

juce::StringArray editorChoicesOf (const Spec& spec)
{
    juce::StringArray result;
    // The host's texts decide which entries exist, so both lists have the same length and an index
    // means the same choice in either.
    for (size_t i = 0; i < spec.choices.size(); ++i)
        if (spec.choices[i] != nullptr)
            result.add (spec.editorChoices[i] != nullptr ? spec.editorChoices[i] : spec.choices[i]);
    return result;
}

juce::String displaySuffixOf (const Spec& spec)
{
    const juce::String label (spec.label);
    if (label == "deg")
        return juce::String::fromUTF8 ("\xc2\xb0");
    // An empty label stays empty, so no stray space follows the number; "dB" becomes " dB".
    return label.isEmpty() ? label : " " + label;
}

juce::NormalisableRange<float> rangeOf (const Spec& spec)
{
    if (spec.kind == Kind::floating)
        return { spec.minimum, spec.maximum, spec.step };

    if (spec.kind == Kind::boolean)
        return { 0.0f, 1.0f, 1.0f };

    // A choice's value is its index: three texts give 0 to 2 in steps of 1.
    return { 0.0f, (float) (choicesOf (spec).size() - 1), 1.0f };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const Spec* specs, size_t count)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (size_t i = 0; i < count; ++i)
    {
        const auto& spec = specs[i];
        // The 1 is JUCE's version hint, which Audio Unit builds use when ordering parameters.
        const juce::ParameterID parameterID { spec.id, 1 };

        switch (spec.kind)
        {
            case Kind::floating:
                layout.add (std::make_unique<juce::AudioParameterFloat> (parameterID, spec.name, rangeOf (spec), spec.defaultValue,
                                                                         juce::AudioParameterFloatAttributes().withLabel (spec.label)));
                break;
            case Kind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (parameterID, spec.name, choicesOf (spec), (int) spec.defaultValue,
                                                                          juce::AudioParameterChoiceAttributes().withLabel (spec.label)));
                break;
            case Kind::boolean:
                layout.add (std::make_unique<juce::AudioParameterBool> (parameterID, spec.name, spec.defaultValue > 0.5f,
                                                                        juce::AudioParameterBoolAttributes().withLabel (spec.label)));
                break;
        }
    }

    return layout;
}
} // namespace tessaphone::params
