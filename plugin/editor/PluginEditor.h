// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"
#include "../processor/Parameters.h"
#include "BC_LookAndFeel.h"
#include "DirectivityPatternDrawer.h"
#include "Meter.h"
#include "PeakLight.h"
#include "Slider_reverse.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class V2edoviverudAudioProcessor;

// The converter's window: a fixed 770 x 600 panel painted from one background image, with the
// controls laid over it as mostly transparent widgets bound to the parameters. A 33 ms timer
// feeds the meters, the heads, the pictures and the polar display; the lower right shows the
// nine output meters, the virtual-microphone panel or the mid-side panel by the output choice.
// Every component carries its member name as component ID (arrays as "name[i]").
class V2edoviverudAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         public juce::Button::Listener,
                                         public juce::ComboBox::Listener,
                                         public juce::Timer,
                                         private juce::ValueTree::Listener
{
public:
    V2edoviverudAudioProcessorEditor (V2edoviverudAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~V2edoviverudAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // How the custom filter file is asked for: given the prepared chooser, it must call
    // `chosen` once with the chosen file, or with an empty File when the user cancels. The
    // default launches the platform's dialog asynchronously; tests put their own answer here.
    using CustomFileRequest = std::function<void (juce::FileChooser&, std::function<void (const juce::File&)> chosen)>;
    void setCustomFileRequest (CustomFileRequest request);

    // The filter box's fifth item for a custom filter path: the part after the last path
    // separator and before the last full stop after it (the whole file name without one).
    static juce::String customFilterItemText (const juce::String& path, juce::juce_wchar separator);

    static constexpr int timerIntervalMs = 33;
    static constexpr int customItemId = 5; // the filter box item that names the custom file
    int getRLabelIndex() const noexcept { return rLabelIndex; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    float parameterValue (const std::atomic<float>* raw) const noexcept { return raw->load(); }
    // The parameter's own value, current even right after a host change (the state tree
    // follows the parameters only later).
    float parameterValue (const char* id) const;
    // A user change: the new value inside a change gesture, so that hosts record it.
    void setParameter (const char* id, float value);

    // The window is built in steps, bottom first: the order of the steps is the z-order.
    void buildHeader();
    void buildOutputChoice();
    void buildFilterSection();
    void buildRotationSection();
    void buildMountingSection();
    void buildMeterSection();
    void buildStereoSection();

    // Each adds a child with its component ID, styled, bound to its parameter where it has
    // one (texts, suffixes and ranges from the parameter table).
    void addComboBox (juce::ComboBox&, const char* componentId, tessaphone::params::Index, juce::Colour text);
    void addKnob (juce::Slider&, const char* componentId, tessaphone::params::Index, float startAngle, float endAngle,
                  bool stopAtEnd, std::unique_ptr<SliderAttachment>&);
    void addReadout (juce::Slider&, const char* componentId, tessaphone::params::Index, juce::Colour text,
                     std::unique_ptr<SliderAttachment>&);
    void addHalfCircle (juce::Slider&, const char* componentId, tessaphone::params::Index, const char* property,
                        std::unique_ptr<SliderAttachment>&);
    void addInvisibleButton (juce::Button&, const juce::String& componentId);
    template <size_t N>
    void addDotButtons (std::array<juce::TextButton, N>&, const char* name);
    template <size_t N>
    void addMeters (std::array<Meter, N>&, std::array<PeakLight, N>&, const char* meterName, const char* lightName,
                    juce::Colour colour, bool rightToLeft);
    template <size_t N>
    void addChannelLabels (std::array<juce::Label, N>&, const char* name);

    void setChannelLabelSet (int outputChoice);
    void refreshActivateRLabel();
    void refreshOrientationImage();
    void refreshHighPassImage();
    void refreshMicPatternText();
    void updateModeVisibility();
    void setVirtualMicControlsVisible (bool);
    void setMidSideControlsVisible (bool);
    void setStereoDisplayVisible (bool);
    void customFileChosen (const juce::File&);
    void askForCustomFile();
    void setFilterChoice (int index);
    void filterParameterChanged (float value);
    void refreshCustomItem();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    BC_LookAndFeel lookAndFeel;
    juce::AudioProcessorValueTreeState& valueTreeState;
    V2edoviverudAudioProcessor& audioProcessor;

    juce::Image backgroundImage;

    juce::ComboBox outputBox, filterBox;
    std::unique_ptr<ComboBoxAttachment> outputBoxAttachment;
    // The filter box is bound by hand: picking "Custom" asks for a file before the parameter
    // changes, so that a cancelled dialog leaves the filters as they were.
    std::unique_ptr<juce::ParameterAttachment> filterAttachment;
    int filterChoiceBeforeCustom = 0;
    bool filterBoxReady = false;
    bool settingFilter = false;
    std::atomic<bool> customItemStale { false };

    juce::Slider trimSlider;
    std::unique_ptr<SliderAttachment> trimSliderAttachment;
    juce::Slider trimReadout;
    std::unique_ptr<SliderAttachment> trimReadoutAttachment;

    juce::Slider yawKnob, rollKnob;
    Slider_reverse pitchKnob;
    std::unique_ptr<SliderAttachment> yawKnobAttachment, pitchKnobAttachment, rollKnobAttachment;
    juce::Slider yawReadout, pitchReadout, rollReadout;
    std::unique_ptr<SliderAttachment> yawReadoutAttachment, pitchReadoutAttachment, rollReadoutAttachment;

    juce::TextButton orientationButton;
    std::array<juce::TextButton, 3> orientationDotButtons;
    std::array<juce::Image, 3> orientationImages;
    juce::ImageComponent orientationImage;

    juce::TextButton highPassButton;
    std::array<juce::TextButton, 3> highPassDotButtons;
    std::array<juce::Image, 4> highPassImages;
    juce::ImageComponent highPassImage;

    juce::ToggleButton activateRButton;
    std::unique_ptr<ButtonAttachment> activateRButtonAttachment;
    int rLabelIndex = tessaphone::ambisonic::acnR;

    std::array<Meter, tessaphone::ambisonic::numCapsules> inputMeters;
    std::array<PeakLight, tessaphone::ambisonic::numCapsules> inputPeakLights;
    std::array<Meter, tessaphone::ambisonic::maxChannels> outputMeters;
    std::array<PeakLight, tessaphone::ambisonic::maxChannels> outputPeakLights;
    std::array<juce::Label, tessaphone::ambisonic::maxChannels> channelLabels;

    std::array<juce::Image, 3> headImages;
    juce::ImageComponent yawHead, pitchHead, rollHead;

    juce::Image virtualMicPanelImage;
    juce::ImageComponent virtualMicPanel;
    std::array<Meter, tessaphone::ambisonic::stereoChannels> stereoMeters;
    std::array<PeakLight, tessaphone::ambisonic::stereoChannels> stereoPeakLights;
    juce::ComboBox micTypeBox;
    std::unique_ptr<ComboBoxAttachment> micTypeBoxAttachment;
    juce::Slider micPatternSlider, micWidthSlider;
    std::unique_ptr<SliderAttachment> micPatternSliderAttachment, micWidthSliderAttachment;
    juce::Slider micPatternReadout, micWidthReadout;
    std::unique_ptr<SliderAttachment> micPatternReadoutAttachment, micWidthReadoutAttachment;
    std::array<std::unique_ptr<DirectivityPatternDrawer>, 2> patternDrawers;

    std::unique_ptr<juce::FileChooser> customFilterChooser;
    CustomFileRequest customFileRequest;
    bool customFileRequestOpen = false;
    float lastMicType = -1.0f;

    juce::Image midSidePanelImage;
    juce::ImageComponent midSidePanel;
    juce::ComboBox msOutputBox;
    std::unique_ptr<ComboBoxAttachment> msOutputBoxAttachment;
    juce::Slider msPatternSlider, msBalanceSlider;
    std::unique_ptr<SliderAttachment> msPatternSliderAttachment, msBalanceSliderAttachment;
    juce::Slider msPatternReadout, msBalanceReadout;
    std::unique_ptr<SliderAttachment> msPatternReadoutAttachment, msBalanceReadoutAttachment;
    std::array<juce::Label, tessaphone::ambisonic::stereoChannels> stereoLabels;

    int lastOrientation = -1;
    float lastHighPassCutoff = -1.0f, lastHighPassActive = -1.0f;

    // The processor's raw parameter values that the window reads.
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* activateRValue = nullptr;
    std::atomic<float>* micTypeValue = nullptr;
    std::atomic<float>* msOutputValue = nullptr;
    std::atomic<float>* yawValue = nullptr;
    std::atomic<float>* pitchValue = nullptr;
    std::atomic<float>* rollValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2edoviverudAudioProcessorEditor)
};
