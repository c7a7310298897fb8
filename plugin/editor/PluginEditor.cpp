// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "../processor/PluginProcessor.h"

V2edoviverudAudioProcessorEditor::V2edoviverudAudioProcessorEditor (V2edoviverudAudioProcessor& p, juce::AudioProcessorValueTreeState&)
    : AudioProcessorEditor (p), generic (p)
{
    addAndMakeVisible (generic);
    setSize (520, 560);
}

V2edoviverudAudioProcessorEditor::~V2edoviverudAudioProcessorEditor() = default;

void V2edoviverudAudioProcessorEditor::resized() { generic.setBounds (getLocalBounds()); }
