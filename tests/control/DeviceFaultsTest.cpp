// SPDX-License-Identifier: GPL-3.0-or-later
// The panel against a misbehaving microphone: reports it must not apply or echo, a replug between
// two polls, a second microphone, interfaces listed in another order, and transfers that stall.
#include "PanelFixture.h"

#include <chrono>
#include <thread>

using juce::String;

namespace
{
using DeviceFaultsTest = PanelFixture;
using Command = PanelFixture::Command;
namespace images = TessaphoneControlImages;

//==============================================================================
TEST_F (DeviceFaultsTest, NothingIsWrittenThatTheUserDidNotSet)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::size_t, int>> bytes; // on the device
        hidemu::Emulator::Faults faults;
        int micGain, mix, offset1, offset8; // shown
        std::vector<const char*> marked;    // controls marked out of range
    };

    hidemu::Emulator::Faults outOfRange, wrongReportId;
    outOfRange.outOfRange = true;
    wrongReportId.wrongReportId = true;

    const std::vector<Case> cases {
        { "offsets that differ from the dials", { { 9, 11 }, { 16, 18 } }, {}, 10, 16, 11, 18, {} },
        { "bytes beyond 31 on the device",
          { { 9, 51 }, { 18, 200 }, { 2, 32 } },
          {},
          31,
          31,
          31,
          16,
          { "capsuleOffsetDial1", "micGainDial", "micGainBox", "mixDial", "mixBox" } },
        { "bytes beyond 31 in every report",
          {},
          outOfRange,
          31,
          31,
          31,
          31,
          { "capsuleOffsetDial1", "capsuleOffsetDial8", "micGainDial", "mixBox", "headphoneDial" } },
        { "reports with another report ID", {}, wrongReportId, 0, 0, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        emulator().reset();
        for (const auto& [byte, value] : c.bytes)
            emulator().setStateByte (byte, (juce::uint8) value);
        emulator().setFaults (c.faults);
        const auto deviceState = emulator().getState();

        makePanel();
        passStartupDelay();
        tick (3);

        EXPECT_EQ (slider ("micGainDial").getValue(), c.micGain);
        EXPECT_EQ (slider ("mixBox").getValue(), c.mix);
        EXPECT_EQ (slider ("capsuleOffsetDial1").getValue(), c.offset1);
        EXPECT_EQ (slider ("capsuleOffsetDial8").getValue(), c.offset8);
        for (const auto* id : c.marked)
        {
            EXPECT_TRUE ((bool) slider (id).getProperties()[MainComponent::outOfRangeProperty]) << id;
            EXPECT_TRUE (slider (id).getTooltip().contains ("beyond 0 to 31")) << id;
        }
        if (c.marked.empty())
        {
            EXPECT_FALSE ((bool) slider ("capsuleOffsetDial1").getProperties()[MainComponent::outOfRangeProperty]);
        }

        // Not one report went to the microphone, and its settings and calibration are as they were.
        EXPECT_TRUE (receivedCommands().empty());
        EXPECT_EQ (emulator().getState(), deviceState);

        // The user's own change still goes out, once.
        slider ("headphoneBox").setValue (3.0, juce::sendNotificationSync);
        runPendingMessages();
        EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x02, 3 } }));
        panel.reset();
    }
}

TEST_F (DeviceFaultsTest, AValueBackInRangeLosesItsMark)
{
    const auto fill = juce::Slider::rotarySliderFillColourId;
    const auto red = 0xFFC82B54u, green = 0xFF00AB71u;
    emulator().setStateByte (18, 40);
    makePolledPanel();
    EXPECT_TRUE ((bool) slider ("micGainBox").getProperties()[MainComponent::outOfRangeProperty]);
    EXPECT_EQ (slider ("micGainDial").findColour (fill).getARGB(), red);
    EXPECT_EQ (slider ("micGainBox").findColour (juce::Slider::textBoxTextColourId).getARGB(), red);

    emulator().setStateByte (18, 12);
    tick();
    EXPECT_EQ (slider ("micGainBox").getValue(), 12.0);
    EXPECT_FALSE ((bool) slider ("micGainBox").getProperties()[MainComponent::outOfRangeProperty]);
    EXPECT_TRUE (slider ("micGainBox").getTooltip().isEmpty());
    EXPECT_EQ (slider ("micGainDial").findColour (fill).getARGB(), green);
    EXPECT_NE (slider ("micGainBox").findColour (juce::Slider::textBoxTextColourId).getARGB(), red);
}

//==============================================================================
TEST_F (DeviceFaultsTest, TheLinkRecoversWithinTwoPollsAndStaysWithItsMicrophone)
{
    // What happens on the bus after the panel has opened microphone 1 (index 0) and polled it.
    // Microphone 2 is listed before microphone 1 whenever it is plugged in.
    struct Case
    {
        const char* name;
        std::function<void (hidemu::Emulator&)> happen;
        int microphoneInUse;
    };
    const std::vector<Case> cases {
        { "a replug between two polls", [] (hidemu::Emulator& e) { e.replug (0); }, 0 },
        { "a second microphone plugged in", [] (hidemu::Emulator& e) { e.plug (1); }, 0 },
        { "the one in use unplugged while another stays",
          [] (hidemu::Emulator& e) {
              e.plug (1);
              e.unplug (0);
          },
          1 },
        { "the other one replugged meanwhile",
          [] (hidemu::Emulator& e) {
              e.plug (1);
              e.replug (1);
          },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        emulator().reset();
        makePolledPanel();

        c.happen (emulator());
        emulator().setStateByte (18, 25, c.microphoneInUse); // a mic gain set on the device
        tick (2);

        EXPECT_TRUE (panel->isDeviceConnected());
        EXPECT_EQ (slider ("micGainDial").getValue(), 25.0);
        const auto serial = String (hidemu::Emulator::serialNumber (c.microphoneInUse).c_str());
        EXPECT_TRUE (child<juce::Label> ("versionLabel").getTooltip().contains (serial))
            << child<juce::Label> ("versionLabel").getTooltip();

        // A click reaches that microphone.
        const auto mutedBefore = emulator().getState (c.microphoneInUse)[4];
        click ("muteButton");
        const auto reports = emulator().getReceivedReports();
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].microphone, c.microphoneInUse);
        EXPECT_NE (emulator().getState (c.microphoneInUse)[4], mutedBefore);
        panel.reset();
    }
}

TEST_F (DeviceFaultsTest, TheControlInterfaceIsFoundWhereverItIsListed)
{
    hidemu::Emulator::Faults reversed;
    reversed.reversedInterfaces = true;
    emulator().setInterfaceCount (3);
    emulator().setFaults (reversed);
    emulator().setStateByte (18, 7);

    makePolledPanel();
    EXPECT_EQ (emulator().getOpenedPaths(), std::vector<std::string> { hidemu::Emulator::interfacePath (0) });
    EXPECT_EQ (slider ("micGainDial").getValue(), 7.0);

    click ("muteButton");
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x03, 0x05 } }));
    EXPECT_EQ (emulator().getState()[4], 1);
}

//==============================================================================
TEST_F (DeviceFaultsTest, StalledTransfersHoldUpNeitherClicksNorClosing)
{
    // Every transfer takes 3 s: the first look alone holds the device thread that long.
    hidemu::Emulator::Faults slow;
    slow.transferDelayMs = 3000;
    emulator().setFaults (slow);

    auto& p = makeThreadedPanel();
    click ("muteButton"); // the device thread is busy: the click is queued, not waited for
    ASSERT_TRUE (waitUntil ([] { return ! emulator().getReceivedReports().empty(); }));
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x03, 0x05 } }));
    EXPECT_TRUE (waitUntil ([&p] { return p.isDeviceConnected(); }));

    // A transfer that does not come back for ten minutes does not hold up the panel's end.
    hidemu::Emulator::Faults stalled;
    stalled.transferDelayMs = 600000;
    emulator().setFaults (stalled);
    ASSERT_TRUE (waitUntil ([] { return emulator().getDelayedTransferCount() > 0; }));

    const auto start = std::chrono::steady_clock::now();
    panel.reset();
    const std::chrono::duration<double> closing = std::chrono::steady_clock::now() - start;
    EXPECT_LT (closing.count(), 60.0) << "closing waited for the transfer";

    // Once the transfer returns, the thread left behind closes the device and ends.
    emulator().setFaults ({});
    EXPECT_TRUE (waitUntil ([] { return emulator().getOpenHandleCount() == 0 && emulator().getExitCount() == 1; }));
}

//==============================================================================
// A drag on a slow device: the steps the device has not been sent yet give way to the last one,
// so the queue stays short, the click after it arrives soon, and the device ends on the value
// the user left.
TEST_F (DeviceFaultsTest, ValuesQueuedForASlowDeviceGiveWayToTheLatest)
{
    hidemu::Emulator::Faults slow;
    slow.transferDelayMs = 200;
    emulator().setFaults (slow);
    auto& p = makeThreadedPanel();
    ASSERT_TRUE (waitUntil ([&p] { return p.isDeviceConnected(); }));
    emulator().clearReceivedReports();

    for (int v = 0; v <= 31; ++v)
        slider ("micGainBox").setValue (v, juce::sendNotificationSync);
    for (int v = 31; v >= 3; --v)
        slider ("micGainBox").setValue (v, juce::sendNotificationSync);
    click ("muteButton");

    ASSERT_TRUE (waitUntil ([this] { return ! receivedCommands().empty() && receivedCommands().back().code == 0x03; }));
    const auto commands = receivedCommands();
    EXPECT_LE (commands.size(), 4u) << "every step of the drag was sent";
    EXPECT_EQ (commands[commands.size() - 2], (Command { 0x11, 3 }));
}

// A command made while one microphone was in use is not sent to another that takes its place.
TEST_F (DeviceFaultsTest, ACommandForOneMicrophoneNeverReachesAnother)
{
    makePolledPanel();
    emulator().plug (1);
    tick(); // stays with the first
    emulator().clearReceivedReports();

    panel->getDeviceWorker().post (0x03, 0x05); // mute, as the button sends it
    emulator().unplug (0);                      // pulled before the device thread sends it
    panel->getDeviceWorker().serviceQueue();
    tick();
    tick();

    EXPECT_TRUE (emulator().getReceivedReports().empty());
    EXPECT_EQ (emulator().getState (1)[4], 0);
    EXPECT_TRUE (panel->isDeviceConnected()); // moved on to the other one
}

// A state read before the user's change went out does not put the old value back on screen.
TEST_F (DeviceFaultsTest, AStateReadBeforeAChangeDoesNotUndoItOnScreen)
{
    makePolledPanel();
    ASSERT_EQ (slider ("micGainBox").getValue(), 10.0);
    panel->getDeviceWorker().poll(); // reads gain 10; the panel has not looked yet
    slider ("micGainBox").setValue (20.0, juce::sendNotificationSync);
    panel->getDeviceWorker().serviceQueue();
    ASSERT_EQ (emulator().getState()[18], 20);

    panel->updateFromDevice();
    EXPECT_EQ (slider ("micGainBox").getValue(), 20.0);
    tick();
    EXPECT_EQ (slider ("micGainBox").getValue(), 20.0);
}

// A report read before a click went out still shows every other control; the clicked one keeps
// the user's choice until a later report.
TEST_F (DeviceFaultsTest, AReportReadBeforeAClickShowsTheOtherControls)
{
    makePolledPanel();
    const auto mutedImage = resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize);
    emulator().setStateByte (18, 25); // turned on the device
    panel->getDeviceWorker().poll();  // reads gain 25, unmuted; the panel has not looked yet
    click ("muteButton");             // goes out and the panel takes that report

    EXPECT_EQ (slider ("micGainDial").getValue(), 25.0);
    EXPECT_TRUE (samePixels (imageOf ("muteView"), mutedImage));
    tick();
    EXPECT_EQ (emulator().getState()[4], 1);
    EXPECT_TRUE (samePixels (imageOf ("muteView"), mutedImage));
}

// A second of mute clicks every 10 ms on a device that takes 100 ms per transfer: the clicks
// waiting collapse, so the device ends as the clicks imply without a backlog after them, and the
// panel shows the device's other values meanwhile.
TEST_F (DeviceFaultsTest, QuickClicksOnASlowDeviceSendItsLastStateAndThePanelStaysLive)
{
    hidemu::Emulator::Faults slow;
    slow.transferDelayMs = 100;
    emulator().setFaults (slow);
    const juce::Image muteImages[] = { resource (images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize),
                                       resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize) };

    auto& p = makeThreadedPanel();
    ASSERT_TRUE (waitUntil ([this] { return imageOf ("muteView").isValid(); })); // a poll was applied
    emulator().clearReceivedReports();
    emulator().setStateByte (18, 25);

    int clicks = 0;
    bool gainShown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    while (std::chrono::steady_clock::now() < end || clicks % 2 == 0) // an odd count: muted
    {
        click ("muteButton");
        ++clicks;
        p.updateFromDevice();
        gainShown = gainShown || slider ("micGainDial").getValue() == 25.0;
        ASSERT_TRUE (samePixels (imageOf ("muteView"), muteImages[clicks % 2])) << "click " << clicks;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (gainShown) << "the panel showed no report while clicks waited";
    const auto sentWhileClicking = receivedCommands().size();

    ASSERT_TRUE (waitUntil ([] { return emulator().getState()[4] == 1; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_EQ (emulator().getState()[4], 1);
    const auto sent = receivedCommands();
    EXPECT_LE (sent.size(), sentWhileClicking + 2) << "a backlog went out after the clicks";
    EXPECT_LT (sent.size(), (std::size_t) clicks);
    for (const auto& c : sent)
        EXPECT_EQ (c, (Command { 0x03, 0x05 }));
    EXPECT_TRUE (waitUntil ([&] { return samePixels (imageOf ("muteView"), muteImages[1]); }));
}

// Closing right after quick changes: the device gets the last state of each control.
TEST_F (DeviceFaultsTest, ClosingSendsTheLastStateOfEachControl)
{
    hidemu::Emulator::Faults slow;
    slow.transferDelayMs = 100;
    emulator().setFaults (slow);
    auto& p = makeThreadedPanel();
    ASSERT_TRUE (waitUntil ([&p] { return p.isDeviceConnected(); }));
    emulator().clearReceivedReports();

    for (int i = 0; i < 7; ++i)
        click ("muteButton");
    for (int v = 1; v <= 9; ++v)
        slider ("micGainBox").setValue (v, juce::sendNotificationSync);
    panel.reset();

    EXPECT_EQ (emulator().getState()[4], 1);
    EXPECT_EQ (emulator().getState()[18], 9);
    EXPECT_LE (receivedCommands().size(), 4u);
}
} // namespace
