// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BC_LookAndFeel.h"
#include "BinauralMonitorProcessor.h"
#include "HeadView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>

// The monitor's window, a fixed panel in the converter's style: a light upper panel with the
// head seen from above, the yaw, pitch and roll knobs with their flips and the input format;
// a dark lower panel with the set in use and the head tracker. A timer (about 30 Hz) turns
// the head and refreshes the set's status and the tracker's figures.
// Every component carries its member name as component ID (arrays as "name[i]").
class BinauralMonitorEditor : public juce::AudioProcessorEditor,
                              private juce::Timer
{
public:
    explicit BinauralMonitorEditor (BinauralMonitorProcessor& processor);
    ~BinauralMonitorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Reads the processor's state into the window (what the timer does on each tick).
    void refresh();

    // A port typed by the user: digits only, 1 to 65535.
    static std::optional<int> parsePort (const juce::String& text);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void timerCallback() override { refresh(); }

    void buildOrientationSection();
    void buildSetSection();
    void buildOscSection();
    void addLabel (juce::Label&, const char* componentId, float height, juce::Colour colour,
                   juce::Justification justification = juce::Justification::centredLeft);
    void addToggle (juce::ToggleButton&, const juce::String& componentId, const juce::String& text, juce::Colour textColour);

    void chooseSet();
    void commitPort();
    void applyOsc();
    void refreshSet();
    void refreshOsc();

    BC_LookAndFeel lookAndFeel;
    BinauralMonitorProcessor& monitor;

    HeadView headView;
    std::array<juce::Slider, 3> knobs, readouts;
    std::array<std::unique_ptr<SliderAttachment>, 3> knobAttachments, readoutAttachments;
    std::array<juce::ToggleButton, 3> flipToggles;
    std::array<std::unique_ptr<ButtonAttachment>, 3> flipAttachments;
    juce::ComboBox inputFormatBox;
    std::unique_ptr<ComboBoxAttachment> inputFormatAttachment;
    juce::Label inputOrderText, trackingText;

    juce::Label setName, setSource, setMessage;
    juce::TextButton chooseButton, defaultButton;
    std::unique_ptr<juce::FileChooser> chooser;

    juce::ToggleButton oscToggle, allInterfacesToggle;
    juce::TextEditor portField;
    juce::Label oscStatus, oscFigures, portMessage;

    // Messages per second: the count and time at the start of the current window.
    juce::int64 rateStartCount = 0;
    double rateStartMs = 0.0;
    double messagesPerSecond = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralMonitorEditor)
};
