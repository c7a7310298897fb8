// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel against the emulated microphone: start-up, polling and applying the state
// report, one command per user action, unplugging and plugging in, and the layout.
#include "PanelFixture.h"

using juce::String;

namespace
{
using PanelTest = PanelFixture;
using Command = PanelFixture::Command;
namespace images = TessaphoneControlImages;

// Both arrays hold component IDs in the order mic gain, mix, headphone. The same IDs appear in the
// child order and layout tests below, so a renamed ID must change in all of them.
const char* const mainDials[] = { "micGainDial", "mixDial", "headphoneDial" };
const char* const valueBoxes[] = { "micGainBox", "mixBox", "headphoneBox" };

//==============================================================================
TEST_F (PanelTest, TheFirstLookOpensTheLinkReadsTheStateOnceAndLeavesTheControlsAtZero)
{
    // The release number is shown by its hexadecimal digits: 0x0123 splits into 01 and 23 and
    // gives "v1.23", not the decimal value 291.
    emulator().setReleaseNumber (0x0123);
    auto& p = makePanel();

    EXPECT_TRUE (p.isDeviceConnected());
    // The panel keeps one handle open from construction on instead of opening the device for each
    // read.
    EXPECT_EQ (emulator().getOpenHandleCount(), 1);
    EXPECT_EQ (labelText ("versionLabel"), "v1.23");
    EXPECT_EQ (p.getWidth(), 576);
    EXPECT_EQ (p.getHeight(), 360);

    // The report read at construction goes only into the dump (bytes 1 to 18).
    EXPECT_EQ (labelText ("reportDumpLabel"), "00 10 14 00 00 00 00 00 10 10 10 10 10 10 10 10 01 0a ");
    // The dump above already holds mix 0x10 and headphone 0x14, so zeros here show that the first
    // report was read but not applied to the controls.
    for (const auto* id : mainDials)
        EXPECT_EQ (slider (id).getValue(), 0.0) << id;
    for (const auto* id : valueBoxes)
        EXPECT_EQ (slider (id).getValue(), 0.0) << id;
    // The mute view has no image at all before the first report is applied, while the three meter
    // pills start with their unlit images.
    EXPECT_FALSE (imageOf ("muteView").isValid());
    EXPECT_TRUE (samePixels (imageOf ("offView"), resource (images::TPCTRL_off_0_png, images::TPCTRL_off_0_pngSize)));
    EXPECT_TRUE (samePixels (imageOf ("capsuleView"), resource (images::TPCTRL_caps_0_png, images::TPCTRL_caps_0_pngSize)));
    EXPECT_TRUE (samePixels (imageOf ("monitorView"), resource (images::TPCTRL_mon_0_png, images::TPCTRL_mon_0_pngSize)));
    EXPECT_TRUE (samePixels (imageOf ("micOverlay"), resource (images::TPCTRL_OL_mic_png, images::TPCTRL_OL_mic_pngSize)));

    EXPECT_TRUE (receivedCommands().empty());
    // The single transfer is the state read made at construction. A second one would mean an early
    // poll or a command sent while the controls were set up.
    EXPECT_EQ (emulator().getTransferCount(), 1);
}

TEST_F (PanelTest, TheFirstSixteenTicksDoNotPollAndTheSeventeenthAppliesTheReport)
{
    makePanel();
    // The baseline is taken after construction because that already costs one read. The delay must
    // add nothing to it.
    const auto readsAtConstruction = emulator().getTransferCount();

    passStartupDelay();
    EXPECT_EQ (emulator().getTransferCount(), readsAtConstruction);
    EXPECT_EQ (slider ("micGainDial").getValue(), 0.0);

    // This is the seventeenth tick, the first that polls. Mic gain comes from byte 18, mix from
    // byte 2 and headphone from byte 3.
    tick();
    EXPECT_EQ (slider ("micGainDial").getValue(), 10.0);
    EXPECT_EQ (slider ("mixDial").getValue(), 16.0);
    EXPECT_EQ (slider ("headphoneDial").getValue(), 20.0);

    // From now on every tick reads once.
    const auto before = emulator().getTransferCount() - (int) emulator().getReceivedReports().size();
    // The transfer count takes in commands as well as reads, so the received reports are
    // subtracted to leave the reads alone. Three ticks must add exactly three.
    tick (3);
    EXPECT_EQ (emulator().getTransferCount() - (int) emulator().getReceivedReports().size(), before + 3);
}

// One row of the poll test: the bytes changed on the device before the panel exists, and what the
// controls must then show. Bytes that a row leaves out keep the emulator's defaults, so the
// expected defaults 10, 16 and 20 come from bytes 18, 2 and 3.
struct StateCase
{
    const char* name;
    // Indexes count from the start of the report with the report ID at 0. Used here are 2 mix, 3
    // headphone, 4 mute, 5 mode, 17 meter source and 18 mic gain.
    std::vector<std::pair<std::size_t, int>> bytes; // state bytes the device reports
    int micGain, mix, headphone;
    bool muted;
    // With -1 none of the three comparisons in the loop holds, so each pill is expected to show
    // its unlit image.
    int selectedPill; // 0 off, 1 capsule, 2 monitor, -1 none
    bool calibration;
};

TEST_F (PanelTest, ThePollAppliesEveryStateByteToItsControl)
{
    // The row for bytes above 31 puts 200 into mix, 32 into headphone and 255 into mic gain. All
    // three must show 31, and 32 is the smallest value that needs the limit.
    const std::vector<StateCase> cases {
        { "factory state", {}, 10, 16, 20, false, 1, false },
        { "other values", { { 2, 3 }, { 3, 31 }, { 4, 1 }, { 5, 4 }, { 17, 2 }, { 18, 0 } }, 0, 3, 31, true, 2, true },
        { "meter off", { { 17, 0 }, { 2, 0 } }, 10, 0, 20, false, 0, false },
        { "unknown meter source selects no pill", { { 17, 7 } }, 10, 16, 20, false, -1, false },
        { "bytes above 31 show as 31", { { 2, 200 }, { 3, 32 }, { 18, 255 } }, 31, 31, 31, false, 1, false },
        { "a mute byte other than 0 or 1 shows muted", { { 4, 9 } }, 10, 16, 20, true, 1, false },
        { "mode other than 4 is normal mode", { { 5, 5 } }, 10, 16, 20, false, 1, false },
    };

    const auto muteImage = [] (bool muted) {
        return muted ? resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize)
                     : resource (images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The reset comes first so that bytes set by the previous row do not leak into this one.
        // The row's own bytes go in before the panel is built.
        emulator().reset();
        for (const auto& [byte, value] : c.bytes)
            emulator().setStateByte (byte, (juce::uint8) value);

        auto& p = makePanel();
        // The delay uses up the ticks that do not poll, so the single tick after it is the one
        // that applies the report.
        passStartupDelay();
        tick();

        // Dial and box are separate sliders for one value. Checking them in pairs catches a poll
        // that updates one and leaves the other behind.
        EXPECT_EQ (slider ("micGainDial").getValue(), c.micGain);
        EXPECT_EQ (slider ("micGainBox").getValue(), c.micGain);
        EXPECT_EQ (slider ("mixDial").getValue(), c.mix);
        EXPECT_EQ (slider ("mixBox").getValue(), c.mix);
        EXPECT_EQ (slider ("headphoneDial").getValue(), c.headphone);
        EXPECT_EQ (slider ("headphoneBox").getValue(), c.headphone);
        EXPECT_TRUE (samePixels (imageOf ("muteView"), muteImage (c.muted)));

        // A pill is compared with its lit image if its number is the selected one and with its
        // unlit image otherwise. This fails for a second lit pill as well as for a missing one.
        EXPECT_TRUE (samePixels (imageOf ("offView"), c.selectedPill == 0 ? resource (images::TPCTRL_off_1_png, images::TPCTRL_off_1_pngSize) : resource (images::TPCTRL_off_0_png, images::TPCTRL_off_0_pngSize)));
        EXPECT_TRUE (samePixels (imageOf ("capsuleView"), c.selectedPill == 1 ? resource (images::TPCTRL_caps_1_png, images::TPCTRL_caps_1_pngSize) : resource (images::TPCTRL_caps_0_png, images::TPCTRL_caps_0_pngSize)));
        EXPECT_TRUE (samePixels (imageOf ("monitorView"), c.selectedPill == 2 ? resource (images::TPCTRL_mon_1_png, images::TPCTRL_mon_1_pngSize) : resource (images::TPCTRL_mon_0_png, images::TPCTRL_mon_0_pngSize)));
        EXPECT_EQ (p.isCalibrationMode(), c.calibration);

        // Applying the report sends nothing back, though every capsule offset moved from 0 to 16.
        EXPECT_TRUE (receivedCommands().empty());

        // The panel goes before the next row resets the emulator, so no handle is carried over.
        // The count of 0 also shows that destroying the panel closes its link.
        panel.reset();
        EXPECT_EQ (emulator().getOpenHandleCount(), 0);
    }
}

TEST_F (PanelTest, ThePollFollowsChangesOnTheDeviceAndFadesTheIconsWithTheDials)
{
    // This panel has already applied one report, so the values checked below can only come from
    // the bytes changed next.
    makePolledPanel();
    emulator().setStateByte (18, 31);
    emulator().setStateByte (2, 0);
    emulator().setStateByte (3, 8);

    tick(); // applies
    EXPECT_EQ (slider ("micGainDial").getValue(), 31.0);
    EXPECT_EQ (slider ("mixDial").getValue(), 0.0);
    EXPECT_EQ (slider ("headphoneDial").getValue(), 8.0);

    // The fade lags one tick behind the dials: a tick sets the overlays from the dial values it
    // finds and the new report moves the dials after that. A single tick would still show the old
    // opacity.
    tick(); // fades with the values applied
    EXPECT_FLOAT_EQ (child<juce::ImageComponent> ("micOverlay").getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (child<juce::ImageComponent> ("mixOverlay").getAlpha(), 0.0f);
    // Opacity is the value divided by 31, here 8 / 31 or about 0.258. JUCE keeps a component's
    // alpha in 8 bits, in steps of about 0.004, which is why this check needs a tolerance while 0
    // and 1 match exactly.
    EXPECT_NEAR (child<juce::ImageComponent> ("headphoneOverlay").getAlpha(), 8.0f / 31.0f, 0.005f);
    EXPECT_TRUE (receivedCommands().empty());
}

//==============================================================================
TEST_F (PanelTest, WhileALargeDialIsHeldThePollReadsAndDumpsButMovesNoControl)
{
    // Holding any one of the three dials must freeze all the controls, not just the one under the
    // mouse, so the whole check runs once for each dial.
    for (const auto* id : mainDials)
    {
        SCOPED_TRACE (id);
        emulator().reset();
        auto& p = makePolledPanel();

        const auto gesture = press (slider (id));
        EXPECT_TRUE (p.isUserDragging());

        // Each byte gets a value of its own, so a control that moves or a dump that mixes up bytes
        // can be told apart: 25, 26 and 27 appear as 19, 1a and 1b in the dump.
        emulator().setStateByte (18, 25);
        emulator().setStateByte (2, 26);
        emulator().setStateByte (3, 27);
        emulator().setStateByte (4, 1);
        tick();

        EXPECT_EQ (slider ("micGainDial").getValue(), 10.0);
        EXPECT_EQ (slider ("mixDial").getValue(), 16.0);
        EXPECT_EQ (slider ("headphoneDial").getValue(), 20.0);
        EXPECT_EQ (slider ("micGainBox").getValue(), 10.0);
        EXPECT_TRUE (samePixels (imageOf ("muteView"), resource (images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize)));
        // The dump is the proof that the tick did read the device. Without it, unchanged controls
        // could also mean that polling had stopped.
        EXPECT_EQ (labelText ("reportDumpLabel"), "00 1a 1b 01 00 00 00 00 10 10 10 10 10 10 10 10 01 19 ");

        release (gesture, 0);
        EXPECT_FALSE (p.isUserDragging());
        // The values skipped during the hold are not lost. The next tick reads the full state
        // again and applies it.
        tick();
        EXPECT_EQ (slider ("micGainDial").getValue(), 25.0);
        EXPECT_EQ (slider ("mixDial").getValue(), 26.0);
        EXPECT_EQ (slider ("headphoneDial").getValue(), 27.0);
        EXPECT_TRUE (samePixels (imageOf ("muteView"), resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize)));
        EXPECT_TRUE (receivedCommands().empty()) << "a press without moving sends nothing";
        panel.reset();
    }
}

TEST_F (PanelTest, DraggingMicGainSendsEveryStepAndTheBoxFollows)
{
    makePolledPanel(); // mic gain 10

    // The distances given to dragUpBy count from the press, not from the previous step. From 10,
    // the distances 1, 2 and 4 lead to 11, 12 and 14.
    const auto gesture = press (slider ("micGainDial"));
    dragUpBy (gesture, 1);
    dragUpBy (gesture, 2);
    dragUpBy (gesture, 4);
    EXPECT_EQ (slider ("micGainBox").getValue(), 14.0);
    release (gesture, 4);

    // There are three commands for three moves. The release at distance 4 repeats the value
    // already sent and adds none.
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x11, 11 }, { 0x11, 12 }, { 0x11, 14 } }));
    EXPECT_EQ (slider ("micGainDial").getValue(), 14.0);
    EXPECT_EQ (emulator().getState()[18], 14);
}

TEST_F (PanelTest, DraggingMixOrHeadphoneSendsOneCommandOnRelease)
{
    const struct
    {
        const char* dial;
        const char* box;
        int code, start;
    } cases[] = { { "mixDial", "mixBox", 0x01, 16 }, { "headphoneDial", "headphoneBox", 0x02, 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dial);
        emulator().reset();
        makePolledPanel();

        // Mix passes through 17 and 19 and ends at 14, headphone through 21 and 23 and ends at 18.
        // Only the end value may reach the device.
        const auto gesture = press (slider (c.dial));
        dragUpBy (gesture, 1);
        dragUpBy (gesture, 3);
        dragUpBy (gesture, -2);
        EXPECT_TRUE (receivedCommands().empty());
        EXPECT_EQ (slider (c.box).getValue(), c.start) << "the box follows on release";

        release (gesture, -2);
        EXPECT_EQ (receivedCommands(), (std::vector<Command> { { c.code, c.start - 2 } }));
        EXPECT_EQ (slider (c.box).getValue(), c.start - 2);

        // A drag that ends where it started sends nothing.
        emulator().clearReceivedReports();
        // The second drag starts from the value the first one left, 14 for mix, goes up by 3 and
        // returns. The release compares the end with the start of the drag, so the steps in
        // between do not count as a change.
        const auto back = press (slider (c.dial));
        dragUpBy (back, 3);
        dragUpBy (back, 0);
        release (back, 0);
        EXPECT_TRUE (receivedCommands().empty());
        panel.reset();
    }
}

TEST_F (PanelTest, APollAroundTheReleaseCannotUndoTheDrag)
{
    // The release's command goes out through a queued message. A poll that runs first (its tick
    // queued already, or its read in flight while the mouse comes up) reads the device's old
    // value; the value the user set must still be the one the device ends with.
    const struct
    {
        const char* dial;
        int code, start;
        bool pollInFlight;
    } cases[] = { { "mixDial", 0x01, 16, false }, { "mixDial", 0x01, 16, true }, { "headphoneDial", 0x02, 20, false }, { "headphoneDial", 0x02, 20, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dial) + (c.pollInFlight ? ", poll in flight" : ", poll queued"));
        emulator().reset();
        auto& p = makePolledPanel();
        // Command 0x01 changes byte 2 of the report and command 0x02 changes byte 3. The unsigned
        // literals match the index type of the state array.
        const auto stateByte = c.code == 0x01 ? 2u : 3u;

        const auto gesture = press (slider (c.dial));
        dragUpBy (gesture, 5);
        // Dragging over 250 pixels covers the whole range of 31, so five steps take 5 * 250 / 31,
        // about 40.3 pixels. The sign is negative because y grows downwards on screen.
        const auto up = gesture.event (gesture.start.translated (0.0f, -(float) (5 * 250.0 / 31.0)), true);

        if (c.pollInFlight)
        {
            // The callback brings the mouse up while the poll's read is held. The panel was still
            // being dragged when the read began and no longer is when the result is handled, so
            // checking for a drag alone would let the old value through.
            emulator().holdNextRead ([&] { gesture.target.mouseUp (up); });
            p.getDeviceWorker().poll();
            p.timerCallback();
        }
        else
        {
            // The mouse-up goes straight to the dial and no messages run before the poll, so the
            // release's command is still waiting when the report is handled.
            gesture.target.mouseUp (up);
            p.getDeviceWorker().poll();
            p.timerCallback();
        }
        // At this point the device still holds the start value. For mix the report says 16 while
        // the dial must stay at 21.
        EXPECT_EQ (slider (c.dial).getValue(), c.start + 5) << "the poll moved the dial back";

        runPendingMessages(); // the release's command
        // Two further polls run after the command has arrived. They show that the dial and the
        // device agree and that the old value does not come back later.
        tick (2);

        EXPECT_EQ (receivedCommands(), (std::vector<Command> { { c.code, c.start + 5 } }));
        EXPECT_EQ (emulator().getState()[stateByte], c.start + 5);
        EXPECT_EQ (slider (c.dial).getValue(), c.start + 5);
        // The pending state has to end once the command is out, since it marks the time in which a
        // report may be older than the user's value.
        EXPECT_FALSE (p.isReleasePending());
        panel.reset();
    }
}

TEST_F (PanelTest, DraggingAValueBoxSendsEveryStepAndTheDialFollows)
{
    const struct
    {
        const char* box;
        const char* dial;
        int code, start;
    } cases[] = { { "micGainBox", "micGainDial", 0x11, 10 }, { "mixBox", "mixDial", 0x01, 16 }, { "headphoneBox", "headphoneDial", 0x02, 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.box);
        emulator().reset();
        makePolledPanel();

        const auto gesture = press (slider (c.box));
        // A step back counts like a step forward: the mix box goes 17, 18, 17 and sends all three.
        // This differs from the large mix dial, which waits for the release.
        dragUpBy (gesture, 1);
        dragUpBy (gesture, 2);
        dragUpBy (gesture, 1);
        release (gesture, 1);

        EXPECT_EQ (receivedCommands(), (std::vector<Command> { { c.code, c.start + 1 }, { c.code, c.start + 2 }, { c.code, c.start + 1 } }));
        EXPECT_EQ (slider (c.dial).getValue(), c.start + 1);
        panel.reset();
    }
}

TEST_F (PanelTest, TypingIntoAValueBoxSendsOneCommandAndMovesTheDial)
{
    makePolledPanel();
    // With sendNotificationSync the slider's listeners run before setValue returns. Pending
    // messages are then run so that a command posted through the queue arrives before the check.
    slider ("headphoneBox").setValue (5.0, juce::sendNotificationSync); // as the box's text editor does
    runPendingMessages();
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x02, 5 } }));
    EXPECT_EQ (slider ("headphoneDial").getValue(), 5.0);
}

TEST_F (PanelTest, EveryButtonPressSendsItsCommandAndTheImagesFollowTheDevice)
{
    const struct
    {
        const char* button;
        Command command;
    } cases[] = { { "muteButton", { 0x03, 0x05 } },
                  { "meterOffButton", { 0x10, 0 } },
                  { "meterCapsuleButton", { 0x10, 1 } },
                  { "meterMonitorButton", { 0x10, 2 } } };

    makePolledPanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        emulator().clearReceivedReports();
        // Each button is pressed twice in a row because a command must go out even if the device
        // is already in the state asked for, such as a meter source that is selected already.
        click (c.button);
        click (c.button);
        EXPECT_EQ (receivedCommands(), (std::vector<Command> { c.command, c.command }));
    }

    // The mute image shows the click at once and the device's answer confirms it at the next poll:
    // muted twice is unmuted.
    EXPECT_TRUE (samePixels (imageOf ("muteView"), resource (images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize)));
    // The mute command is the same 0x03, 0x05 for both directions, so the device does the
    // toggling. This third press leaves it muted.
    click ("muteButton");
    EXPECT_TRUE (samePixels (imageOf ("muteView"), resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize)));
    tick();
    EXPECT_TRUE (samePixels (imageOf ("muteView"), resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize)));
    // The monitor button was the last meter button pressed in the loop, so source 2 is what the
    // poll finds in the report.
    EXPECT_TRUE (samePixels (imageOf ("monitorView"), resource (images::TPCTRL_mon_1_png, images::TPCTRL_mon_1_pngSize)));
}

TEST_F (PanelTest, WithoutADeviceNothingIsSentAndTheControlsStillWork)
{
    emulator().unplug();
    auto& p = makePanel();
    EXPECT_FALSE (p.isDeviceConnected());
    EXPECT_EQ (labelText ("versionLabel"), "");
    // Both labels are still empty because nothing was found and nothing read. The "v-" text does
    // not appear before the start-up delay is over.
    EXPECT_EQ (labelText ("reportDumpLabel"), "");

    click ("muteButton");
    slider ("micGainBox").setValue (7.0, juce::sendNotificationSync);
    // The box moves its dial within the panel itself, so this link does not depend on a device
    // being there.
    EXPECT_EQ (slider ("micGainDial").getValue(), 7.0);
    EXPECT_EQ (emulator().getTransferCount(), 0);
}

//==============================================================================
TEST_F (PanelTest, UnpluggingShowsNoVersionAndPluggingInReconnectsWithinOneTick)
{
    emulator().setReleaseNumber (0x0100);
    auto& p = makePolledPanel();
    EXPECT_EQ (labelText ("versionLabel"), "v1.00");

    emulator().unplug();
    // One tick is enough to notice that the device is gone, and the label and tooltip change in
    // that same tick.
    tick();
    EXPECT_FALSE (p.isDeviceConnected());
    EXPECT_EQ (labelText ("versionLabel"), "v-");
    EXPECT_EQ (child<juce::Label> ("versionLabel").getTooltip(), "No microphone found");
    EXPECT_EQ (slider ("mixDial").getValue(), 16.0) << "the controls keep their last values";

    // No link: a command goes nowhere.
    click ("muteButton");
    // The link is already closed here, so the press must not reach the emulator, nor may it be
    // kept and sent after the device comes back.
    EXPECT_TRUE (receivedCommands().empty());
    tick (3);
    EXPECT_EQ (labelText ("versionLabel"), "v-");

    // A release number other than the first one shows that the version is read anew on
    // reconnecting and not kept from the earlier connection.
    emulator().setReleaseNumber (0x0234);
    emulator().plug(); // powers on anew
    // The byte is set after plugging in because the device powers on with fresh state, which would
    // replace a value set earlier.
    emulator().setStateByte (2, 5);
    tick();
    EXPECT_TRUE (p.isDeviceConnected());
    EXPECT_EQ (labelText ("versionLabel"), "v2.34");
    EXPECT_EQ (slider ("mixDial").getValue(), 5.0) << "the same tick polls the new connection";

    click ("muteButton");
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x03, 0x05 } }));
    // Two opened paths are the first connection and the reconnection. The ticks without a device
    // opened nothing.
    EXPECT_EQ (emulator().getOpenedPaths().size(), 2u);
}

TEST_F (PanelTest, ADeviceThatAppearsDuringTheStartupDelayIsConnectedAtOnce)
{
    emulator().unplug();
    auto& p = makePanel();
    // Three ticks stay well inside the sixteen of the delay, so the next one connects at a time
    // when polling has not yet begun.
    tick (3);
    EXPECT_EQ (labelText ("versionLabel"), "") << "no v- during the delay";

    emulator().plug();
    tick();
    EXPECT_TRUE (p.isDeviceConnected());
    EXPECT_EQ (labelText ("versionLabel"), "v1.23");
    EXPECT_EQ (slider ("mixDial").getValue(), 0.0) << "no poll during the delay";
}

TEST_F (PanelTest, ADeviceThatCannotBeOpenedIsRetriedEveryTick)
{
    // With this fault the device is still listed but refuses to open, which is a different case
    // from a device that is absent.
    hidemu::Emulator::Faults refused;
    refused.openRefused = true;
    emulator().setFaults (refused);

    auto& p = makePanel();
    EXPECT_FALSE (p.isDeviceConnected());
    EXPECT_EQ (emulator().getOpenHandleCount(), 0);
    EXPECT_EQ (labelText ("versionLabel"), "v1.23") << "the version comes from the enumeration";
    EXPECT_TRUE (child<juce::Label> ("versionLabel").getTooltip().startsWith ("Cannot open: Tessaphone"));

    passStartupDelay();
    tick();
    EXPECT_FALSE (p.isDeviceConnected());
    // After the delay the label falls back to "v-" although the device is still listed. The label
    // then stands for a working link.
    EXPECT_EQ (labelText ("versionLabel"), "v-");
    EXPECT_EQ (emulator().getTransferCount(), 0);

    emulator().setFaults ({});
    tick();
    EXPECT_TRUE (p.isDeviceConnected());
    EXPECT_EQ (labelText ("versionLabel"), "v1.23");
    // The tick that opens the device also polls it, so the headphone dial jumps straight to 20.
    EXPECT_EQ (slider ("headphoneDial").getValue(), 20.0);
}

TEST_F (PanelTest, AFailedStateReadIsNotApplied)
{
    struct FaultCase
    {
        const char* name;
        hidemu::Emulator::Faults faults;
    };
    // The first two entries are filled in by hand and the loop below fills entries 2 to 4. Another
    // truncated length needs a larger vector, too.
    std::vector<FaultCase> cases (5);
    cases[0].name = "only the report ID comes back";
    cases[0].faults.shortRead = true;
    cases[1].name = "the transfer fails";
    cases[1].faults.transferError = "Input/output error";
    // Reads that succeed short of the 19 bytes the panel shows (up to the mic gain).
    const std::pair<const char*, std::size_t> truncated[] = { { "two bytes come back", 2 },
                                                              { "twelve bytes come back", 12 },
                                                              { "eighteen bytes come back", 18 } };
    // The lengths include byte 0. Twelve bytes end at byte 11, in the middle of the capsule
    // offsets, and eighteen lack just byte 18, the mic gain.
    for (std::size_t i = 0; i < std::size (truncated); ++i)
    {
        cases[2 + i].name = truncated[i].first;
        cases[2 + i].faults.truncatedRead = truncated[i].second;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        emulator().reset();
        // Mute, mode and meter source get values other than their defaults, so a failed read
        // applied as zeros would change the images and the mode and be noticed.
        emulator().setStateByte (4, 1);
        emulator().setStateByte (5, 4);
        emulator().setStateByte (17, 2);
        auto& p = makePolledPanel();
        // The dump of the last good report is kept for comparison, since a failed read must not
        // replace it either.
        const auto dump = labelText ("reportDumpLabel");

        emulator().setFaults (c.faults);
        tick (3);

        // The controls keep the device's last values; above all no all-zero capsule offset goes back
        // to the microphone, whose calibration it would overwrite.
        EXPECT_TRUE (receivedCommands().empty());
        EXPECT_EQ (slider ("micGainDial").getValue(), 10.0);
        EXPECT_EQ (slider ("mixBox").getValue(), 16.0);
        EXPECT_EQ (slider ("capsuleOffsetDial1").getValue(), 16.0);
        EXPECT_TRUE (samePixels (imageOf ("muteView"), resource (images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize)));
        EXPECT_TRUE (samePixels (imageOf ("monitorView"), resource (images::TPCTRL_mon_1_png, images::TPCTRL_mon_1_pngSize)));
        EXPECT_TRUE (p.isCalibrationMode());
        EXPECT_EQ (labelText ("reportDumpLabel"), dump);
        // Byte 9 is the live offset of capsule 1 and the stored offsets are a separate set. Both
        // must still hold 16.
        EXPECT_EQ (emulator().getState()[9], 16);
        EXPECT_EQ (emulator().getStoredOffsets()[0], 16);

        // Once reads succeed again the device's state shows.
        emulator().setFaults ({});
        // A changed mic gain proves that polling has resumed. The old value of 10 would look the
        // same whether the read was applied or not.
        emulator().setStateByte (18, 3);
        tick();
        EXPECT_EQ (slider ("micGainDial").getValue(), 3.0);
        EXPECT_TRUE (receivedCommands().empty());
        panel.reset();
    }
}

//==============================================================================
TEST_F (PanelTest, ChildrenLieInTheirDesignOrder)
{
    // In JUCE later children lie in front of earlier ones and get the mouse first. That is why an
    // overlay comes before its dial and a view before its button.
    auto& p = makePanel();
    juce::StringArray order;
    for (auto* c : p.getChildren())
        order.add (c->getComponentID());

    juce::StringArray expected { "versionLabel", "capsuleView", "reportDumpLabel", "muteView", "muteButton",
                                 "micOverlay", "micGainDial", "micGainBox", "mixOverlay", "mixDial", "mixBox",
                                 "headphoneOverlay", "headphoneDial", "headphoneBox" };
    for (int n = 1; n <= 8; ++n)
        expected.addArray ({ "capsuleOffsetDial" + String (n), "capsuleLabel" + String (n) });
    expected.addArray ({ "calButton", "storeOffsetsButton", "readButton", "parameterEditor", "parameterLabel",
                         "commandEditor", "commandLabel", "sendButton", "offView", "meterOffButton",
                         "meterCapsuleButton", "monitorView", "meterMonitorButton" });

    // Comparing joined strings makes a failure print both orders in full instead of the first ID
    // that differs.
    EXPECT_EQ (order.joinIntoString (" "), expected.joinIntoString (" "));
}

TEST_F (PanelTest, TheDesignStaysCentredInAnyPanelSize)
{
    // The sizes are the design size, a larger one with an odd height and one smaller than the
    // design. They give offsets of 0, 0 then 112, 120 and then -38, -30.
    const struct
    {
        int width, height;
    } sizes[] = { { 576, 360 }, { 800, 601 }, { 500, 301 } };

    auto& p = makePanel();
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (String (size.width) + " x " + String (size.height));
        p.setSize (size.width, size.height);
        // Integer division truncates toward zero, also for a negative offset.
        const auto a = size.width / 2 - 288, b = size.height / 2 - 180;

        // Bounds are given for a 576 by 360 panel and shifted by a and b. Each overlay sits 16
        // pixels inside its dial, and each view shares the bounds of its button so that the
        // picture is what gets clicked.
        const struct
        {
            const char* id;
            juce::Rectangle<int> bounds;
        } expected[] = {
            { "micGainDial", { 24, 51, 164, 164 } },
            { "micOverlay", { 40, 67, 132, 132 } },
            { "micGainBox", { 80, 255, 52, 20 } },
            { "mixDial", { 206, 51, 164, 164 } },
            { "mixOverlay", { 222, 67, 132, 132 } },
            { "mixBox", { 262, 255, 52, 20 } },
            { "headphoneDial", { 388, 51, 164, 164 } },
            { "headphoneOverlay", { 404, 67, 132, 132 } },
            { "headphoneBox", { 444, 255, 52, 20 } },
            { "muteView", { 170, 205, 54, 54 } },
            { "muteButton", { 170, 205, 54, 54 } },
            { "offView", { 338, 320, 53, 20 } },
            { "meterOffButton", { 338, 320, 53, 20 } },
            { "capsuleView", { 402, 320, 53, 20 } },
            { "meterCapsuleButton", { 402, 320, 53, 20 } },
            { "monitorView", { 466, 320, 53, 20 } },
            { "meterMonitorButton", { 466, 320, 53, 20 } },
            { "versionLabel", { 20, 42, 50, 12 } },
        };
        for (const auto& e : expected)
            EXPECT_EQ (child<juce::Component> (e.id).getBounds(), e.bounds.translated (a, b)) << e.id;

        // The service controls exist as children but are given empty bounds at every size, so they
        // take no room in the design. Tests still reach them by ID.
        for (const auto* id : { "reportDumpLabel", "capsuleOffsetDial1", "capsuleOffsetDial8", "calButton", "storeOffsetsButton",
                                "readButton", "parameterEditor", "commandEditor", "sendButton" })
            EXPECT_TRUE (child<juce::Component> (id).getBounds().isEmpty()) << id;
    }
}

TEST_F (PanelTest, PaintFillsAroundTheDesignAndDrawsTheBackgroundImageInIt)
{
    auto& p = makePanel();
    p.setSize (800, 600);
    // The snapshot paints the children too, so the points compared with the background image have
    // to lie where no child covers it.
    const auto snapshot = p.createComponentSnapshot (p.getLocalBounds());
    const auto background = resource (images::TPCTRL_bg_png, images::TPCTRL_bg_pngSize);
    const int a = 112, b = 120;

    // The last point lies one pixel left of the image, at x = 111, and catches an image drawn too
    // far to the left.
    for (const auto& corner : { juce::Point<int> (0, 0), { 799, 0 }, { 0, 599 }, { 799, 599 }, { a - 1, b + 100 } })
        EXPECT_EQ (snapshot.getPixelAt (corner.x, corner.y).getARGB(), 0xff2d2d2du);

    // Where no child lies: the title area and the meter bar.
    for (const auto& at : { juce::Point<int> (300, 20), { 100, 340 }, { 8, 8 }, { 570, 355 } })
        EXPECT_EQ (snapshot.getPixelAt (a + at.x, b + at.y), background.getPixelAt (at.x, at.y)) << at.toString();
}

TEST_F (PanelTest, DestructionClosesTheLinkAndShutsTheLibraryDownWithoutSending)
{
    makePolledPanel();
    EXPECT_EQ (emulator().getOpenHandleCount(), 1);
    panel.reset();
    EXPECT_EQ (emulator().getOpenHandleCount(), 0);
    // The library is shut down as well as the handle closed. The check on commands makes sure that
    // tearing down the controls is not taken for user input.
    EXPECT_EQ (emulator().getExitCount(), 1);
    EXPECT_TRUE (receivedCommands().empty());

    // Also harmless without a device.
    emulator().reset();
    emulator().unplug();
    makePanel();
    panel.reset();
    EXPECT_EQ (emulator().getExitCount(), 1);
}
} // namespace
