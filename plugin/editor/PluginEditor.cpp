// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "EditorLayout.h"
#include "../processor/PluginProcessor.h"

#include <TessaphoneImages.h>

#include <cmath>

namespace L = tessaphone::layout;
namespace id = tessaphone::params::id;
using juce::Colour;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour transparent { 0x00000000 };
const juce::Colour knobThumb { 0xFF009F98 }, green { 0xFF00AB71 }, blue { 0xFF4F94D2 };
const juce::Colour darkText { 0xFF383838 }, greyText { 0xFF828282 }, labelText { 0xFF3F3F3F };
const juce::Identifier customFiltMat { "customFiltMat" };
const juce::String noCustomFile { "None" }; // the value a new instance starts with

juce::Rectangle<int> bounds (const L::Box& b) { return { b.x, b.y, b.w, b.h }; }

juce::Image decode (const void* data, int size) { return juce::ImageFileFormat::loadFrom (data, (size_t) size); }

// dB of a linear value, floored at -100 dB; NaN reads as full scale (0 dB).
float toDecibels (float x)
{
    if (std::isnan (x))
        return 0.0f;
    return x > 0.0f ? juce::jmax (20.0f * std::log10 (x), -100.0f) : -100.0f;
}

void feed (Meter& meter, PeakLight& light, float rms, float peak, int clipHold)
{
    meter.setLevel (toDecibels (rms));
    meter.setPeakLevel (juce::jmin (0.0f, toDecibels (peak)));
    light.setLit (clipHold > 0 || ! std::isfinite (rms) || ! std::isfinite (peak));
}

void launchPlatformDialog (juce::FileChooser& chooser, std::function<void (const juce::File&)> chosen)
{
    // Plug-ins run no modal loops: the dialog reports back asynchronously (a cancel gives an
    // empty result).
    chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [chosen] (const juce::FileChooser& fc) { chosen (fc.getResult()); });
}

bool isExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

//==============================================================================
V2edoviverudAudioProcessorEditor::V2edoviverudAudioProcessorEditor (V2edoviverudAudioProcessor& p,
                                                                    juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor (p), valueTreeState (state), audioProcessor (p), customFileRequest (launchPlatformDialog)
{
    outputValue = valueTreeState.getRawParameterValue (id::output);
    activateRValue = valueTreeState.getRawParameterValue (id::activateR);
    micTypeValue = valueTreeState.getRawParameterValue (id::micType);
    msOutputValue = valueTreeState.getRawParameterValue (id::msOutput);
    yawValue = valueTreeState.getRawParameterValue (id::yaw);
    pitchValue = valueTreeState.getRawParameterValue (id::pitch);
    rollValue = valueTreeState.getRawParameterValue (id::roll);

    // Children are added bottom first: the order below is the z-order.
    // 1. Look-and-feel, background and heads.
    setLookAndFeel (&lookAndFeel);
    using namespace TessaphoneImages;
    backgroundImage = decode (TPC_background_png, TPC_background_pngSize);
    headImages[0] = decode (TPC_head_rot_png, TPC_head_rot_pngSize);
    headImages[1] = decode (TPC_head_tilt_png, TPC_head_tilt_pngSize);
    headImages[2] = decode (TPC_head_roll_png, TPC_head_roll_pngSize);

    // 2. Heads.
    juce::ImageComponent* heads[] = { &yawHead, &pitchHead, &rollHead };
    const char* headIds[] = { "yawHead", "pitchHead", "rollHead" };
    for (int i = 0; i < 3; ++i)
    {
        heads[i]->setComponentID (headIds[i]);
        heads[i]->setImage (headImages[(size_t) i]);
        addAndMakeVisible (heads[i]);
    }

    // 3. Output choice.
    outputBox.setComponentID ("outputBox");
    addAndMakeVisible (outputBox);
    outputBox.addItemList ({ "ambiX 2nd Order", "ambiX 1st Order", "FuMa 2nd Order", "FuMa 1st Order", "Virtual Mic", "Mid-Side" }, 1);
    outputBoxAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, id::output, outputBox);
    outputBox.setColour (juce::ComboBox::textColourId, greyText);
    outputBox.addListener (this);

    // 4. Filter choice; the fifth item names the custom file in use.
    filterBox.setComponentID ("filterBox");
    addAndMakeVisible (filterBox);
    filterBox.addItemList ({ "Type 1", "Type 2", "Type 1 LN", "Type 2 LN", "none", "Custom" }, 1);
    refreshCustomItem();
    if (auto* filterParameter = valueTreeState.getParameter (id::filter))
    {
        filterAttachment = std::make_unique<juce::ParameterAttachment> (*filterParameter,
                                                                         [this] (float value) { filterParameterChanged (value); });
        filterAttachment->sendInitialUpdate();
    }
    filterBox.addListener (this);
    filterBoxReady = true; // after the first update: a "Custom" chosen before the window opened asks nothing
    valueTreeState.state.addListener (this); // a restored state may name another custom file
    filterBox.setColour (juce::ComboBox::textColourId, darkText);

    // 5. Trim, then the three knobs, each with its read-out.
    trimSlider.setComponentID ("trimSlider");
    addAndMakeVisible (trimSlider);
    trimSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
    trimSlider.setColour (juce::Slider::trackColourId, green);
    trimSlider.setColour (juce::Slider::thumbColourId, green);
    trimSliderAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::trim, trimSlider);

    trimReadout.setComponentID ("trimReadout");
    setupReadout (trimReadout, " dB", greyText);
    trimReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::trim, trimReadout);

    yawKnob.setComponentID ("yawKnob");
    setupKnob (yawKnob, pi, 3.0f * pi, false); // a full turn that wraps
    yawKnobAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::yaw, yawKnob);
    yawReadout.setComponentID ("yawReadout");
    setupReadout (yawReadout, juce::String::fromUTF8 ("\xc2\xb0"), darkText);
    yawReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::yaw, yawReadout);

    pitchKnob.setComponentID ("pitchKnob");
    setupKnob (pitchKnob, pi / 4.0f, 3.0f * pi / 4.0f, true); // reversed: tilting up is at the top
    pitchKnobAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::pitch, pitchKnob);
    pitchReadout.setComponentID ("pitchReadout");
    setupReadout (pitchReadout, juce::String::fromUTF8 ("\xc2\xb0"), darkText);
    pitchReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::pitch, pitchReadout);

    rollKnob.setComponentID ("rollKnob");
    setupKnob (rollKnob, 7.0f * pi / 4.0f, 9.0f * pi / 4.0f, true);
    rollKnobAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::roll, rollKnob);
    rollReadout.setComponentID ("rollReadout");
    setupReadout (rollReadout, juce::String::fromUTF8 ("\xc2\xb0"), darkText);
    rollReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::roll, rollReadout);

    // 6. Orientation picture, its invisible button and dots.
    orientationImage.setComponentID ("orientationImage");
    addAndMakeVisible (orientationImage);
    orientationButton.setComponentID ("orientationButton");
    addAndMakeVisible (orientationButton);
    orientationButton.addListener (this);
    orientationImages[0] = decode (TPC_or_0_png, TPC_or_0_pngSize);
    orientationImages[1] = decode (TPC_or_1_png, TPC_or_1_pngSize);
    orientationImages[2] = decode (TPC_or_2_png, TPC_or_2_pngSize);
    for (size_t i = 0; i < orientationDotButtons.size(); ++i)
    {
        orientationDotButtons[i].setComponentID ("orientationDotButtons[" + juce::String (i) + "]");
        addAndMakeVisible (orientationDotButtons[i]);
        orientationDotButtons[i].addListener (this);
    }
    refreshOrientationImage();

    // 7. High-pass picture, its invisible button and dots.
    highPassImages[0] = decode (TPC_hp_0_png, TPC_hp_0_pngSize);
    highPassImages[1] = decode (TPC_hp_1_png, TPC_hp_1_pngSize);
    highPassImages[2] = decode (TPC_hp_2_png, TPC_hp_2_pngSize);
    highPassImages[3] = decode (TPC_hp_3_png, TPC_hp_3_pngSize);
    highPassImage.setComponentID ("highPassImage");
    addAndMakeVisible (highPassImage);
    highPassButton.setComponentID ("highPassButton");
    addAndMakeVisible (highPassButton);
    highPassButton.addListener (this);
    highPassButton.setColour (juce::ToggleButton::tickColourId, transparent);
    refreshHighPassImage();
    for (size_t i = 0; i < highPassDotButtons.size(); ++i)
    {
        highPassDotButtons[i].setComponentID ("highPassDotButtons[" + juce::String (i) + "]");
        addAndMakeVisible (highPassDotButtons[i]);
        highPassDotButtons[i].addListener (this);
    }

    // 8. The custom filter file chooser.
    customFilterChooser = std::make_unique<juce::FileChooser> ("Please select the .wav file containing your compensation filters",
                                                               juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                               "*.wav");

    // 9. Input meters and their clip lights.
    for (size_t i = 0; i < inputMeters.size(); ++i)
    {
        inputMeters[i].setComponentID ("inputMeters[" + juce::String (i) + "]");
        inputMeters[i].setMeterColour (green);
        addAndMakeVisible (inputMeters[i]);
        inputPeakLights[i].setComponentID ("inputPeakLights[" + juce::String (i) + "]");
        addAndMakeVisible (inputPeakLights[i]);
    }

    // 10. The R-channel toggle, under its label.
    activateRButton.setComponentID ("activateRButton");
    addAndMakeVisible (activateRButton);
    activateRButton.addListener (this);
    activateRButton.setColour (juce::ToggleButton::tickColourId, transparent);
    activateRButtonAttachment = std::make_unique<ButtonAttachment> (valueTreeState, id::activateR, activateRButton);

    // 11. Output meters, clip lights and channel names.
    for (size_t k = 0; k < outputMeters.size(); ++k)
    {
        outputMeters[k].setComponentID ("outputMeters[" + juce::String (k) + "]");
        outputMeters[k].setMeterColour (blue);
        outputMeters[k].setRightToLeft();
        addAndMakeVisible (outputMeters[k]);
        outputPeakLights[k].setComponentID ("outputPeakLights[" + juce::String (k) + "]");
        addAndMakeVisible (outputPeakLights[k]);
        channelLabels[k].setComponentID ("channelLabels[" + juce::String (k) + "]");
        channelLabels[k].setJustificationType (juce::Justification::centred);
        channelLabels[k].setColour (juce::Label::textColourId, labelText);
        addAndMakeVisible (channelLabels[k]);
    }

    // 12. Channel names for the current output choice.
    setChannelLabelSet (juce::roundToInt (parameterValue (outputValue)));

    // 13. The panels of the two stereo outputs.
    virtualMicPanelImage = decode (TPC_vm_png, TPC_vm_pngSize);
    midSidePanelImage = decode (TPC_MS_png, TPC_MS_pngSize);
    virtualMicPanel.setComponentID ("virtualMicPanel");
    virtualMicPanel.setImage (virtualMicPanelImage);
    addAndMakeVisible (virtualMicPanel);
    midSidePanel.setComponentID ("midSidePanel");
    midSidePanel.setImage (midSidePanelImage);
    addAndMakeVisible (midSidePanel);

    // 14. Their two meters and clip lights.
    for (size_t j = 0; j < stereoMeters.size(); ++j)
    {
        stereoMeters[j].setComponentID ("stereoMeters[" + juce::String (j) + "]");
        stereoMeters[j].setMeterColour (blue);
        stereoMeters[j].setRightToLeft();
        addAndMakeVisible (stereoMeters[j]);
        stereoPeakLights[j].setComponentID ("stereoPeakLights[" + juce::String (j) + "]");
        addAndMakeVisible (stereoPeakLights[j]);
    }

    // 15. Microphone type.
    micTypeBox.setComponentID ("micTypeBox");
    addAndMakeVisible (micTypeBox);
    micTypeBox.addItemList ({ "Basic", "Max rE", "In-Phase", "Figure 8" }, 1);
    micTypeBoxAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, id::micType, micTypeBox);
    micTypeBox.setColour (juce::ComboBox::textColourId, greyText);

    // 16. The polar displays of both microphones, filled at once.
    patternDrawers[0] = std::make_unique<DirectivityPatternDrawer> (tessaphone::PolarPatterns::patternPoints, green);
    patternDrawers[1] = std::make_unique<DirectivityPatternDrawer> (tessaphone::PolarPatterns::patternPoints, blue);
    for (size_t j = 0; j < patternDrawers.size(); ++j)
    {
        patternDrawers[j]->setComponentID ("patternDrawers[" + juce::String (j) + "]");
        patternDrawers[j]->setInterceptsMouseClicks (false, false); // the sliders' arcs around it stay operable
        addAndMakeVisible (*patternDrawers[j]);
    }
    audioProcessor.updateDisplayPatterns();
    patternDrawers[0]->setPatternValues (audioProcessor.getDisplayPattern1());
    patternDrawers[1]->setPatternValues (audioProcessor.getDisplayPattern2());

    // 17. Virtual-microphone and mid-side sliders with their read-outs.
    micWidthSlider.setComponentID ("micWidthSlider");
    setupHalfCircle (micWidthSlider, "halfCircleRight");
    micWidthSliderAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::micWidth, micWidthSlider);
    micWidthReadout.setComponentID ("micWidthReadout");
    setupReadout (micWidthReadout, juce::String::fromUTF8 ("\xc2\xb0"), greyText);
    micWidthReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::micWidth, micWidthReadout);

    micPatternSlider.setComponentID ("micPatternSlider");
    setupHalfCircle (micPatternSlider, "halfCircleLeft");
    micPatternSliderAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::micPattern, micPatternSlider);
    micPatternReadout.setComponentID ("micPatternReadout");
    setupReadout (micPatternReadout, {}, greyText);
    micPatternReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::micPattern, micPatternReadout);

    msBalanceSlider.setComponentID ("msBalanceSlider");
    setupHalfCircle (msBalanceSlider, "halfCircleRight");
    msBalanceSliderAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::msBalance, msBalanceSlider);
    msBalanceReadout.setComponentID ("msBalanceReadout");
    setupReadout (msBalanceReadout, {}, greyText);
    msBalanceReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::msBalance, msBalanceReadout);

    msPatternSlider.setComponentID ("msPatternSlider");
    setupHalfCircle (msPatternSlider, "halfCircleLeft");
    msPatternSliderAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::msPattern, msPatternSlider);
    msPatternReadout.setComponentID ("msPatternReadout");
    setupReadout (msPatternReadout, {}, greyText);
    msPatternReadoutAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::msPattern, msPatternReadout);

    // 18. Mid-side output.
    msOutputBox.setComponentID ("msOutputBox");
    addAndMakeVisible (msOutputBox);
    msOutputBox.addItemList ({ "L-R", "M-S" }, 1);
    msOutputBoxAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, id::msOutput, msOutputBox);
    msOutputBox.setColour (juce::ComboBox::textColourId, greyText);
    msOutputBox.addListener (this);

    // 19. The names of the two stereo channels.
    for (size_t j = 0; j < stereoLabels.size(); ++j)
    {
        stereoLabels[j].setComponentID ("stereoLabels[" + juce::String (j) + "]");
        stereoLabels[j].setJustificationType (juce::Justification::centred);
        stereoLabels[j].setColour (juce::Label::textColourId, labelText);
        addAndMakeVisible (stereoLabels[j]);
    }

    // 20.-21. Mode visibility now that everything exists; read-out texts; size and timer.
    updateModeVisibility();
    refreshMicPatternText();
    setSize (L::windowWidth, L::windowHeight);
    startTimer (timerIntervalMs);
}

V2edoviverudAudioProcessorEditor::~V2edoviverudAudioProcessorEditor()
{
    valueTreeState.state.removeListener (this);
    setLookAndFeel (nullptr);
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::setupKnob (juce::Slider& knob, float startAngle, float endAngle, bool stopAtEnd)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::Rotary);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
    knob.setRotaryParameters (startAngle, endAngle, stopAtEnd);
    knob.getProperties().set (BC_LookAndFeel::fromCentreProperty, true);
    knob.setTextValueSuffix (juce::String::fromUTF8 ("\xc2\xb0"));
    knob.setColour (juce::Slider::thumbColourId, knobThumb);
}

void V2edoviverudAudioProcessorEditor::setupReadout (juce::Slider& readout, const juce::String& suffix, juce::Colour text)
{
    // A transparent bar slider: only its value text shows; it can be dragged or typed into.
    addAndMakeVisible (readout);
    readout.setSliderStyle (juce::Slider::LinearBarVertical);
    readout.setColour (juce::Slider::backgroundColourId, transparent);
    readout.setColour (juce::Slider::trackColourId, transparent);
    readout.setColour (juce::Slider::thumbColourId, transparent);
    readout.setColour (juce::Slider::textBoxTextColourId, text);
    readout.setTextValueSuffix (suffix);
}

void V2edoviverudAudioProcessorEditor::setupHalfCircle (juce::Slider& slider, const char* property)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
    slider.getProperties().set (property, true);
    slider.setColour (juce::Slider::thumbColourId, blue);
}

float V2edoviverudAudioProcessorEditor::parameterValue (const char* parameterID) const
{
    auto* parameter = valueTreeState.getParameter (parameterID);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void V2edoviverudAudioProcessorEditor::setParameter (const char* parameterID, float value)
{
    if (auto* parameter = valueTreeState.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());

    const auto orientation = (int) parameterValue (id::orientation);
    const auto cutoff = parameterValue (id::highPass) != 0.0f ? (int) parameterValue (id::hpCutoff) : -1;

    for (int i = 0; i < 3; ++i)
    {
        g.setColour (i == orientation ? knobThumb : greyText);
        g.fillEllipse (L::orientationDotX, L::dotY (i), L::dotSize, L::dotSize);
        g.setColour (i == cutoff ? green : greyText);
        g.fillEllipse (L::highPassDotX, L::dotY (i), L::dotSize, L::dotSize);
    }

    g.setColour (greyText);
    g.setFont (12.0f);
    g.drawText ("v" + juce::String (JucePlugin_VersionString), bounds (L::versionText), juce::Justification::centredLeft, false);
}

void V2edoviverudAudioProcessorEditor::resized()
{
    // Bounds copied from other components are read here, so their sources come first.
    yawKnob.setBounds (bounds (L::yawKnob));
    pitchKnob.setBounds (bounds (L::pitchKnob));
    rollKnob.setBounds (bounds (L::rollKnob));
    outputBox.setBounds (bounds (L::outputBox));
    highPassButton.setBounds (bounds (L::highPassButton));
    highPassImage.setBounds (bounds (L::highPassButton));
    for (int i = 0; i < 3; ++i)
        highPassDotButtons[(size_t) i].setBounds (bounds (L::highPassDotButton (i)));
    orientationButton.setBounds (bounds (L::orientationButton));
    orientationImage.setBounds (bounds (L::orientationButton));
    for (int i = 0; i < 3; ++i)
        orientationDotButtons[(size_t) i].setBounds (bounds (L::orientationDotButton (i)));

    for (int i = 0; i < L::numInputMeters; ++i)
    {
        inputMeters[(size_t) i].setBounds (bounds (L::inputMeter (i)));
        inputPeakLights[(size_t) i].setBounds (bounds (L::inputPeakLight (i)));
    }
    for (int k = 0; k < L::numOutputMeters; ++k)
    {
        outputMeters[(size_t) k].setBounds (bounds (L::outputMeter (k)));
        outputPeakLights[(size_t) k].setBounds (bounds (L::outputPeakLight (k)));
        channelLabels[(size_t) k].setBounds (bounds (L::channelLabel (k)));
    }
    activateRButton.setBounds (channelLabels[(size_t) rLabelIndex].getBounds().withTrimmedTop (-3).withTrimmedBottom (-3));

    trimSlider.setBounds (bounds (L::trimSlider));
    trimReadout.setBounds (bounds (L::trimReadout));
    yawReadout.setBounds (bounds (L::yawReadout));
    pitchReadout.setBounds (bounds (L::pitchReadout));
    rollReadout.setBounds (bounds (L::rollReadout));
    yawHead.setBounds (bounds (L::yawHead));
    pitchHead.setBounds (bounds (L::pitchHead));
    rollHead.setBounds (bounds (L::rollHead));
    filterBox.setBounds (bounds (L::filterBox));

    virtualMicPanel.setBounds (bounds (L::stereoPanel));
    for (size_t j = 0; j < 2; ++j)
    {
        stereoMeters[j].setBounds (outputMeters[7 + j].getBounds());
        stereoPeakLights[j].setBounds (outputPeakLights[7 + j].getBounds());
    }
    micTypeBox.setBounds (bounds (L::micTypeBox));
    micWidthSlider.setBounds (bounds (L::micWidthSlider));
    micWidthReadout.setBounds (bounds (L::micWidthReadout));
    micPatternSlider.setBounds (bounds (L::micPatternSlider));
    micPatternReadout.setBounds (bounds (L::micPatternReadout));
    for (auto& drawer : patternDrawers)
        drawer->setBounds (bounds (L::patternDrawer));

    midSidePanel.setBounds (bounds (L::stereoPanel));
    msPatternSlider.setBounds (micPatternSlider.getBounds());
    msPatternReadout.setBounds (micPatternReadout.getBounds());
    msBalanceSlider.setBounds (micWidthSlider.getBounds());
    msBalanceReadout.setBounds (micWidthReadout.getBounds());
    msOutputBox.setBounds (bounds (L::msOutputBox));
    for (size_t j = 0; j < 2; ++j)
        stereoLabels[j].setBounds (channelLabels[7 + j].getBounds());
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::timerCallback()
{
    if (customItemStale.load())
        refreshCustomItem();
    refreshMicPatternText();
    refreshOrientationImage();
    refreshHighPassImage();

    const auto& meters = audioProcessor.getLevelMeters();
    for (size_t i = 0; i < inputMeters.size(); ++i)
        feed (inputMeters[i], inputPeakLights[i], meters.inputRms[i].load (std::memory_order_relaxed),
              meters.inputPeak[i].load (std::memory_order_relaxed), meters.inputClipHold[i].load (std::memory_order_relaxed));

    updateModeVisibility();
    const auto output = parameterValue (outputValue);
    if (output == 4.0f || output == 5.0f)
    {
        for (size_t j = 0; j < stereoMeters.size(); ++j)
            feed (stereoMeters[j], stereoPeakLights[j], meters.outputRms[j].load (std::memory_order_relaxed),
                  meters.outputPeak[j].load (std::memory_order_relaxed), meters.outputClipHold[j].load (std::memory_order_relaxed));
    }
    else
    {
        refreshActivateRLabel();
        for (size_t k = 0; k < outputMeters.size(); ++k)
            feed (outputMeters[k], outputPeakLights[k], meters.outputRms[k].load (std::memory_order_relaxed),
                  meters.outputPeak[k].load (std::memory_order_relaxed), meters.outputClipHold[k].load (std::memory_order_relaxed));
    }

    // Heads turn about the centres of their own bounds.
    const auto degrees = pi / 180.0f;
    const std::pair<juce::ImageComponent*, float> turns[] = {
        { &yawHead, parameterValue (yawValue) * degrees },
        { &pitchHead, -parameterValue (pitchValue) * degrees },
        { &rollHead, parameterValue (rollValue) * degrees },
    };
    for (const auto& [head, angle] : turns)
    {
        const auto b = head->getBounds();
        head->setTransform (juce::AffineTransform::rotation (angle, (float) (b.getX() + b.getWidth() / 2), (float) (b.getY() + b.getHeight() / 2)));
    }

    audioProcessor.updateDisplayPatterns();
    patternDrawers[0]->setPatternValues (audioProcessor.getDisplayPattern1());
    patternDrawers[1]->setPatternValues (audioProcessor.getDisplayPattern2());
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::updateModeVisibility()
{
    const auto output = parameterValue (outputValue);
    const bool virtualMic = output == 4.0f, midSide = output == 5.0f;
    setVirtualMicControlsVisible (virtualMic);
    setMidSideControlsVisible (midSide);
    setStereoDisplayVisible (virtualMic || midSide);
}

void V2edoviverudAudioProcessorEditor::setVirtualMicControlsVisible (bool visible)
{
    for (auto* c : std::initializer_list<juce::Component*> { &virtualMicPanel, &micTypeBox, &micWidthSlider, &micWidthReadout,
                                                             &micPatternSlider, &micPatternReadout })
        c->setVisible (visible);

    if (visible)
        for (auto& label : stereoLabels)
            label.setVisible (false);
}

void V2edoviverudAudioProcessorEditor::setMidSideControlsVisible (bool visible)
{
    for (auto* c : std::initializer_list<juce::Component*> { &midSidePanel, &msOutputBox, &msBalanceSlider, &msBalanceReadout,
                                                             &msPatternSlider, &msPatternReadout })
        c->setVisible (visible);

    if (visible)
    {
        const bool midAndSide = parameterValue (msOutputValue) != 0.0f;
        stereoLabels[0].setText (midAndSide ? "M" : "L", juce::dontSendNotification);
        stereoLabels[1].setText (midAndSide ? "S" : "R", juce::dontSendNotification);
    }

    for (auto& label : stereoLabels)
        label.setVisible (visible);
}

void V2edoviverudAudioProcessorEditor::setStereoDisplayVisible (bool visible)
{
    for (size_t j = 0; j < 2; ++j)
    {
        stereoMeters[j].setVisible (visible);
        stereoPeakLights[j].setVisible (visible);
        patternDrawers[j]->setVisible (visible);
    }
}

void V2edoviverudAudioProcessorEditor::setChannelLabelSet (int outputChoice)
{
    // The B-format choices name their channels; the stereo choices leave the labels as they
    // are (they lie under the panel).
    const juce::StringArray* names = nullptr;
    if (outputChoice == 0 || outputChoice == 1)
    {
        names = &ambiXChannelLabels;
        rLabelIndex = rLabelIndexAmbiX;
    }
    else if (outputChoice == 2 || outputChoice == 3)
    {
        names = &fumaChannelLabels;
        rLabelIndex = rLabelIndexFuMa;
    }

    if (names != nullptr)
        for (size_t k = 0; k < channelLabels.size(); ++k)
            channelLabels[k].setText ((*names)[(int) k], juce::dontSendNotification);
}

void V2edoviverudAudioProcessorEditor::refreshActivateRLabel()
{
    channelLabels[4].setColour (juce::Label::textColourId, labelText);
    channelLabels[6].setColour (juce::Label::textColourId, labelText);
    if (parameterValue (activateRValue) != 0.0f)
        channelLabels[(size_t) rLabelIndex].setColour (juce::Label::textColourId, green);

    // The toggle lies under the R label, 3 pixels taller above and below.
    activateRButton.setBounds (channelLabels[(size_t) rLabelIndex].getBounds().withTrimmedTop (-3).withTrimmedBottom (-3));
}

void V2edoviverudAudioProcessorEditor::refreshOrientationImage()
{
    const auto value = parameterValue (id::orientation);
    if ((float) lastOrientation == value)
        return;

    const auto index = (int) value;
    if (value == (float) index && index >= 0 && index < (int) orientationImages.size())
        orientationImage.setImage (orientationImages[(size_t) index]);

    lastOrientation = index;
    repaint(); // the dots
}

void V2edoviverudAudioProcessorEditor::refreshHighPassImage()
{
    const auto cutoff = parameterValue (id::hpCutoff);
    const auto active = parameterValue (id::highPass);
    if (cutoff == lastHighPassCutoff && active == lastHighPassActive)
        return;

    const auto index = active != 0.0f ? juce::jlimit (1, 3, (int) cutoff + 1) : 0;
    highPassImage.setImage (highPassImages[(size_t) index]);
    repaint();

    lastHighPassCutoff = cutoff;
    lastHighPassActive = active;
}

void V2edoviverudAudioProcessorEditor::refreshMicPatternText()
{
    const auto type = parameterValue (micTypeValue);
    if (type == lastMicType)
        return;

    if (type < 3.0f)
    {
        // Basic, Max rE and In-Phase show the order-times-pattern figure, 0.00 ... 2.00.
        micPatternReadout.textFromValueFunction = [] (double value) { return juce::String (value * 2.0, 2); };
        micPatternReadout.valueFromTextFunction = [] (const juce::String& text) { return (double) ((float) text.getDoubleValue() * 0.5f); };
    }
    else
    {
        micPatternReadout.textFromValueFunction = [] (double value) { return juce::String (value, 2); };
        micPatternReadout.valueFromTextFunction = [] (const juce::String& text) { return (double) (float) text.getDoubleValue(); };
    }

    micPatternReadout.updateText();
    lastMicType = type;
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &highPassButton)
    {
        // off -> 80 Hz -> 120 Hz -> 160 Hz -> off
        if (parameterValue (id::highPass) != 0.0f)
        {
            const auto next = ((int) parameterValue (id::hpCutoff) + 2) % 4;
            if (next == 0)
            {
                setParameter (id::highPass, 0.0f);
            }
            else
            {
                setParameter (id::highPass, 1.0f);
                setParameter (id::hpCutoff, (float) (next - 1));
            }
        }
        else
        {
            setParameter (id::highPass, 1.0f);
            setParameter (id::hpCutoff, 0.0f);
        }
        refreshHighPassImage();
        return;
    }

    if (button == &orientationButton)
    {
        setParameter (id::orientation, (float) (((int) parameterValue (id::orientation) + 1) % 3));
        refreshOrientationImage();
        return;
    }

    for (size_t i = 0; i < 3; ++i)
    {
        if (button == &orientationDotButtons[i])
        {
            setParameter (id::orientation, (float) i);
            refreshOrientationImage();
            return;
        }

        if (button == &highPassDotButtons[i])
        {
            setParameter (id::hpCutoff, (float) i);
            setParameter (id::highPass, 1.0f);
            refreshHighPassImage();
            return;
        }
    }

    if (button == &activateRButton)
        refreshActivateRLabel(); // the attachment has already changed the parameter
}

void V2edoviverudAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &filterBox)
    {
        // The user's choice. "Custom" changes no parameter until a file has been chosen.
        const auto index = filterBox.getSelectedItemIndex();
        if (index == tessaphone::params::custom)
            askForCustomFile();
        else if (index >= 0 && filterAttachment != nullptr)
            filterAttachment->setValueAsCompleteGesture ((float) index);
        return;
    }

    if (box == &outputBox)
    {
        setChannelLabelSet (outputBox.getSelectedItemIndex());
        repaint();
        refreshActivateRLabel();
    }
}

void V2edoviverudAudioProcessorEditor::filterParameterChanged (float value)
{
    const auto index = juce::roundToInt (value);
    filterBox.setSelectedItemIndex (index, juce::dontSendNotification);

    if (index != tessaphone::params::custom)
        filterChoiceBeforeCustom = index;
    else if (filterBoxReady && ! settingFilter)
        askForCustomFile(); // the host or a restored state chose "Custom" while the window is open
}

void V2edoviverudAudioProcessorEditor::setFilterChoice (int index)
{
    const juce::ScopedValueSetter<bool> ownChange (settingFilter, true);
    if (filterAttachment != nullptr)
        filterAttachment->setValueAsCompleteGesture ((float) index);
}

void V2edoviverudAudioProcessorEditor::askForCustomFile()
{
    if (customFileRequestOpen) // one dialog at a time
        return;

    customFileRequestOpen = true;
    customFileRequest (*customFilterChooser, [safe = juce::Component::SafePointer<V2edoviverudAudioProcessorEditor> (this)] (const juce::File& file) {
        if (auto* editor = safe.getComponent())
            editor->customFileChosen (file);
    });
}

void V2edoviverudAudioProcessorEditor::customFileChosen (const juce::File& file)
{
    customFileRequestOpen = false;

    if (file == juce::File())
    {
        // Cancelled: the filters in use before "Custom" stay (or return, when the host had
        // chosen "Custom"), and nothing is loaded.
        if (juce::roundToInt (parameterValue (id::filter)) == tessaphone::params::custom)
            setFilterChoice (filterChoiceBeforeCustom);
        filterBox.setSelectedItemIndex (juce::roundToInt (parameterValue (id::filter)), juce::dontSendNotification);
        return;
    }

    // The path goes into the state first, with the request to load it; then "Custom" is chosen.
    audioProcessor.setCustomFilterFile (file);
    filterBox.changeItemText (customItemId, customFilterItemText (file.getFullPathName(), juce::File::getSeparatorChar()));
    filterBox.setItemEnabled (customItemId, true);
    setFilterChoice (tessaphone::params::custom);
    filterBox.setSelectedItemIndex (juce::roundToInt (parameterValue (id::filter)), juce::dontSendNotification);
}

void V2edoviverudAudioProcessorEditor::refreshCustomItem()
{
    customItemStale = false;

    const auto path = valueTreeState.state.getProperty (customFiltMat).toString();
    const bool named = path != noCustomFile;
    filterBox.changeItemText (customItemId, named ? customFilterItemText (path, juce::File::getSeparatorChar()) : "none");
    filterBox.setItemEnabled (customItemId, named && isExistingFile (path));
}

void V2edoviverudAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == customFiltMat && tree == valueTreeState.state)
        valueTreeRedirected (tree);
}

void V2edoviverudAudioProcessorEditor::valueTreeRedirected (juce::ValueTree&)
{
    // A host may restore a state on another thread: the timer then picks the change up.
    customItemStale = true;
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshCustomItem();
}

void V2edoviverudAudioProcessorEditor::setCustomFileRequest (CustomFileRequest request)
{
    customFileRequest = request != nullptr ? std::move (request) : CustomFileRequest (launchPlatformDialog);
}

juce::String V2edoviverudAudioProcessorEditor::customFilterItemText (const juce::String& path, juce::juce_wchar separator)
{
    // The file name first, so that a full stop in a folder name is not taken for the extension.
    const auto name = path.substring (path.lastIndexOfChar (separator) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}
