// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "EditorLayout.h"
#include "Palette.h"
#include "AmbisonicLayout.h"
#include "../processor/PluginProcessor.h"
#include "RegularFile.h"

#include <TessaphoneImages.h>

#include <cmath>

namespace L = tessaphone::layout;
namespace params = tessaphone::params;
namespace id = tessaphone::params::id;
namespace palette = tessaphone::palette;
namespace ambisonic = tessaphone::ambisonic;
using namespace TessaphoneImages;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// The state tree's property that holds the path of the custom filter file. refreshCustomItem reads
// it, and valueTreePropertyChanged watches for it.
const juce::Identifier customFiltMat { "customFiltMat" };
const juce::String noCustomFile { "None" }; // the value a new instance starts with

juce::Rectangle<int> bounds (const L::Box& b) { return { b.x, b.y, b.w, b.h }; }

// Data that cannot be decoded gives an invalid image, not an error; paint tests the background for
// that before drawing it.
juce::Image decode (const void* data, int size) { return juce::ImageFileFormat::loadFrom (data, (size_t) size); }

// dB of a linear value, floored at -100 dB; NaN reads as full scale (0 dB).
float toDecibels (float x)
{
    // NaN has to be caught first: it fails the `x > 0` test below and would otherwise read as
    // silence. For ordinary values 0.5 gives about -6 dB, and 0.000001 (-120 dB) is raised to the
    // floor of -100 dB. Plus infinity passes through unchanged.
    if (std::isnan (x))
        return 0.0f;
    return x > 0.0f ? juce::jmax (20.0f * std::log10 (x), -100.0f) : -100.0f;
}

// Turns one channel's linear levels from the processor into what a meter and its clip light show.
// The timer uses it for the input, output and stereo meters alike, so all of them share one scale
// and one rule for broken values.
void feed (Meter& meter, PeakLight& light, float rms, float peak, int clipHold)
{
    meter.setLevel (toDecibels (rms));
    meter.setPeakLevel (juce::jmin (0.0f, toDecibels (peak)));
    // The light follows the processor's hold count, and it also lights for NaN or infinity in
    // either level, so a broken signal is shown as a clip even when no hold is running.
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
    // The order of the tests matters: juce::File expects an absolute path and asserts on a
    // relative one in debug builds, so the text is checked before a File is made from it.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && tessaphone::isRegularFile (juce::File (path));
}
} // namespace

//==============================================================================
V2edoviverudAudioProcessorEditor::V2edoviverudAudioProcessorEditor (V2edoviverudAudioProcessor& p,
                                                                    juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor (p), valueTreeState (state), audioProcessor (p), customFileRequest (launchPlatformDialog)
{
    // Pointers to the live parameter values, fetched once so that the timer need not look them up
    // by name on each tick. They must be set before the build steps, because buildMeterSection
    // already reads outputValue.
    outputValue = valueTreeState.getRawParameterValue (id::output);
    activateRValue = valueTreeState.getRawParameterValue (id::activateR);
    micTypeValue = valueTreeState.getRawParameterValue (id::micType);
    msOutputValue = valueTreeState.getRawParameterValue (id::msOutput);
    yawValue = valueTreeState.getRawParameterValue (id::yaw);
    pitchValue = valueTreeState.getRawParameterValue (id::pitch);
    rollValue = valueTreeState.getRawParameterValue (id::roll);

    // Children are added bottom first: the order of the steps is the z-order.
    buildHeader();
    buildOutputChoice();
    buildFilterSection();
    buildRotationSection();
    buildMountingSection();
    buildMeterSection();
    // Last of the build steps, so that the stereo panels lie over the output meters and channel
    // labels, which are covered and not hidden in the stereo modes.
    buildStereoSection();

    // Mode visibility now that everything exists; read-out texts; size and timer.
    updateModeVisibility();
    // Has to follow buildStereoSection: a slider attachment installs its own text functions on the
    // read-out, and these would replace the ones set here if the order were reversed.
    refreshMicPatternText();
    // Setting the size calls resized(), which dereferences the pattern drawers, so they must have
    // been created by now.
    setSize (L::windowWidth, L::windowHeight);
    // Started last, since timerCallback uses the components and drawers without checking that they
    // exist.
    startTimer (timerIntervalMs);
}

V2edoviverudAudioProcessorEditor::~V2edoviverudAudioProcessorEditor()
{
    // The tree keeps only a plain pointer to its listener, so the editor must take itself off the
    // list before it goes away; the state outlives the window.
    valueTreeState.state.removeListener (this);
    // A component must not keep pointing at a look-and-feel that is being destroyed, so the one
    // set in buildHeader is let go first.
    setLookAndFeel (nullptr);
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::buildHeader()
{
    // Look-and-feel, background, and the three heads that show the rotation.
    setLookAndFeel (&lookAndFeel);
    // The images are decoded once here and kept, so that painting and the timer only pick from
    // finished images.
    backgroundImage = decode (TPC_background_png, TPC_background_pngSize);
    headImages[0] = decode (TPC_head_rot_png, TPC_head_rot_pngSize);
    headImages[1] = decode (TPC_head_tilt_png, TPC_head_tilt_pngSize);
    headImages[2] = decode (TPC_head_roll_png, TPC_head_roll_pngSize);

    // The heads, their component IDs and headImages are matched by position: yaw, pitch, roll. A
    // change of order in one needs the same change in the others.
    juce::ImageComponent* heads[] = { &yawHead, &pitchHead, &rollHead };
    const char* headIds[] = { "yawHead", "pitchHead", "rollHead" };
    for (size_t i = 0; i < headImages.size(); ++i)
    {
        heads[i]->setComponentID (headIds[i]);
        heads[i]->setImage (headImages[i]);
        addAndMakeVisible (heads[i]);
    }
}

void V2edoviverudAudioProcessorEditor::buildOutputChoice()
{
    // The items must be in the box before the attachment is made, because the attachment selects
    // among existing items and adds none of its own.
    addComboBox (outputBox, "outputBox", params::Index::output, palette::greyText);
    outputBoxAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, id::output, outputBox);
    // The editor starts to listen only after the attachment has made its first selection, so that
    // selection does not run comboBoxChanged. buildMeterSection sets the first channel names
    // itself.
    outputBox.addListener (this);
}

void V2edoviverudAudioProcessorEditor::buildFilterSection()
{
    // The fifth item names the custom file in use. The box is bound by hand: see filterAttachment.
    addComboBox (filterBox, "filterBox", params::Index::filter, palette::darkText);
    refreshCustomItem();
    // If the parameter does not exist, filterAttachment stays null, which is why comboBoxChanged
    // and setFilterChoice test it before use.
    if (auto* filterParameter = valueTreeState.getParameter (id::filter))
    {
        filterAttachment = std::make_unique<juce::ParameterAttachment> (*filterParameter,
                                                                        [this] (float value) { filterParameterChanged (value); });
        // Calls filterParameterChanged with the current value, which selects the matching item
        // and, unless it is "Custom", records it as the choice to return to after a cancelled
        // dialog.
        filterAttachment->sendInitialUpdate();
    }
    // From here on comboBoxChanged stands for a choice made by the user: the selections that the
    // editor makes itself in this box are sent with dontSendNotification.
    filterBox.addListener (this);
    filterBoxReady = true;                   // after the first update: a "Custom" chosen before the window opened asks nothing
    valueTreeState.state.addListener (this); // a restored state may name another custom file

    // Kept as a member because an asynchronous dialog needs its FileChooser to stay alive until
    // the dialog has reported back.
    customFilterChooser = std::make_unique<juce::FileChooser> ("Please select the .wav file containing your compensation filters",
                                                               juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                               "*.wav");
}

void V2edoviverudAudioProcessorEditor::buildRotationSection()
{
    // Trim, then the three knobs, each with its read-out.
    trimSlider.setComponentID ("trimSlider");
    addAndMakeVisible (trimSlider);
    trimSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
    trimSlider.setColour (juce::Slider::trackColourId, palette::green);
    trimSlider.setColour (juce::Slider::thumbColourId, palette::green);
    // The slider and its read-out each get an attachment of their own. They follow each other
    // through the parameter, so neither has to know about the other.
    trimSliderAttachment = std::make_unique<SliderAttachment> (valueTreeState, id::trim, trimSlider);
    addReadout (trimReadout, "trimReadout", params::Index::trim, palette::greyText, trimReadoutAttachment);

    // Rotary angles are in radians, clockwise from the top. From pi to 3 pi is one full turn that
    // starts and ends at the bottom, with the middle of the travel (2 pi) straight up.
    addKnob (yawKnob, "yawKnob", params::Index::yaw, pi, 3.0f * pi, false, yawKnobAttachment); // a full turn that wraps
    addReadout (yawReadout, "yawReadout", params::Index::yaw, palette::darkText, yawReadoutAttachment);

    // Reversed: tilting up is at the top.
    addKnob (pitchKnob, "pitchKnob", params::Index::pitch, pi / 4.0f, 3.0f * pi / 4.0f, true, pitchKnobAttachment);
    addReadout (pitchReadout, "pitchReadout", params::Index::pitch, palette::darkText, pitchReadoutAttachment);

    // A quarter turn centred on the top: 7/4 pi is 315 degrees and 9/4 pi is 405 degrees, that is
    // 45 degrees to either side of straight up. JUCE wants the end angle above the start, hence a
    // value past 2 pi.
    addKnob (rollKnob, "rollKnob", params::Index::roll, 7.0f * pi / 4.0f, 9.0f * pi / 4.0f, true, rollKnobAttachment);
    addReadout (rollReadout, "rollReadout", params::Index::roll, palette::darkText, rollReadoutAttachment);
}

void V2edoviverudAudioProcessorEditor::buildMountingSection()
{
    // The orientation and high-pass pictures: each an invisible button that steps through the
    // choices, with a dot button per choice.
    orientationImage.setComponentID ("orientationImage");
    // The picture is added before its button, so the button lies on top and receives the clicks.
    addAndMakeVisible (orientationImage);
    addInvisibleButton (orientationButton, "orientationButton");
    orientationImages[0] = decode (TPC_or_0_png, TPC_or_0_pngSize);
    orientationImages[1] = decode (TPC_or_1_png, TPC_or_1_pngSize);
    orientationImages[2] = decode (TPC_or_2_png, TPC_or_2_pngSize);
    addDotButtons (orientationDotButtons, "orientationDotButtons");
    // Needs the three images decoded above, since it copies one of them into the picture.
    refreshOrientationImage();

    highPassImages[0] = decode (TPC_hp_0_png, TPC_hp_0_pngSize);
    highPassImages[1] = decode (TPC_hp_1_png, TPC_hp_1_pngSize);
    highPassImages[2] = decode (TPC_hp_2_png, TPC_hp_2_pngSize);
    highPassImages[3] = decode (TPC_hp_3_png, TPC_hp_3_pngSize);
    highPassImage.setComponentID ("highPassImage");
    addAndMakeVisible (highPassImage);
    addInvisibleButton (highPassButton, "highPassButton");
    highPassButton.setColour (juce::ToggleButton::tickColourId, palette::transparent);
    // Picks the picture for the current state, so the images must be loaded first; without this
    // call it would stay empty until the first timer tick.
    refreshHighPassImage();
    addDotButtons (highPassDotButtons, "highPassDotButtons");
}

void V2edoviverudAudioProcessorEditor::buildMeterSection()
{
    // Input meters with their clip lights; the R-channel toggle under its label; output meters,
    // clip lights and channel names.
    addMeters (inputMeters, inputPeakLights, "inputMeters", "inputPeakLights", palette::green, false);

    activateRButton.setComponentID ("activateRButton");
    addAndMakeVisible (activateRButton);
    activateRButton.addListener (this);
    activateRButton.setColour (juce::ToggleButton::tickColourId, palette::transparent);
    activateRButtonAttachment = std::make_unique<ButtonAttachment> (valueTreeState, id::activateR, activateRButton);

    // Output bars grow from right to left, towards their clip lights at x 419, just left of the
    // meters at x 433. Input bars grow to the right, towards lights at x 343, so the loud end is
    // next to the light in both groups.
    addMeters (outputMeters, outputPeakLights, "outputMeters", "outputPeakLights", palette::blue, true);
    addChannelLabels (channelLabels, "channelLabels");
    // Also sets rLabelIndex for the chosen channel order. If a stereo output is chosen when the
    // window opens, no names are set here; comboBoxChanged sets them once a B-format output is
    // selected.
    setChannelLabelSet (juce::roundToInt (parameterValue (outputValue)));
}

void V2edoviverudAudioProcessorEditor::buildStereoSection()
{
    // The panels of the two stereo outputs over the output meters, their meters, the polar
    // displays of both microphones, and each panel's controls.
    virtualMicPanelImage = decode (TPC_vm_png, TPC_vm_pngSize);
    midSidePanelImage = decode (TPC_MS_png, TPC_MS_pngSize);
    virtualMicPanel.setComponentID ("virtualMicPanel");
    virtualMicPanel.setImage (virtualMicPanelImage);
    addAndMakeVisible (virtualMicPanel);
    midSidePanel.setComponentID ("midSidePanel");
    midSidePanel.setImage (midSidePanelImage);
    addAndMakeVisible (midSidePanel);
    // Added after both panels, or the panel images would cover them.
    addMeters (stereoMeters, stereoPeakLights, "stereoMeters", "stereoPeakLights", palette::blue, true);

    addComboBox (micTypeBox, "micTypeBox", params::Index::micType, palette::greyText);
    micTypeBoxAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, id::micType, micTypeBox);

    // Both drawers get the same bounds in resized(), so the two outlines share one circle, with
    // the blue one painted over the green one.
    patternDrawers[0] = std::make_unique<DirectivityPatternDrawer> (tessaphone::PolarPatterns::patternPoints, palette::green);
    patternDrawers[1] = std::make_unique<DirectivityPatternDrawer> (tessaphone::PolarPatterns::patternPoints, palette::blue);
    for (size_t j = 0; j < patternDrawers.size(); ++j)
    {
        patternDrawers[j]->setComponentID ("patternDrawers[" + juce::String (j) + "]");
        patternDrawers[j]->setInterceptsMouseClicks (false, false); // the sliders' arcs around it stay operable
        addAndMakeVisible (*patternDrawers[j]);
    }
    // The processor has to bring its display patterns up to date before they are read. The timer
    // repeats the same three calls on each tick.
    audioProcessor.updateDisplayPatterns();
    patternDrawers[0]->setPatternValues (audioProcessor.getDisplayPattern1());
    patternDrawers[1]->setPatternValues (audioProcessor.getDisplayPattern2());

    addHalfCircle (micWidthSlider, "micWidthSlider", params::Index::micWidth, "halfCircleRight", micWidthSliderAttachment);
    addReadout (micWidthReadout, "micWidthReadout", params::Index::micWidth, palette::greyText, micWidthReadoutAttachment);
    addHalfCircle (micPatternSlider, "micPatternSlider", params::Index::micPattern, "halfCircleLeft", micPatternSliderAttachment);
    addReadout (micPatternReadout, "micPatternReadout", params::Index::micPattern, palette::greyText, micPatternReadoutAttachment);
    // The mid/side controls are laid over the virtual microphone's controls at the same bounds;
    // updateModeVisibility sees to it that at most one of the two sets is shown.
    addHalfCircle (msBalanceSlider, "msBalanceSlider", params::Index::msBalance, "halfCircleRight", msBalanceSliderAttachment);
    addReadout (msBalanceReadout, "msBalanceReadout", params::Index::msBalance, palette::greyText, msBalanceReadoutAttachment);
    addHalfCircle (msPatternSlider, "msPatternSlider", params::Index::msPattern, "halfCircleLeft", msPatternSliderAttachment);
    addReadout (msPatternReadout, "msPatternReadout", params::Index::msPattern, palette::greyText, msPatternReadoutAttachment);

    addComboBox (msOutputBox, "msOutputBox", params::Index::msOutput, palette::greyText);
    msOutputBoxAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, id::msOutput, msOutputBox);
    msOutputBox.addListener (this);

    addChannelLabels (stereoLabels, "stereoLabels");
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::addComboBox (juce::ComboBox& box, const char* componentId, params::Index parameter,
                                                    juce::Colour text)
{
    // Fills a box from the parameter table. The enum value is the row number in params::table, so
    // the enum and the table must keep the same order.
    box.setComponentID (componentId);
    addAndMakeVisible (box);
    // Item IDs start at 1 because JUCE reserves 0 for "nothing selected". The item with index i
    // therefore has the ID i + 1, and the index is what matches the parameter's value.
    box.addItemList (params::editorChoicesOf (params::table[(size_t) parameter]), 1);
    box.setColour (juce::ComboBox::textColourId, text);
}

void V2edoviverudAudioProcessorEditor::addKnob (juce::Slider& knob, const char* componentId, params::Index parameter, float startAngle,
                                                float endAngle, bool stopAtEnd, std::unique_ptr<SliderAttachment>& attachment)
{
    // Sets up a rotary slider that shows no text of its own; the value appears in the separate
    // read-out. Start and end angle decide where the travel lies on the circle, and stopAtEnd
    // whether a drag halts at the ends or wraps round.
    knob.setComponentID (componentId);
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::Rotary);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
    knob.setRotaryParameters (startAngle, endAngle, stopAtEnd);
    knob.getProperties().set (BC_LookAndFeel::fromCentreProperty, true);
    knob.setTextValueSuffix (params::displaySuffixOf (params::table[(size_t) parameter]));
    knob.setColour (juce::Slider::thumbColourId, palette::teal);
    // Made last: the attachment takes range and current value from the parameter and moves the
    // knob there. The caller owns it through the reference, and it must not outlive the slider.
    attachment = std::make_unique<SliderAttachment> (valueTreeState, params::table[(size_t) parameter].id, knob);
}

void V2edoviverudAudioProcessorEditor::addReadout (juce::Slider& readout, const char* componentId, params::Index parameter,
                                                   juce::Colour text, std::unique_ptr<SliderAttachment>& attachment)
{
    // A transparent bar slider: only its value text shows; it can be dragged or typed into.
    readout.setComponentID (componentId);
    addAndMakeVisible (readout);
    // In this style the text box fills the whole slider, so the number itself is the control and
    // no thumb or track needs room.
    readout.setSliderStyle (juce::Slider::LinearBarVertical);
    readout.setColour (juce::Slider::backgroundColourId, palette::transparent);
    readout.setColour (juce::Slider::trackColourId, palette::transparent);
    readout.setColour (juce::Slider::thumbColourId, palette::transparent);
    readout.setColour (juce::Slider::textBoxTextColourId, text);
    readout.setTextValueSuffix (params::displaySuffixOf (params::table[(size_t) parameter]));
    attachment = std::make_unique<SliderAttachment> (valueTreeState, params::table[(size_t) parameter].id, readout);
}

void V2edoviverudAudioProcessorEditor::addHalfCircle (juce::Slider& slider, const char* componentId, params::Index parameter,
                                                      const char* property, std::unique_ptr<SliderAttachment>& attachment)
{
    slider.setComponentID (componentId);
    addAndMakeVisible (slider);
    // To JUCE this is an ordinary vertical slider, so dragging up or down changes the value; the
    // property only marks which half circle it belongs to.
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
    slider.getProperties().set (property, true);
    slider.setColour (juce::Slider::thumbColourId, palette::blue);
    attachment = std::make_unique<SliderAttachment> (valueTreeState, params::table[(size_t) parameter].id, slider);
}

void V2edoviverudAudioProcessorEditor::addInvisibleButton (juce::Button& button, const juce::String& componentId)
{
    // Invisible to the eye only. The button must still be a visible component to JUCE, otherwise
    // it would receive no mouse clicks; the picture or dot that the user sees is drawn separately.
    button.setComponentID (componentId);
    addAndMakeVisible (button);
    button.addListener (this);
}

// Gives each button an ID made of the array's name and its index, such as "highPassDotButtons[2]".
// The index is also the choice that buttonClicked sets for it.
template <size_t N>
void V2edoviverudAudioProcessorEditor::addDotButtons (std::array<juce::TextButton, N>& buttons, const char* name)
{
    for (size_t i = 0; i < N; ++i)
        addInvisibleButton (buttons[i], juce::String (name) + "[" + juce::String (i) + "]");
}

// Prepares meters and clip lights in pairs: both arrays have the same length by the template
// parameter, and index i in each belongs to the same channel, which feed relies on.
template <size_t N>
void V2edoviverudAudioProcessorEditor::addMeters (std::array<Meter, N>& meters, std::array<PeakLight, N>& lights, const char* meterName,
                                                  const char* lightName, juce::Colour colour, bool rightToLeft)
{
    for (size_t i = 0; i < N; ++i)
    {
        meters[i].setComponentID (juce::String (meterName) + "[" + juce::String (i) + "]");
        meters[i].setMeterColour (colour);
        if (rightToLeft)
            meters[i].setRightToLeft();
        addAndMakeVisible (meters[i]);
        lights[i].setComponentID (juce::String (lightName) + "[" + juce::String (i) + "]");
        addAndMakeVisible (lights[i]);
    }
}

// Creates the labels without text. The names come later, from setChannelLabelSet for the channels
// and from setMidSideControlsVisible for the stereo pair.
template <size_t N>
void V2edoviverudAudioProcessorEditor::addChannelLabels (std::array<juce::Label, N>& labels, const char* name)
{
    for (size_t k = 0; k < N; ++k)
    {
        labels[k].setComponentID (juce::String (name) + "[" + juce::String (k) + "]");
        labels[k].setJustificationType (juce::Justification::centred);
        labels[k].setColour (juce::Label::textColourId, palette::darkGrey);
        addAndMakeVisible (labels[k]);
    }
}

float V2edoviverudAudioProcessorEditor::parameterValue (const char* parameterID) const
{
    // getValue is normalised to 0 ... 1, and convertFrom0to1 turns it into the parameter's own
    // unit: for a choice of three, 0.5 becomes index 1. An unknown ID reads as 0.
    auto* parameter = valueTreeState.getParameter (parameterID);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void V2edoviverudAudioProcessorEditor::setParameter (const char* parameterID, float value)
{
    if (auto* parameter = valueTreeState.getParameter (parameterID))
    {
        // The value is given in the parameter's own unit. The begin and end calls bracket the
        // change so that the host sees one complete user action, for instance when it records
        // automation; each begin needs its end.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Scales the whole artwork to the window, whatever its pixel size.
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());

    // With the high-pass off the cut-off becomes -1, which equals no dot index, so all its dots
    // stay grey. With it on and hpCutoff at 1, the second dot, at y 281.5, turns green.
    const auto orientation = (int) parameterValue (id::orientation);
    const auto cutoff = parameterValue (id::highPass) != 0.0f ? (int) parameterValue (id::hpCutoff) : -1;

    // One loop draws both columns, so the high-pass column gets as many dots as there are
    // orientations.
    for (int i = 0; i < (int) orientationDotButtons.size(); ++i)
    {
        g.setColour (i == orientation ? palette::teal : palette::greyText);
        g.fillEllipse (L::orientationDotX, L::dotY (i), L::dotSize, L::dotSize);
        g.setColour (i == cutoff ? palette::green : palette::greyText);
        g.fillEllipse (L::highPassDotX, L::dotY (i), L::dotSize, L::dotSize);
    }

    g.setColour (palette::greyText);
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
    // The picture has exactly the button's bounds, so the clickable area is the area of the
    // picture.
    highPassImage.setBounds (bounds (L::highPassButton));
    for (size_t i = 0; i < highPassDotButtons.size(); ++i)
        highPassDotButtons[i].setBounds (bounds (L::highPassDotButton ((int) i)));
    orientationButton.setBounds (bounds (L::orientationButton));
    orientationImage.setBounds (bounds (L::orientationButton));
    for (size_t i = 0; i < orientationDotButtons.size(); ++i)
        orientationDotButtons[i].setBounds (bounds (L::orientationDotButton ((int) i)));

    // The array indices here come from the ambisonic constants, not from the arrays' sizes, so the
    // arrays must hold at least numCapsules and maxChannels elements.
    for (int i = 0; i < tessaphone::ambisonic::numCapsules; ++i)
    {
        inputMeters[(size_t) i].setBounds (bounds (L::inputMeter (i)));
        inputPeakLights[(size_t) i].setBounds (bounds (L::inputPeakLight (i)));
    }
    for (int k = 0; k < tessaphone::ambisonic::maxChannels; ++k)
    {
        outputMeters[(size_t) k].setBounds (bounds (L::outputMeter (k)));
        outputPeakLights[(size_t) k].setBounds (bounds (L::outputPeakLight (k)));
        channelLabels[(size_t) k].setBounds (bounds (L::channelLabel (k)));
    }
    // Trimming by a negative amount enlarges: the 20 x 11 label gives a toggle of 20 x 17. This
    // has to come after the loop above, which places the label it copies.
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
    // The stereo meters and names take the places of the last two output meters.
    const auto firstStereoRow = outputMeters.size() - stereoMeters.size();
    // The stereo pair is aligned with the end of the list: with n output meters, the stereo rows
    // copy the bounds of rows n - 2 and n - 1.
    for (size_t j = 0; j < stereoMeters.size(); ++j)
    {
        stereoMeters[j].setBounds (outputMeters[firstStereoRow + j].getBounds());
        stereoPeakLights[j].setBounds (outputPeakLights[firstStereoRow + j].getBounds());
    }
    micTypeBox.setBounds (bounds (L::micTypeBox));
    micWidthSlider.setBounds (bounds (L::micWidthSlider));
    micWidthReadout.setBounds (bounds (L::micWidthReadout));
    micPatternSlider.setBounds (bounds (L::micPatternSlider));
    micPatternReadout.setBounds (bounds (L::micPatternReadout));
    for (auto& drawer : patternDrawers)
        drawer->setBounds (bounds (L::patternDrawer));

    midSidePanel.setBounds (bounds (L::stereoPanel));
    // Copied from the virtual microphone's controls, which must already be placed. Moving those in
    // the layout therefore moves the mid/side controls too.
    msPatternSlider.setBounds (micPatternSlider.getBounds());
    msPatternReadout.setBounds (micPatternReadout.getBounds());
    msBalanceSlider.setBounds (micWidthSlider.getBounds());
    msBalanceReadout.setBounds (micWidthReadout.getBounds());
    msOutputBox.setBounds (bounds (L::msOutputBox));
    for (size_t j = 0; j < stereoLabels.size(); ++j)
        stereoLabels[j].setBounds (channelLabels[firstStereoRow + j].getBounds());
}

//==============================================================================
void V2edoviverudAudioProcessorEditor::timerCallback()
{
    // Picks up a change of the custom file that was flagged on another thread; the box itself may
    // only be changed here, on the message thread.
    if (customItemStale.load())
        refreshCustomItem();
    // These three compare the parameters with what they last showed and return at once if nothing
    // has changed. Polling them is cheap and also catches changes made by host automation or a
    // restored state.
    refreshMicPatternText();
    refreshOrientationImage();
    refreshHighPassImage();

    // The audio side writes these values while the window reads them. Relaxed loads are enough
    // because each number is shown on its own; one refresh may mix values of neighbouring audio
    // blocks.
    const auto& meters = audioProcessor.getLevelMeters();
    for (size_t i = 0; i < inputMeters.size(); ++i)
        feed (inputMeters[i], inputPeakLights[i], meters.inputRms[i].load (std::memory_order_relaxed),
              meters.inputPeak[i].load (std::memory_order_relaxed), meters.inputClipHold[i].load (std::memory_order_relaxed));

    updateModeVisibility();
    // In the stereo modes output channels 0 and 1 go to the stereo meters, and the covered output
    // meters simply keep their last levels.
    if (ambisonic::isStereo (juce::roundToInt (parameterValue (outputValue))))
    {
        for (size_t j = 0; j < stereoMeters.size(); ++j)
            feed (stereoMeters[j], stereoPeakLights[j], meters.outputRms[j].load (std::memory_order_relaxed),
                  meters.outputPeak[j].load (std::memory_order_relaxed), meters.outputClipHold[j].load (std::memory_order_relaxed));
    }
    else
    {
        // Repeated on each tick because the host can change the parameter without a click on the
        // toggle. In the stereo modes the label is covered, so the work is skipped.
        refreshActivateRLabel();
        for (size_t k = 0; k < outputMeters.size(); ++k)
            feed (outputMeters[k], outputPeakLights[k], meters.outputRms[k].load (std::memory_order_relaxed),
                  meters.outputPeak[k].load (std::memory_order_relaxed), meters.outputClipHold[k].load (std::memory_order_relaxed));
    }

    // Heads turn about the centres of their own bounds.
    const auto degrees = pi / 180.0f;
    // A positive angle turns clockwise on screen, as y points down. Pitch is negated so that a
    // positive pitch turns its head anticlockwise: 45 degrees becomes -0.785 radians.
    const std::pair<juce::ImageComponent*, float> turns[] = {
        { &yawHead, parameterValue (yawValue) * degrees },
        { &pitchHead, -parameterValue (pitchValue) * degrees },
        { &rollHead, parameterValue (rollValue) * degrees },
    };
    for (const auto& [head, angle] : turns)
    {
        // getBounds does not include the transform, so the pivot stays put from tick to tick: for
        // the yaw head it is (299 + 86, 73 + 86) = (385, 159). setTransform replaces the previous
        // rotation, so the angles do not add up.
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
    // Choice values are whole numbers, so comparing the floats exactly is sound. One value is
    // tested against two modes, hence at most one control set is shown, while the meters and polar
    // display appear in either mode. Runs on each tick; setVisible does nothing when the state is
    // unchanged.
    const auto output = parameterValue (outputValue);
    const bool virtualMic = output == (float) params::virtualMicrophone, midSide = output == (float) params::midSide;
    setVirtualMicControlsVisible (virtualMic);
    setMidSideControlsVisible (midSide);
    setStereoDisplayVisible (virtualMic || midSide);
}

void V2edoviverudAudioProcessorEditor::setVirtualMicControlsVisible (bool visible)
{
    for (auto* c : std::initializer_list<juce::Component*> { &virtualMicPanel, &micTypeBox, &micWidthSlider, &micWidthReadout,
                                                             &micPatternSlider, &micPatternReadout })
        c->setVisible (visible);

    // The stereo names belong to the mid/side display only, so they are taken away when the
    // virtual microphone is shown.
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
        // The two outputs are left and right when the parameter is 0, otherwise mid and side. As
        // the timer calls this repeatedly, a change of the choice shows at the next tick without a
        // listener.
        const bool midAndSide = parameterValue (msOutputValue) != 0.0f;
        stereoLabels[0].setText (midAndSide ? "M" : "L", juce::dontSendNotification);
        stereoLabels[1].setText (midAndSide ? "S" : "R", juce::dontSendNotification);
    }

    for (auto& label : stereoLabels)
        label.setVisible (visible);
}

void V2edoviverudAudioProcessorEditor::setStereoDisplayVisible (bool visible)
{
    // Shared by both stereo modes, so these parts are handled apart from the two sets of controls.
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
    if (ambisonic::isStereo (outputChoice))
        return;

    // The channel orders put R in different places: fifth in FuMa's W X Y Z R S T U V, but seventh
    // in ACN, where degree 2 and order 0 give number 6. rLabelIndex tells refreshActivateRLabel
    // and resized() which label the toggle belongs to.
    const bool fuMa = ambisonic::isFuMa (outputChoice);
    const auto& names = fuMa ? ambisonic::fumaNames : ambisonic::acnNames;
    rLabelIndex = fuMa ? ambisonic::fumaR : ambisonic::acnR;
    for (size_t k = 0; k < channelLabels.size(); ++k)
        channelLabels[k].setText (names[k], juce::dontSendNotification);
}

void V2edoviverudAudioProcessorEditor::refreshActivateRLabel()
{
    // Both possible R positions are reset first, since the one used by the previous channel order
    // may still be green. Then only the current one is coloured, and only while the parameter is
    // on.
    channelLabels[ambisonic::fumaR].setColour (juce::Label::textColourId, palette::darkGrey);
    channelLabels[ambisonic::acnR].setColour (juce::Label::textColourId, palette::darkGrey);
    if (parameterValue (activateRValue) != 0.0f)
        channelLabels[(size_t) rLabelIndex].setColour (juce::Label::textColourId, palette::green);

    // The toggle lies under the R label, 3 pixels taller above and below.
    activateRButton.setBounds (channelLabels[(size_t) rLabelIndex].getBounds().withTrimmedTop (-3).withTrimmedBottom (-3));
}

void V2edoviverudAudioProcessorEditor::refreshOrientationImage()
{
    const auto value = parameterValue (id::orientation);
    if ((float) lastOrientation == value)
        return;

    const auto index = (int) value;
    // Only a whole number within the image array selects a picture; for other values the picture
    // shown before stays.
    if (value == (float) index && index >= 0 && index < (int) orientationImages.size())
        orientationImage.setImage (orientationImages[(size_t) index]);

    lastOrientation = index;
    repaint(); // the dots
}

void V2edoviverudAudioProcessorEditor::refreshHighPassImage()
{
    const auto cutoff = parameterValue (id::hpCutoff);
    const auto active = parameterValue (id::highPass);
    // Both values decide the picture, so a change of either one must get past this test.
    if (cutoff == lastHighPassCutoff && active == lastHighPassActive)
        return;

    // Image 0 stands for off and images 1 to 3 for the cut-offs 0 to 2. A cut-off of 2 gives image
    // 3, and the limit keeps a larger value from reading past the array.
    const auto index = active != 0.0f ? juce::jlimit (1, 3, (int) cutoff + 1) : 0;
    highPassImage.setImage (highPassImages[(size_t) index]);
    repaint();

    lastHighPassCutoff = cutoff;
    lastHighPassActive = active;
}

void V2edoviverudAudioProcessorEditor::refreshMicPatternText()
{
    // Chooses how the pattern value is written for the current microphone type. The two functions
    // set below must stay exact opposites, or a number typed into the read-out would come back as
    // a different one.
    const auto type = parameterValue (micTypeValue);
    if (type == lastMicType)
        return;

    if (type != (float) params::figureOfEight)
    {
        // Basic, Max rE and In-Phase show the order-times-pattern figure, 0.00 ... 2.00.
        micPatternReadout.textFromValueFunction = [] (double value) { return juce::String (value * 2.0, 2); };
        // Undoes the doubling of the displayed figure: a value of 0.75 is shown as 1.50, and
        // typing 1.50 gives 0.75 again.
        micPatternReadout.valueFromTextFunction = [] (const juce::String& text) { return (double) ((float) text.getDoubleValue() * 0.5f); };
    }
    else
    {
        // For the figure-of-eight the value is shown as it is, so 0.75 reads 0.75.
        micPatternReadout.textFromValueFunction = [] (double value) { return juce::String (value, 2); };
        micPatternReadout.valueFromTextFunction = [] (const juce::String& text) { return (double) (float) text.getDoubleValue(); };
    }

    // The value has not changed, only its wording, so the slider would keep the old text until the
    // next movement without this call.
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
            // With three cut-offs there are four states, numbered 0 for off and cut-off + 1
            // otherwise; adding 2 to the cut-off gives the next state. Cut-off 0 leads to state 2,
            // which is cut-off 1; cut-off 2 leads to 4 % 4 = 0, which is off.
            const auto states = (int) highPassDotButtons.size() + 1; // off and each cut-off
            const auto next = ((int) parameterValue (id::hpCutoff) + 2) % states;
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
        // Updates the picture and the painted dots right away, without waiting for the timer; the
        // timer's own call then finds nothing to do.
        refreshHighPassImage();
        return;
    }

    if (button == &orientationButton)
    {
        const auto choices = (int) orientationDotButtons.size();
        // Steps to the next orientation and wraps round: with three choices, 2 becomes (2 + 1) % 3
        // = 0.
        setParameter (id::orientation, (float) (((int) parameterValue (id::orientation) + 1) % choices));
        refreshOrientationImage();
        return;
    }

    // Buttons are recognised by their address. One pass checks both columns, as index i is a valid
    // position in each of them.
    for (size_t i = 0; i < orientationDotButtons.size(); ++i)
    {
        if (button == &orientationDotButtons[i])
        {
            setParameter (id::orientation, (float) i);
            refreshOrientationImage();
            return;
        }

        if (button == &highPassDotButtons[i])
        {
            // The cut-off is set first, so the high-pass is not switched on with the previous one
            // still in place.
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
        // The box already shows "Custom" at this point while the parameter still holds the old
        // choice. customFileChosen brings the two together again, whether the dialog ends with a
        // file or is cancelled.
        if (index == tessaphone::params::custom)
            askForCustomFile();
        else if (index >= 0 && filterAttachment != nullptr)
            filterAttachment->setValueAsCompleteGesture ((float) index);
        return;
    }

    if (box == &outputBox)
    {
        // Must come before refreshActivateRLabel, which colours the label at rLabelIndex and
        // places the toggle there; this call sets that index for the new channel order.
        setChannelLabelSet (outputBox.getSelectedItemIndex());
        repaint();
        refreshActivateRLabel();
    }
}

void V2edoviverudAudioProcessorEditor::filterParameterChanged (float value)
{
    // Receives each change of the filter parameter on the message thread, whether it came from the
    // host, a restored state or this editor. The box is set silently, as a notification would
    // arrive in comboBoxChanged as if the user had chosen.
    const auto index = juce::roundToInt (value);
    filterBox.setSelectedItemIndex (index, juce::dontSendNotification);

    // Remembers the last choice other than "Custom", which is where a cancelled dialog returns to.
    if (index != tessaphone::params::custom)
        filterChoiceBeforeCustom = index;
    else if (filterBoxReady && ! settingFilter)
        askForCustomFile(); // the host or a restored state chose "Custom" while the window is open
}

void V2edoviverudAudioProcessorEditor::setFilterChoice (int index)
{
    // Setting the value calls filterParameterChanged before this method returns. The flag, raised
    // for just that time and restored on leaving the scope, keeps that call from opening another
    // file dialog when "Custom" is set.
    const juce::ScopedValueSetter<bool> ownChange (settingFilter, true);
    if (filterAttachment != nullptr)
        filterAttachment->setValueAsCompleteGesture ((float) index);
}

void V2edoviverudAudioProcessorEditor::askForCustomFile()
{
    // Two routes lead here, a choice in the box and a change of the parameter, and both can occur
    // while a dialog is open. The flag stays set until customFileChosen clears it, so a request
    // must report back even when it is cancelled.
    if (customFileRequestOpen) // one dialog at a time
        return;

    customFileRequestOpen = true;
    // The window may be closed while the dialog is still open. The SafePointer is then null, and
    // the answer is dropped instead of reaching a deleted editor.
    customFileRequest (*customFilterChooser, [safe = juce::Component::SafePointer<V2edoviverudAudioProcessorEditor> (this)] (const juce::File& file) {
        if (auto* editor = safe.getComponent())
            editor->customFileChosen (file);
    });
}

void V2edoviverudAudioProcessorEditor::customFileChosen (const juce::File& file)
{
    // Cleared before either path below, so that the next choice of "Custom" can ask again after a
    // cancel as well as after a file.
    customFileRequestOpen = false;

    if (file == juce::File())
    {
        // Cancelled: the filters in use before "Custom" stay (or return, when the host had
        // chosen "Custom"), and nothing is loaded.
        if (juce::roundToInt (parameterValue (id::filter)) == tessaphone::params::custom)
            setFilterChoice (filterChoiceBeforeCustom);
        // When the user picked "Custom" and cancelled, the parameter never changed but the box
        // shows "Custom"; this puts the item in use back on display.
        filterBox.setSelectedItemIndex (juce::roundToInt (parameterValue (id::filter)), juce::dontSendNotification);
        return;
    }

    // The path goes into the state first, with the request to load it; then "Custom" is chosen.
    audioProcessor.setCustomFilterFile (file);
    // Done directly so that the name and the enabled state are right before the item is selected
    // below.
    filterBox.changeItemText (customItemId, customFilterItemText (file.getFullPathName(), juce::File::getSeparatorChar()));
    filterBox.setItemEnabled (customItemId, true);
    setFilterChoice (tessaphone::params::custom);
    // Takes the selection from the parameter itself. If "Custom" was already set by the host, the
    // value does not change and no callback would update the box.
    filterBox.setSelectedItemIndex (juce::roundToInt (parameterValue (id::filter)), juce::dontSendNotification);
}

void V2edoviverudAudioProcessorEditor::refreshCustomItem()
{
    // Cleared before the path is read: a change that arrives during the refresh sets the flag
    // again, and the next timer tick repeats the work. Clearing it afterwards could lose that
    // change.
    customItemStale = false;

    const auto path = valueTreeState.state.getProperty (customFiltMat).toString();
    const bool named = path != noCustomFile;
    filterBox.changeItemText (customItemId, named ? customFilterItemText (path, juce::File::getSeparatorChar()) : "none");
    // If the named file no longer exists, its name still shows in the list but the item cannot be
    // picked.
    filterBox.setItemEnabled (customItemId, named && isExistingFile (path));
}

void V2edoviverudAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Listeners of a tree also hear of changes in its children, so both the property and the tree
    // are checked. Other parameter changes are ignored here.
    if (property == customFiltMat && tree == valueTreeState.state)
        valueTreeRedirected (tree);
}

// JUCE calls this when the whole state is replaced, as replaceState does; valueTreePropertyChanged
// uses it too, since a new path needs the same refresh.
void V2edoviverudAudioProcessorEditor::valueTreeRedirected (juce::ValueTree&)
{
    // A host may restore a state on another thread: the timer then picks the change up.
    customItemStale = true;
    // Components may only be touched on the message thread. There the item is brought up to date
    // at once, and the refresh clears the flag again.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshCustomItem();
}

void V2edoviverudAudioProcessorEditor::setCustomFileRequest (CustomFileRequest request)
{
    // Replaces the way a file is asked for, for instance to give an answer without a dialog. A
    // null function brings the platform dialog back, so customFileRequest can be called without a
    // check.
    customFileRequest = request != nullptr ? std::move (request) : CustomFileRequest (launchPlatformDialog);
}

// Gives the text of the "Custom" item: the file's name without folder and extension. With '/' as
// separator, "/filters/v1.2/array.left.wav" becomes "array.left"; a path without a separator is
// taken as a name from its first character on.
juce::String V2edoviverudAudioProcessorEditor::customFilterItemText (const juce::String& path, juce::juce_wchar separator)
{
    // The file name first, so that a full stop in a folder name is not taken for the extension.
    const auto name = path.substring (path.lastIndexOfChar (separator) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    // Only the last extension is cut off, and a name without a full stop is used whole:
    // "/filters/v1.2/array" gives "array".
    return dot >= 0 ? name.substring (0, dot) : name;
}
