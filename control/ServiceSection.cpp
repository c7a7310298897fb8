// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's service section: capsule offsets, calibration mode, storing the offsets, raw commands
// and the state-report dump. Its children are laid out with no size; they are updated by the poll
// like the rest of the panel.
#include "MainComponent.h"
#include "Palette.h"
#include "ServiceText.h"

#include "hid/ControlCommand.h"

using namespace juce;

namespace
{
// The dark grey brightened by 0.4 (0xff757575), and once more for CAL's on state (0xff9c9c9c).
const Colour serviceButtonColour = tessaphone::palette::darkGrey.brighter (0.4f);
const Colour calButtonOnColour = serviceButtonColour.brighter (0.4f);

// Bytes of the automatic dump (1 to 18) and of "Read" (0 to 16, from the report ID on).
constexpr std::size_t pollDumpFirst = 1, pollDumpCount = 18;
constexpr std::size_t readDumpFirst = 0, readDumpCount = 17;
} // namespace

void MainComponent::setUpServiceSection()
{
    for (std::size_t i = 0; i < (std::size_t) capsuleCount; ++i)
    {
        const auto number = String ((int) i + 1);

        auto& dial = capsuleOffsetDials[i];
        dial.setComponentID ("capsuleOffsetDial" + number);
        dial.setSliderStyle (Slider::RotaryVerticalDrag);
        dial.setRange (0.0, tessaphone::panel::controlMaximum, 1.0);
        dial.setTextBoxStyle (Slider::TextBoxBelow, false, 70, 20);
        dial.setColour (Slider::thumbColourId, tessaphone::palette::teal);
        dial.setColour (Slider::rotarySliderFillColourId, tessaphone::palette::teal);
        dial.addListener (this);

        auto& label = capsuleLabels[i];
        label.setComponentID ("capsuleLabel" + number);
        label.setText ("C" + number, dontSendNotification);
        label.setJustificationType (Justification::centred);
        label.attachToComponent (&dial, false);
    }

    const std::pair<TextButton*, const char*> buttons[] = { { &calButton, "CAL" },
                                                            { &storeOffsetsButton, "Store Offsets" },
                                                            { &readButton, "Read" },
                                                            { &sendButton, "Send" } };
    for (const auto& [button, text] : buttons)
    {
        button->setButtonText (text);
        button->setColour (TextButton::buttonColourId, serviceButtonColour);
        button->addListener (this);
    }
    calButton.setColour (TextButton::buttonOnColourId, calButtonOnColour);

    calButton.setComponentID ("calButton");
    storeOffsetsButton.setComponentID ("storeOffsetsButton");
    readButton.setComponentID ("readButton");
    sendButton.setComponentID ("sendButton");

    parameterEditor.setComponentID ("parameterEditor");
    parameterEditor.setMultiLine (false);
    parameterLabel.setComponentID ("parameterLabel");
    parameterLabel.setText ("Parameter :", dontSendNotification);
    parameterLabel.setJustificationType (Justification::centred);
    parameterLabel.attachToComponent (&parameterEditor, true);

    commandEditor.setComponentID ("commandEditor");
    commandEditor.setMultiLine (false);
    commandLabel.setComponentID ("commandLabel");
    commandLabel.setText ("Command :", dontSendNotification);
    commandLabel.setJustificationType (Justification::centred);
    commandLabel.attachToComponent (&commandEditor, true);

    reportDumpLabel.setComponentID ("reportDumpLabel");
    reportDumpLabel.setJustificationType (Justification::centredLeft);
}

void MainComponent::addServiceChildren()
{
    for (std::size_t i = 0; i < (std::size_t) capsuleCount; ++i)
    {
        addAndMakeVisible (capsuleOffsetDials[i]);
        addAndMakeVisible (capsuleLabels[i]);
    }

    addAndMakeVisible (calButton);
    addAndMakeVisible (storeOffsetsButton);
    addAndMakeVisible (readButton);
    addAndMakeVisible (parameterEditor);
    addAndMakeVisible (parameterLabel);
    addAndMakeVisible (commandEditor); // commandLabel follows through its attachment
    addAndMakeVisible (sendButton);
}

//==============================================================================
void MainComponent::capsuleOffsetChanged (int capsule, juce::uint8 value)
{
    sendCommand (static_cast<juce::uint8> (hid::capsuleOffsetCommand (capsule)), value);
}

void MainComponent::serviceButtonClicked (Button* button)
{
    if (button == &calButton)
    {
        // Inverted locally on every press; the next applied poll sets it from the device's byte 5.
        calibrationMode = ! calibrationMode;
        showCalibrationMode();
        sendCommand (static_cast<juce::uint8> (hid::ControlCommand::mode), hid::kModeParameter);
    }
    else if (button == &storeOffsetsButton)
    {
        sendCommand (static_cast<juce::uint8> (hid::ControlCommand::storeOffsets), hid::kStoreOffsetsParameter);
    }
    else if (button == &sendButton)
    {
        sendRawCommand();
    }
    else if (button == &readButton)
    {
        readIntoDump();
    }
}

void MainComponent::sendRawCommand()
{
    // An entry without a hexadecimal byte sends nothing, rather than an undefined byte.
    const auto command = tessaphone::service::parseHexByte (commandEditor.getText());
    const auto parameter = tessaphone::service::parseHexByte (parameterEditor.getText());

    if (command.has_value() && parameter.has_value())
        sendCommand (*command, *parameter);
}

void MainComponent::readIntoDump()
{
    // The device thread reads when it next looks at its queue (nothing without a microphone); the
    // report shows when the panel takes the thread's snapshot.
    deviceWorker.requestRead();
}

void MainComponent::showReadReport (const hid::Report& report)
{
    // Only a report that was actually read is shown; the panel's own state is not touched.
    dumpReport (report, readDumpFirst, readDumpCount);
}

void MainComponent::showStateDump()
{
    dumpReport (deviceState, pollDumpFirst, pollDumpCount);
}

void MainComponent::dumpReport (const hid::Report& report, std::size_t first, std::size_t count)
{
    reportDumpText.clear();
    reportDumpText = tessaphone::service::dumpBytes (report.data(), first, count);
    reportDumpLabel.setText (reportDumpText, dontSendNotification);
}

//==============================================================================
void MainComponent::applyCalibrationMode()
{
    calibrationMode = deviceState[hid::stateByte::mode] == hid::kCalibrationModeValue;
    showCalibrationMode();
}

void MainComponent::showCalibrationMode()
{
    calButton.setToggleState (calibrationMode, dontSendNotification);

    // The offsets can only be changed in calibration mode; the poll still moves the dials.
    for (auto& dial : capsuleOffsetDials)
        dial.setEnabled (calibrationMode);
}
