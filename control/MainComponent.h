// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BC_LookAndFeel.h"
#include "PanelLayout.h"
#include "hid/DeviceWorker.h"
#include "hid/HidConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

// The control application's whole user interface: a fixed 576 x 360 design painted from embedded
// images, with the mic-gain, mix and headphone dials and their value boxes, mute, the meter-source
// selector and the version label, plus a service section (capsule offsets, calibration mode, raw
// commands, a dump of the state report) that is laid out with no size.
//
// The microphone is reached only through its device thread (hid::DeviceWorker), which keeps the
// link open and reads the state report every 50 ms after a start-up delay. The panel's 50 ms timer
// shows the latest state the thread published; every change the user makes posts one command and
// shows at once. A state report read before the user's last command for a control went out leaves
// that control showing the user's choice and sets the others. Values from the device set the
// controls without notification, so nothing goes back to it that the user did not set; a value
// beyond a control's range shows at the end of the range, marked.
//
// Every child has a component ID equal to its member name, so that tests can find it.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::Timer
{
public:
    static constexpr int pollPeriodMs = hid::DeviceWorker::pollPeriodMs;
    static constexpr int startupDelayTicks = hid::DeviceWorker::startupDelayPolls;
    static constexpr int capsuleCount = 8;

    // Component property set on a control while it shows a device value beyond its range.
    static constexpr const char* outOfRangeProperty = "outOfRange";

    // Builds the panel and starts its device thread (or, for tests, a device side they step) and
    // its timer. No HID call happens here.
    explicit MainComponent (hid::DeviceWorker::Threading = hid::DeviceWorker::Threading::ownThread);

    // Detaches the look-and-feel; the device thread closes the link and ends when its member goes.
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    // One 50 ms tick: fades the icons and shows what the device thread published.
    void timerCallback() override;

    // Takes the device thread's latest snapshot: connection, version, dumps and the state report.
    void updateFromDevice();

    hid::DeviceWorker& getDeviceWorker() noexcept { return deviceWorker; }

    // The panel's view of the link: the device is enumerated and was opened.
    bool isDeviceConnected() const noexcept { return connected; }
    bool isCalibrationMode() const noexcept { return calibrationMode; }
    bool isUserDragging() const noexcept { return userDragging; }
    // A large dial was released and its command has not been sent yet: polls leave the controls alone.
    bool isReleasePending() const noexcept { return releasePending != nullptr; }

private:
    // Top-left corner of the 576 x 360 design, centred in the panel.
    juce::Point<int> getDesignOrigin() const;

    // The link
    void showVersion (const juce::String& digits);
    void showDeviceInUse (const hid::DeviceSnapshot&);
    void sendCommand (juce::uint8 command, juce::uint8 parameter);

    // The controls
    void setUpLargeDial (juce::Slider&, const juce::String& id);
    void dragEnded (juce::Slider& dial);
    void setUpValueBox (juce::Slider&, const juce::String& id);
    void addChildren();
    void applyState (std::uint64_t commandsDone);
    void showMute();
    void showDeviceValue (juce::Slider&, int value);
    void showMeterSource (juce::uint8 source);

    // The service section (ServiceSection.cpp)
    void setUpServiceSection();
    void addServiceChildren();
    void capsuleOffsetChanged (int capsule, juce::uint8 value);
    void serviceButtonClicked (juce::Button*);
    void sendRawCommand();
    void readIntoDump();
    void showReadReport (const hid::Report&);
    void showStateDump();
    void dumpReport (const hid::Report&, std::size_t first, std::size_t count);
    void applyCalibrationMode();
    void showCalibrationMode();

    BC_LookAndFeel lookAndFeel;

    bool connected = false;
    bool calibrationMode = false;

    juce::Slider micGainDial, mixDial, headphoneDial;
    juce::Slider micGainBox, mixBox, headphoneBox;
    std::array<juce::Slider, capsuleCount> capsuleOffsetDials;

    juce::TextButton muteButton;
    juce::TextButton calButton, storeOffsetsButton, readButton;
    juce::TextButton meterOffButton, meterCapsuleButton, meterMonitorButton;

    juce::TextEditor commandEditor, parameterEditor;
    juce::TextButton sendButton;
    juce::Label commandLabel, parameterLabel;
    std::array<juce::Label, capsuleCount> capsuleLabels;

    juce::String reportDumpText;
    juce::Label reportDumpLabel;

    juce::Image backgroundImage;
    std::array<juce::Image, 2> capsuleImages, monitorImages, offImages, muteImages; // 0 = not selected, 1 = selected (muted)
    juce::Image headphoneOverlayImage, micOverlayImage, mixOverlayImage;

    juce::ImageComponent capsuleView, monitorView, muteView, offView;
    juce::ImageComponent headphoneOverlay, micOverlay, mixOverlay;

    juce::String versionText;
    juce::Label versionLabel;

    int designWidth = tessaphone::panel::designWidth;
    int designHeight = tessaphone::panel::designHeight;

    hid::Report deviceState {};
    std::uint64_t shownStateCount = 0, shownReadCount = 0;
    // The number of the last command posted for each state byte (by changedStateByte), and of the
    // last raw command of an unknown code: a state read before it went out does not show that byte
    // (for an unknown code, any byte).
    std::array<std::uint64_t, hid::stateByte::micGain + 1> lastPostedFor {};
    std::uint64_t lastPostedUnknown = 0;
    std::optional<bool> muted; // what the mute image shows; nothing before the first state applied

    bool userDragging = false;
    double valueAtDragStart = 0.0;
    juce::Slider* releasePending = nullptr;
    int releasePendingPolls = 0;
    static constexpr int maximumReleasePendingPolls = 20;

    // Last member: the device thread stops before anything else goes.
    hid::DeviceWorker deviceWorker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
