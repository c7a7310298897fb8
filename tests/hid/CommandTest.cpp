// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the table, sent through the link and answered by the emulated firmware.
#include "HidLinkFixture.h"

#include <vector>

namespace
{
// One row of the table: the command to send, and the one state byte it may change, with its value
// on either side.
struct CommandCase
{
    const char* name;
    hid::ControlCommand command;
    juce::uint8 parameter;
    std::size_t byte;   // state byte that shows the effect
    juce::uint8 before; // its value before the command
    juce::uint8 expectedAfter;
};

// GoogleTest calls this to describe a parameter; otherwise it would print the raw bytes of the
// struct.
void PrintTo (const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTest : public HidLinkFixture, public ::testing::WithParamInterface<CommandCase>
{
};

// Sets one state byte, sends one command through the link, then checks both ends: the report the
// emulator received, and the state read back, in which no other byte may differ.
TEST_P (CommandTest, FirmwareAppliesTheCommandAndTheStateReportShowsIt)
{
    const auto& c = GetParam();
    // Set before the snapshot, so that the snapshot includes it. Toggles need a known start: mute
    // goes from 0 to 1, but from 1 to 0.
    emulator().setStateByte (c.byte, c.before);
    const auto before = emulator().getState();
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);

    ASSERT_TRUE (send (c.command, c.parameter).wasOk());

    const auto received = emulator().getReceivedReports();
    // Must stop the test on failure, since the first report is indexed next. Its byte 0 is the
    // report ID, so command and parameter are bytes 1 and 2.
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].data[1], static_cast<juce::uint8> (c.command));
    EXPECT_EQ (received[0].data[2], c.parameter);

    juce::Result read = juce::Result::ok();
    const auto state = readState (&read);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
    EXPECT_EQ (state[c.byte], c.expectedAfter);
    // Catches a command that also touches a neighbouring byte. The assertion stops at the first
    // difference instead of reporting each one.
    for (std::size_t i = 0; i < hid::kReportSize; ++i)
    {
        if (i != c.byte)
        {
            ASSERT_EQ (state[i], before[i]) << "byte " << i;
        }
    }
}

std::vector<CommandCase> commandCases()
{
    using C = hid::ControlCommand;
    // Except for storeOffsets, the value before differs from the one expected after, so a command
    // that did nothing would fail its row. Mode leaves calibration only from the calibration value
    // itself: from 1 it enters calibration, as it does from 0.
    std::vector<CommandCase> cases {
        { "mix", C::mix, 17, hid::stateByte::mix, 0, 17 },
        { "headphoneLevel", C::headphoneLevel, 31, hid::stateByte::headphoneLevel, 0, 31 },
        { "micGain", C::micGain, 0, hid::stateByte::micGain, 12, 0 },
        { "meterSourceOff", C::meterSource, hid::kMeterOff, hid::stateByte::meterSource, 2, 0 },
        { "meterSourceCapsule", C::meterSource, hid::kMeterCapsule, hid::stateByte::meterSource, 0, 1 },
        { "meterSourceMonitor", C::meterSource, hid::kMeterMonitor, hid::stateByte::meterSource, 0, 2 },
        { "muteWhenNotMuted", C::mute, hid::kMuteParameter, hid::stateByte::mute, 0, 1 },
        { "muteWhenMuted", C::mute, hid::kMuteParameter, hid::stateByte::mute, 1, 0 },
        { "modeEntersCalibration", C::mode, hid::kModeParameter, hid::stateByte::mode, 0, hid::kCalibrationModeValue },
        { "modeLeavesCalibration", C::mode, hid::kModeParameter, hid::stateByte::mode, hid::kCalibrationModeValue, 0 },
        { "modeFromAnotherValue", C::mode, hid::kModeParameter, hid::stateByte::mode, 1, hid::kCalibrationModeValue },
        { "storeOffsetsLeavesTheState", C::storeOffsets, hid::kStoreOffsetsParameter, hid::stateByte::firstCapsuleOffset, 5, 5 },
    };

    static const char* const capsuleNames[] = { "capsuleOffset1", "capsuleOffset2", "capsuleOffset3", "capsuleOffset4",
                                                "capsuleOffset5", "capsuleOffset6", "capsuleOffset7", "capsuleOffset8" };
    // Each capsule gets a value of its own, so offsets written to the wrong capsule show up.
    // Capsule 3 sends 23 and expects 23 in the third offset byte, which starts at 0.
    for (int capsule = 1; capsule <= 8; ++capsule)
        cases.push_back ({ capsuleNames[capsule - 1], hid::capsuleOffsetCommand (capsule), static_cast<juce::uint8> (20 + capsule),
                           hid::stateByte::firstCapsuleOffset + static_cast<std::size_t> (capsule - 1), 0,
                           static_cast<juce::uint8> (20 + capsule) });
    return cases;
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Table, CommandTest, ::testing::ValuesIn (commandCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

using StoredOffsetsTest = HidLinkFixture;

// The order carries the test: eight offsets, the store, one more change, then a power cycle. Only
// what was there at the store may return.
TEST_F (StoredOffsetsTest, StoredOffsetsComeBackAfterReplugAndUnstoredOnesDoNot)
{
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);
    for (int capsule = 1; capsule <= 8; ++capsule)
        ASSERT_TRUE (send (hid::capsuleOffsetCommand (capsule), static_cast<juce::uint8> (capsule)).wasOk());
    ASSERT_TRUE (send (hid::ControlCommand::storeOffsets, hid::kStoreOffsetsParameter).wasOk());
    // Capsule 1 was stored as 1, so a 30 read after the replug would mean that an unstored change
    // survived.
    ASSERT_TRUE (send (hid::ControlCommand::capsuleOffset1, 30).wasOk()); // changed, not stored

    emulator().unplug();
    emulator().plug();
    // The handle from before the unplugging is of no more use, so the state has to be read through
    // a new connection.
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);

    juce::Result read = juce::Result::ok();
    const auto state = readState (&read);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
    for (std::size_t capsule = 1; capsule <= 8; ++capsule)
        EXPECT_EQ (state[hid::stateByte::firstCapsuleOffset + capsule - 1], capsule) << "capsule " << capsule;
}
} // namespace
