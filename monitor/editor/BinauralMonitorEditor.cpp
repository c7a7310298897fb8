// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinauralMonitorEditor.h"

BinauralMonitorEditor::BinauralMonitorEditor (BinauralMonitorProcessor& processor)
    : AudioProcessorEditor (processor), monitor (processor)
{
    setSize (600, 400);
}

BinauralMonitorEditor::~BinauralMonitorEditor() = default;

void BinauralMonitorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void BinauralMonitorEditor::resized() {}
