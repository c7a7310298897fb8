// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>

// One row of a plug-in's parameter table (ID, name, range, default, labels), and what the
// processors, editors and tools make of such rows. Each plug-in keeps its own table.
namespace tessaphone::params
{
enum class Kind
{
    floating,
    choice,
    boolean
};

struct Spec
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum;      // float parameters only
    float maximum;      // float parameters only
    float step;         // float parameters only
    float defaultValue; // denormalised: a choice's index, a boolean's 0 or 1
    const char* label;
    std::array<const char*, 6> choices;          // choice parameters only, unused entries null
    std::array<const char*, 6> editorChoices {}; // where the editor's box shows other texts
};

// Every entry of a table filled in.
template <size_t N>
constexpr bool isComplete (const std::array<Spec, N>& table)
{
    for (const auto& spec : table)
        if (spec.id == nullptr || spec.name == nullptr || spec.label == nullptr)
            return false;
    return true;
}

// The choice texts for the host, and for the editor's boxes (shorter where the window's box
// is narrow).
juce::StringArray choicesOf (const Spec& spec);
juce::StringArray editorChoicesOf (const Spec& spec);
// The read-out suffix for the editor: a degree sign for "deg", else the label after a space.
juce::String displaySuffixOf (const Spec& spec);
juce::NormalisableRange<float> rangeOf (const Spec& spec);

// The host parameters of a table, in its order (host order = creation order).
juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const Spec* specs, size_t count);
} // namespace tessaphone::params
