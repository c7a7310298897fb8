// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainComponent.h"

#include "hid/ControlCommand.h"
#include "hid/VersionText.h"

#include "Palette.h"

#include <TessaphoneControlImages.h>

using namespace juce;
namespace layout = tessaphone::panel;
namespace palette = tessaphone::palette;

namespace
{
Image loadImage (const char* data, int size)
{
    return ImageCache::getFromMemory (data, size);
}

void place (Component& c, const layout::Box& box, Point<int> origin)
{
    c.setBounds (origin.x + box.x, origin.y + box.y, box.w, box.h);
}

juce::uint8 toByte (double value)
{
    return static_cast<juce::uint8> (jlimit (0, 255, roundToInt (value)));
}
} // namespace

//==============================================================================
MainComponent::MainComponent (hid::DeviceWorker::Threading threading) : deviceWorker (threading)
{
    setLookAndFeel (&lookAndFeel);
    deviceState.fill (0);

    namespace images = TessaphoneControlImages;
    backgroundImage = loadImage (images::TPCTRL_bg_png, images::TPCTRL_bg_pngSize);
    offImages = { loadImage (images::TPCTRL_off_0_png, images::TPCTRL_off_0_pngSize),
                  loadImage (images::TPCTRL_off_1_png, images::TPCTRL_off_1_pngSize) };
    capsuleImages = { loadImage (images::TPCTRL_caps_0_png, images::TPCTRL_caps_0_pngSize),
                      loadImage (images::TPCTRL_caps_1_png, images::TPCTRL_caps_1_pngSize) };
    monitorImages = { loadImage (images::TPCTRL_mon_0_png, images::TPCTRL_mon_0_pngSize),
                      loadImage (images::TPCTRL_mon_1_png, images::TPCTRL_mon_1_pngSize) };
    muteImages = { loadImage (images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize),
                   loadImage (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize) };
    micOverlayImage = loadImage (images::TPCTRL_OL_mic_png, images::TPCTRL_OL_mic_pngSize);
    mixOverlayImage = loadImage (images::TPCTRL_OL_mix_png, images::TPCTRL_OL_mix_pngSize);
    headphoneOverlayImage = loadImage (images::TPCTRL_OL_hp_png, images::TPCTRL_OL_hp_pngSize);

    // The three large dials: mic gain reports every step, mix and headphone level only on release.
    setUpLargeDial (micGainDial, "micGainDial");
    micGainDial.setColour (Slider::thumbColourId, palette::green);
    micGainDial.setColour (Slider::rotarySliderFillColourId, palette::green);

    setUpLargeDial (mixDial, "mixDial");
    mixDial.setColour (Slider::thumbColourId, palette::teal);
    mixDial.setColour (Slider::rotarySliderFillColourId, palette::teal);
    mixDial.setChangeNotificationOnlyOnRelease (true);

    setUpLargeDial (headphoneDial, "headphoneDial");
    headphoneDial.setColour (Slider::rotarySliderFillColourId, lookAndFeel.findColour (Slider::thumbColourId));
    headphoneDial.setChangeNotificationOnlyOnRelease (true);

    setUpValueBox (micGainBox, "micGainBox");
    setUpValueBox (mixBox, "mixBox");
    setUpValueBox (headphoneBox, "headphoneBox");

    versionLabel.setComponentID ("versionLabel");
    versionLabel.setColour (Label::textColourId, palette::greyText);
    versionLabel.setJustificationType (Justification::centredLeft);

    // Transparent click areas: the look-and-feel draws text buttons without fill or frame.
    const std::pair<TextButton*, const char*> clickAreas[] = { { &muteButton, "muteButton" },
                                                               { &meterOffButton, "meterOffButton" },
                                                               { &meterCapsuleButton, "meterCapsuleButton" },
                                                               { &meterMonitorButton, "meterMonitorButton" } };
    for (const auto& [button, id] : clickAreas)
    {
        button->setComponentID (id);
        button->addListener (this);
    }

    const std::pair<ImageComponent*, const char*> views[] = { { &capsuleView, "capsuleView" }, { &monitorView, "monitorView" }, { &muteView, "muteView" }, { &offView, "offView" }, { &micOverlay, "micOverlay" }, { &mixOverlay, "mixOverlay" }, { &headphoneOverlay, "headphoneOverlay" } };
    for (const auto& [view, id] : views)
        view->setComponentID (id);

    micOverlay.setImage (micOverlayImage);
    mixOverlay.setImage (mixOverlayImage);
    headphoneOverlay.setImage (headphoneOverlayImage);
    offView.setImage (offImages[0]);
    capsuleView.setImage (capsuleImages[0]);
    monitorView.setImage (monitorImages[0]);
    // muteView stays empty until the first state report is applied.

    setUpServiceSection();
    addChildren();

    startTimer (pollPeriodMs);
    setSize (designWidth, designHeight);
}

MainComponent::~MainComponent()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void MainComponent::setUpLargeDial (Slider& dial, const String& id)
{
    dial.setComponentID (id);
    dial.setSliderStyle (Slider::RotaryVerticalDrag);
    dial.setRange (0.0, layout::controlMaximum, 1.0);
    dial.setTextBoxStyle (Slider::NoTextBox, false, 70, 20);
    dial.setRotaryParameters (layout::rotaryStartAngle, layout::rotaryEndAngle, true);
    dial.setScrollWheelEnabled (false);
    // While the user holds a dial, polls leave the controls alone.
    dial.onDragStart = [this, &dial] {
        userDragging = true;
        valueAtDragStart = dial.getValue();
    };
    dial.onDragEnd = [this, &dial] { dragEnded (dial); };
    dial.addListener (this);
}

void MainComponent::dragEnded (Slider& dial)
{
    userDragging = false;

    // The mix and headphone dials report a drag once, on release, through a message that is
    // only queued now; a poll handled before it (queued already, or in flight right now) would
    // put the device's old value back on the dial, and that old value would then be sent. So
    // polls leave the controls alone until the dial's command has gone out.
    const bool reportsOnRelease = &dial == &mixDial || &dial == &headphoneDial;
    if (reportsOnRelease && dial.getValue() != valueAtDragStart)
    {
        releasePending = &dial;
        releasePendingPolls = 0;
    }
}

void MainComponent::setUpValueBox (Slider& box, const String& id)
{
    box.setComponentID (id);
    box.setSliderStyle (Slider::LinearBarVertical);
    box.setNumDecimalPlacesToDisplay (0);
    box.setRange (0.0, layout::controlMaximum, 1.0);
    // Only the number shows, over the rounded box of the background image.
    box.setColour (Slider::backgroundColourId, palette::transparent);
    box.setColour (Slider::trackColourId, palette::transparent);
    box.setColour (Slider::thumbColourId, palette::transparent);
    // Dragging moves the value from where it is, step by step, instead of jumping to the pointer.
    box.setSliderSnapsToMousePosition (false);
    box.addListener (this);
}

void MainComponent::addChildren()
{
    // Later children lie on top: each overlay under its dial, each click area over its image.
    addAndMakeVisible (versionLabel);
    addAndMakeVisible (capsuleView);
    addAndMakeVisible (reportDumpLabel);
    addAndMakeVisible (muteView);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (micOverlay);
    addAndMakeVisible (micGainDial);
    addAndMakeVisible (micGainBox);
    addAndMakeVisible (mixOverlay);
    addAndMakeVisible (mixDial);
    addAndMakeVisible (mixBox);
    addAndMakeVisible (headphoneOverlay);
    addAndMakeVisible (headphoneDial);
    addAndMakeVisible (headphoneBox);
    addServiceChildren();
    addAndMakeVisible (offView);
    addAndMakeVisible (meterOffButton);
    addAndMakeVisible (capsuleView); // already a child: keeps its early place
    addAndMakeVisible (meterCapsuleButton);
    addAndMakeVisible (monitorView);
    addAndMakeVisible (meterMonitorButton);
}

//==============================================================================
Point<int> MainComponent::getDesignOrigin() const
{
    // Integer divisions: the design stays centred in a larger or smaller window.
    return { getWidth() / 2 - designWidth / 2, getHeight() / 2 - designHeight / 2 };
}

void MainComponent::paint (Graphics& g)
{
    g.fillAll (palette::controlPanelBackground);

    if (backgroundImage.isValid())
    {
        const auto origin = getDesignOrigin();
        g.drawImage (backgroundImage, origin.x, origin.y, designWidth, designHeight,
                     0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    }
}

void MainComponent::resized()
{
    const auto origin = getDesignOrigin();

    place (micGainDial, layout::micGainDial, origin);
    place (micOverlay, layout::micOverlay, origin);
    place (micGainBox, layout::micGainBox, origin);
    place (mixDial, layout::mixDial, origin);
    place (mixOverlay, layout::mixOverlay, origin);
    place (mixBox, layout::mixBox, origin);
    place (headphoneDial, layout::headphoneDial, origin);
    place (headphoneOverlay, layout::headphoneOverlay, origin);
    place (headphoneBox, layout::headphoneBox, origin);
    place (muteView, layout::mute, origin);
    place (muteButton, layout::mute, origin);
    place (offView, layout::meterOff, origin);
    place (meterOffButton, layout::meterOff, origin);
    place (capsuleView, layout::meterCapsule, origin);
    place (meterCapsuleButton, layout::meterCapsule, origin);
    place (monitorView, layout::meterMonitor, origin);
    place (meterMonitorButton, layout::meterMonitor, origin);
    place (versionLabel, layout::versionLabel, origin);
    // The dump and the service section get no bounds.
}

//==============================================================================
void MainComponent::showVersion (const String& digits)
{
    versionText = digits;
    versionLabel.setText (hid::versionLabelText (versionText), dontSendNotification);
}

void MainComponent::showDeviceInUse (const hid::DeviceSnapshot& snapshot)
{
    // Which microphone the panel talks to, for a user with more than one.
    const auto& device = snapshot.device;
    String text;
    if (device.path.isEmpty())
        text = "No microphone found";
    else
        text << (snapshot.connected ? "In use: " : "Cannot open: ") << device.product
             << (device.serialNumber.isNotEmpty() ? ", serial " + device.serialNumber : String())
             << ", " << device.path;

    if (versionLabel.getTooltip() != text)
        versionLabel.setTooltip (text);
}

void MainComponent::sendCommand (juce::uint8 command, juce::uint8 parameter)
{
    // Queued for the device thread, which drops it while no microphone is open. The control shows
    // the user's choice until a state read after the command shows what the device made of it.
    const auto number = deviceWorker.post (command, parameter);
    if (const auto byte = hid::changedStateByte (command); byte.has_value())
        lastPostedFor[*byte] = number;
    else
        lastPostedUnknown = number;
}

//==============================================================================
void MainComponent::timerCallback()
{
    // The icons fade in with their dials' values.
    const auto maximum = (double) layout::controlMaximum;
    micOverlay.setAlpha ((float) (micGainDial.getValue() / maximum));
    mixOverlay.setAlpha ((float) (mixDial.getValue() / maximum));
    headphoneOverlay.setAlpha ((float) (headphoneDial.getValue() / maximum));

    updateFromDevice();
}

void MainComponent::updateFromDevice()
{
    const auto snapshot = deviceWorker.getSnapshot();
    connected = snapshot.connected;
    showDeviceInUse (snapshot);

    if (snapshot.versionDigits.isNotEmpty() && snapshot.versionDigits != versionText)
    {
        showVersion (snapshot.versionDigits);
        repaint();
    }

    if (snapshot.stateCount != shownStateCount)
    {
        shownStateCount = snapshot.stateCount;
        deviceState = snapshot.state;
        showStateDump();

        // A release message that never comes (the slider went away) holds the controls for a
        // second at most.
        if (releasePending != nullptr && ++releasePendingPolls > maximumReleasePendingPolls)
            releasePending = nullptr;

        if (snapshot.stateIsPoll && ! userDragging && releasePending == nullptr)
            applyState (snapshot.commandsDone);
    }

    if (snapshot.readCount != shownReadCount)
    {
        shownReadCount = snapshot.readCount;
        showReadReport (snapshot.readReport);
    }
}

void MainComponent::applyState (std::uint64_t commandsDone)
{
    // A byte read before the user's last command for it went out would put the old value back:
    // that control keeps showing the user's choice; the others follow the device.
    const auto shows = [this, commandsDone] (std::size_t byte) {
        return commandsDone >= lastPostedUnknown && commandsDone >= lastPostedFor[byte];
    };

    // Without notifications: a value the device reports is never sent back to it.
    const auto setPair = [this, &shows] (Slider& dial, Slider& box, std::size_t byte) {
        if (! shows (byte))
            return;
        showDeviceValue (dial, deviceState[byte]);
        showDeviceValue (box, deviceState[byte]);
    };

    setPair (micGainDial, micGainBox, hid::stateByte::micGain);
    setPair (mixDial, mixBox, hid::stateByte::mix);
    setPair (headphoneDial, headphoneBox, hid::stateByte::headphoneLevel);
    if (shows (hid::stateByte::mute))
    {
        // Byte 4 is 0 or 1; any other value shows as muted.
        muted = deviceState[hid::stateByte::mute] != 0;
        showMute();
    }
    if (shows (hid::stateByte::meterSource))
        showMeterSource (deviceState[hid::stateByte::meterSource]);
    // Offsets are shown only: writing one back, above all one limited to the dial's range, would
    // change the microphone's calibration.
    for (std::size_t i = 0; i < (std::size_t) capsuleCount; ++i)
        if (shows (hid::stateByte::firstCapsuleOffset + i))
            showDeviceValue (capsuleOffsetDials[i], deviceState[hid::stateByte::firstCapsuleOffset + i]);
    if (shows (hid::stateByte::mode))
        applyCalibrationMode();
}

void MainComponent::showMute()
{
    if (muted.has_value())
        muteView.setImage (muteImages[*muted ? 1 : 0]);
}

void MainComponent::showDeviceValue (Slider& control, int value)
{
    // The control limits the value to its range; one beyond it is marked in red (a dial's value
    // arc, a box's number), with the device's number in the tooltip, until the device reports a
    // value in range again.
    control.setValue (value, dontSendNotification);

    auto& properties = control.getProperties();
    const bool outOfRange = value > layout::controlMaximum;
    const bool wasMarked = properties[outOfRangeProperty];
    if (! outOfRange && ! wasMarked)
        return;

    static const Identifier fillBeforeMark ("fillBeforeMark");
    if (outOfRange)
    {
        if (! wasMarked)
            properties.set (fillBeforeMark, (int64) control.findColour (Slider::rotarySliderFillColourId).getARGB());
        control.setColour (Slider::rotarySliderFillColourId, palette::clipRed);
        control.setColour (Slider::textBoxTextColourId, palette::clipRed);
        control.setTooltip ("The microphone reports " + String (value) + ", beyond 0 to "
                            + String (layout::controlMaximum) + ": shown as " + String (layout::controlMaximum));
    }
    else
    {
        control.setColour (Slider::rotarySliderFillColourId, Colour ((uint32) (int64) properties[fillBeforeMark]));
        control.removeColour (Slider::textBoxTextColourId);
        control.setTooltip ({});
    }
    properties.set (outOfRangeProperty, outOfRange);
}

void MainComponent::showMeterSource (juce::uint8 source)
{
    // Any value besides off, capsule and monitor selects no pill.
    offView.setImage (offImages[source == hid::kMeterOff ? 1 : 0]);
    capsuleView.setImage (capsuleImages[source == hid::kMeterCapsule ? 1 : 0]);
    monitorView.setImage (monitorImages[source == hid::kMeterMonitor ? 1 : 0]);
}

//==============================================================================
void MainComponent::sliderValueChanged (Slider* slider)
{
    for (int i = 0; i < capsuleCount; ++i)
    {
        if (slider == &capsuleOffsetDials[(std::size_t) i])
        {
            capsuleOffsetChanged (i + 1, toByte (slider->getValue()));
            return;
        }
    }

    struct Pair
    {
        Slider& dial;
        Slider& box;
        hid::ControlCommand command;
    };
    const Pair pairs[] = { { micGainDial, micGainBox, hid::ControlCommand::micGain },
                           { mixDial, mixBox, hid::ControlCommand::mix },
                           { headphoneDial, headphoneBox, hid::ControlCommand::headphoneLevel } };

    for (const auto& pair : pairs)
    {
        if (slider != &pair.dial && slider != &pair.box)
            continue;

        // One command per change; the twin control follows without sending a second one.
        const auto value = toByte (slider->getValue());
        pair.dial.setValue (value, dontSendNotification);
        pair.box.setValue (value, dontSendNotification);
        sendCommand (static_cast<juce::uint8> (pair.command), value);
        if (releasePending == &pair.dial)
            releasePending = nullptr; // the device has the user's value now: polls may show it
        return;
    }
}

void MainComponent::buttonClicked (Button* button)
{
    // With a microphone open the images show the user's choice at once, and a state read after the
    // command went out shows the device's answer; without one the command is dropped and nothing
    // changes. Mute toggles on the device, so it shows a choice only once its state is known.
    const auto selectMeter = [this] (juce::uint8 source) {
        if (connected)
            showMeterSource (source);
        sendCommand (static_cast<juce::uint8> (hid::ControlCommand::meterSource), source);
    };

    if (button == &muteButton)
    {
        if (connected && muted.has_value())
        {
            muted = ! *muted;
            showMute();
        }
        sendCommand (static_cast<juce::uint8> (hid::ControlCommand::mute), hid::kMuteParameter);
    }
    else if (button == &meterOffButton)
        selectMeter (hid::kMeterOff);
    else if (button == &meterCapsuleButton)
        selectMeter (hid::kMeterCapsule);
    else if (button == &meterMonitorButton)
        selectMeter (hid::kMeterMonitor);
    else
        serviceButtonClicked (button);
}
