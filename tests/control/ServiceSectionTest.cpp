// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's service section against the emulated microphone: capsule offsets, calibration mode,
// storing the offsets, raw commands and the state-report dump.
#include "PanelFixture.h"

using juce::String;

namespace
{
using ServiceSectionTest = PanelFixture;
using Command = PanelFixture::Command;

TEST_F (ServiceSectionTest, OffsetsReadFromTheDeviceAreShownAndNotSentBack)
{
    // Capsule n has its offset in byte 8 + n. The values 11 to 18 all differ, so a dial tied to
    // the wrong byte shows up.
    for (int n = 1; n <= 8; ++n)
        emulator().setStateByte ((std::size_t) (8 + n), (juce::uint8) (10 + n));

    makePanel();
    passStartupDelay();
    tick();
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ (slider ("capsuleOffsetDial" + String (n)).getValue(), 10 + n);

    emulator().setStateByte (11, 25); // capsule 3 changes on the device
    tick();
    EXPECT_EQ (slider ("capsuleOffsetDial3").getValue(), 25);
    // Setting a dial from a report must not look like a user's change, or each poll would write
    // the offsets back to the device.
    EXPECT_TRUE (receivedCommands().empty());
}

TEST_F (ServiceSectionTest, CalibrationModeFollowsByteFiveAndGatesTheOffsetDials)
{
    auto& p = makePanel();
    EXPECT_FALSE (p.isCalibrationMode());
    EXPECT_TRUE (slider ("capsuleOffsetDial1").isEnabled()) << "enabled until the first report is applied";

    // Only 4 means calibration. The second 4 checks that the mode comes back after it was off, and
    // 255 that no single bit of the byte decides.
    const struct
    {
        int modeByte;
        bool calibration;
    } cases[] = { { 4, true }, { 0, false }, { 1, false }, { 4, true }, { 255, false } };

    passStartupDelay();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modeByte);
        emulator().setStateByte (5, (juce::uint8) c.modeByte);
        // Byte 12 belongs to capsule 4. Taking the mode modulo 32 gives a value within the dial's
        // range that changes on every tick: 4, 0, 1, 4 and then 31.
        emulator().setStateByte (12, (juce::uint8) (c.modeByte % 32));
        tick();
        EXPECT_EQ (p.isCalibrationMode(), c.calibration);
        EXPECT_EQ (child<juce::TextButton> ("calButton").getToggleState(), c.calibration);
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ (slider ("capsuleOffsetDial" + String (n)).isEnabled(), c.calibration) << n;
        EXPECT_EQ (slider ("capsuleOffsetDial4").getValue(), c.modeByte % 32) << "the poll moves disabled dials too";
    }
}

TEST_F (ServiceSectionTest, CalTogglesLocallyOnEveryPressAndSendsModeEachTime)
{
    auto& p = makePolledPanel();
    EXPECT_FALSE (p.isCalibrationMode());

    // No tick follows the press, so the mode, the button and the dials have to change from the
    // press alone, without waiting for the device.
    click ("calButton");
    EXPECT_TRUE (p.isCalibrationMode());
    EXPECT_TRUE (child<juce::TextButton> ("calButton").getToggleState());
    EXPECT_TRUE (slider ("capsuleOffsetDial5").isEnabled());

    click ("calButton");
    EXPECT_FALSE (p.isCalibrationMode());
    EXPECT_FALSE (slider ("capsuleOffsetDial5").isEnabled());
    // Switching on and switching off send the same command. The device toggles by itself, so the
    // panel's own state is not part of what is sent.
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x05, 0x04 }, { 0x05, 0x04 } }));

    // The device toggled too; the next poll sets the mode from byte 5 whatever the presses did.
    click ("calButton");
    // The press has just turned calibration on in the panel. Setting byte 5 to 0 makes the two
    // disagree, and the poll must settle it in the device's favour.
    emulator().setStateByte (5, 0);
    tick();
    EXPECT_FALSE (p.isCalibrationMode());
}

TEST_F (ServiceSectionTest, CalWithoutADeviceTogglesButSendsNothing)
{
    emulator().unplug();
    auto& p = makePanel();
    // With no device there is no report to correct the mode, so the panel's own toggle is the only
    // thing that changes it here.
    click ("calButton");
    EXPECT_TRUE (p.isCalibrationMode());
    EXPECT_TRUE (slider ("capsuleOffsetDial2").isEnabled());
    click ("calButton");
    EXPECT_FALSE (p.isCalibrationMode());
    EXPECT_FALSE (slider ("capsuleOffsetDial2").isEnabled());
    EXPECT_EQ (emulator().getTransferCount(), 0);
}

TEST_F (ServiceSectionTest, CalibratingACapsuleAndStoringTheOffsets)
{
    makePolledPanel();
    // The offset dials are disabled in normal mode, so calibration has to be switched on before
    // the drag can do anything.
    click ("calButton");

    const auto gesture = press (slider ("capsuleOffsetDial2"));
    dragUpBy (gesture, 2);
    dragUpBy (gesture, 4);
    release (gesture, 4);
    click ("storeOffsetsButton");

    // Offsets are sent at every step like the mic gain: 16 + 2 is 18 and 16 + 4 is 20. Code 0x09
    // addresses capsule 2, and storing is a command of its own after the drag.
    EXPECT_EQ (receivedCommands(), (std::vector<Command> { { 0x05, 0x04 }, { 0x09, 18 }, { 0x09, 20 }, { 0x07, 0x0A } }));
    // The stored offsets count from 0, so index 1 is capsule 2. Capsule 1 at index 0 keeps its 16.
    EXPECT_EQ (emulator().getStoredOffsets()[1], 20);
    EXPECT_EQ (emulator().getStoredOffsets()[0], 16);
}

TEST_F (ServiceSectionTest, SendReadsTwoHexadecimalEntriesAndSendsNothingWithoutAByte)
{
    // Entries are hexadecimal even without a prefix, so "11" is 17. Outer spaces and 0x in either
    // case are accepted. A sign, an inner space, more than a byte or an empty field in either
    // entry stops the whole command.
    const struct
    {
        const char* command;
        const char* parameter;
        std::optional<Command> sent;
    } cases[] = {
        { "1f", "3", Command { 0x1F, 0x03 } },
        { "11", "0a", Command { 0x11, 0x0A } },
        { "FF", "ff", Command { 0xFF, 0xFF } },
        { " 2 ", "00", Command { 0x02, 0x00 } },
        { "0x1f", "0X03", Command { 0x1F, 0x03 } },
        { "", "3", std::nullopt },
        { "1f", "", std::nullopt },
        { "zz", "1", std::nullopt },
        { "10", "x", std::nullopt },
        { "100", "1", std::nullopt },
        { "1", "1ff", std::nullopt },
        { "1f 2", "1", std::nullopt },
        { "-1", "1", std::nullopt },
    };

    makePolledPanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.command) + " / " + c.parameter);
        // The list is cleared for each row, so a row that must send nothing is not judged by the
        // command of the row before.
        emulator().clearReceivedReports();
        child<juce::TextEditor> ("commandEditor").setText (c.command);
        child<juce::TextEditor> ("parameterEditor").setText (c.parameter);
        click ("sendButton");

        if (c.sent.has_value())
            EXPECT_EQ (receivedCommands(), (std::vector<Command> { *c.sent }));
        else
            EXPECT_TRUE (receivedCommands().empty());
    }
}

TEST_F (ServiceSectionTest, ReadDumpsTheFirstSeventeenBytesAndChangesNoControl)
{
    makePolledPanel();
    EXPECT_EQ (labelText ("reportDumpLabel"), "00 10 14 00 00 00 00 00 10 10 10 10 10 10 10 10 01 0a ") << "the poll's dump";

    emulator().setStateByte (1, 0x7e);
    emulator().setStateByte (2, 30);
    emulator().setStateByte (16, 0xab);
    click ("readButton");

    // This dump starts at byte 0 and ends at byte 16, while the poll's dump covers bytes 1 to 18.
    // The same values therefore stand one place further right and the meter source and mic gain
    // are absent.
    EXPECT_EQ (labelText ("reportDumpLabel"), "00 7e 1e 14 00 00 00 00 00 10 10 10 10 10 10 10 ab ");
    EXPECT_EQ (slider ("mixDial").getValue(), 16.0);
    // Byte 16 now holds 0xab for capsule 8, yet its dial stays at 16. No tick runs in this part,
    // because a poll would apply the bytes and replace the dump.
    EXPECT_EQ (slider ("capsuleOffsetDial8").getValue(), 16.0);
    EXPECT_TRUE (receivedCommands().empty());

    // A failed read shows nothing new.
    hidemu::Emulator::Faults faults;
    faults.transferError = "Input/output error";
    emulator().setFaults (faults);
    click ("readButton");
    EXPECT_EQ (labelText ("reportDumpLabel"), "00 7e 1e 14 00 00 00 00 00 10 10 10 10 10 10 10 ab ");
}

TEST_F (ServiceSectionTest, ReadWithoutADeviceLeavesTheDumpAlone)
{
    emulator().unplug();
    makePanel();
    click ("readButton");
    EXPECT_EQ (labelText ("reportDumpLabel"), "");
    EXPECT_EQ (emulator().getTransferCount(), 0);
}

TEST_F (ServiceSectionTest, ServiceControlsCarryTheirTextsAndColours)
{
    makePanel();
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_EQ (labelText ("capsuleLabel" + String (n)), "C" + String (n));
        // The maximum of 31 matches the limit that the poll applies to the values it shows.
        EXPECT_EQ (slider ("capsuleOffsetDial" + String (n)).getMaximum(), 31.0);
    }
    EXPECT_EQ (labelText ("parameterLabel"), "Parameter :");
    EXPECT_EQ (labelText ("commandLabel"), "Command :");

    const struct
    {
        const char* id;
        const char* text;
    } buttons[] = { { "calButton", "CAL" }, { "storeOffsetsButton", "Store Offsets" }, { "readButton", "Read" }, { "sendButton", "Send" } };
    for (const auto& b : buttons)
    {
        auto& button = child<juce::TextButton> (b.id);
        EXPECT_EQ (button.getButtonText(), b.text);
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff757575u) << b.id;
    }
    // JUCE uses buttonOnColourId while a button is toggled on, so the lighter grey is what marks
    // calibration mode on this button.
    EXPECT_EQ (child<juce::TextButton> ("calButton").findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff9c9c9cu);
}
} // namespace
