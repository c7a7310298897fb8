// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class V2edoviverudAudioProcessor;

// The converter's window. Until the designed panel is in place it shows every parameter
// through the framework's generic controls.
class V2edoviverudAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    V2edoviverudAudioProcessorEditor (V2edoviverudAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~V2edoviverudAudioProcessorEditor() override;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2edoviverudAudioProcessorEditor)
};
