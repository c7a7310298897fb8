// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BinauralMonitorProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The monitor's window.
class BinauralMonitorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BinauralMonitorEditor (BinauralMonitorProcessor& processor);
    ~BinauralMonitorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    BinauralMonitorProcessor& monitor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralMonitorEditor)
};
