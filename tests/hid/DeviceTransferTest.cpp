// SPDX-License-Identifier: GPL-3.0-or-later
// Moving feature reports: results and texts of reads and sends, healthy and failing.
#include "HidLinkFixture.h"

#include <algorithm>
#include <functional>

namespace
{
using DeviceTransferTest = HidLinkFixture;

// Any non-zero byte left behind by a failing read makes this false; a byte overwritten with zero
// cannot be told from an untouched one.
bool allZero (const hid::Report& report)
{
    return std::all_of (report.begin(), report.end(), [] (auto b) { return b == 0; });
}

TEST_F (DeviceTransferTest, ReadFillsTheWholeBufferWithTheDeviceState)
{
    emulator().setStateByte (hid::stateByte::mix, 7);
    emulator().setStateByte (hid::kReportSize - 1, 0xAB); // only reached when the whole size is asked for
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);

    // Starts as a failure, so the success expected below can only have been stored by readState().
    juce::Result read = juce::Result::fail ("not read");
    const auto state = readState (&read);

    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
    const auto expected = emulator().getState();
    // The four-iterator form of std::equal compares lengths too, so a state of the wrong size
    // fails as well.
    EXPECT_TRUE (std::equal (state.begin(), state.end(), expected.begin(), expected.end()));
    EXPECT_EQ (state[hid::kReportSize - 1], 0xAB);
}

TEST_F (DeviceTransferTest, SentReportIsTheWholeBufferWithTheCommandInBytesOneAndTwo)
{
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);
    ASSERT_TRUE (send (hid::ControlCommand::headphoneLevel, 9).wasOk());

    const auto received = emulator().getReceivedReports();
    // Stops here unless exactly one report arrived, because received[0] is read next.
    ASSERT_EQ (received.size(), 1u);
    const auto& data = received[0].data;
    ASSERT_EQ (data.size(), hid::kReportSize);
    // Byte 0 is the report ID, byte 1 the command's code and byte 2 its value, here 0, 0x02 and 9.
    EXPECT_EQ (data[0], 0);
    EXPECT_EQ (data[1], 0x02);
    EXPECT_EQ (data[2], 9);
    // Everything from byte 3 on must be zero, so leftovers from an earlier buffer would fail here.
    EXPECT_TRUE (std::all_of (data.begin() + 3, data.end(), [] (auto b) { return b == 0; }));
}

struct TransferCase
{
    const char* name;
    std::function<void (hidemu::Emulator&)> arrange; // after connecting
    juce::String readError;                          // empty: the read succeeds
    juce::String sendError;                          // empty: the send succeeds
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo (const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferOutcomeTest : public HidLinkFixture, public ::testing::WithParamInterface<TransferCase>
{
};

// Starts from default faults, so a case switches on just what its lambda sets.
hidemu::Emulator::Faults withFault (std::function<void (hidemu::Emulator::Faults&)> set)
{
    hidemu::Emulator::Faults faults;
    set (faults);
    return faults;
}

TEST_P (TransferOutcomeTest, ResultTextAndSideEffects)
{
    const auto& c = GetParam();
    const auto device = connectAsPanel();
    ASSERT_NE (device.getHandle(), nullptr);
    c.arrange (emulator());
    // Taken after arrange(), since unplugging and plugging in can change the state themselves; the
    // later comparison then shows the effect of the send alone.
    const auto stateBefore = emulator().getState();

    // Starts as ok, whose message is empty, so an expected error text can only come from
    // readState().
    juce::Result read = juce::Result::ok();
    const auto buffer = readState (&read);
    if (c.readError.isEmpty())
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
    else
    {
        EXPECT_EQ (read.getErrorMessage(), c.readError);
        EXPECT_TRUE (allZero (buffer)) << "a failed read leaves the cleared buffer as it was";
    }

    // Sent whatever the read gave, so a fault in one direction is also checked against the other:
    // with the short read, this send must still succeed.
    const auto sent = send (hid::ControlCommand::micGain, 29);
    if (c.sendError.isEmpty())
    {
        EXPECT_TRUE (sent.wasOk()) << sent.getErrorMessage();
        EXPECT_EQ (emulator().getState()[hid::stateByte::micGain], 29);
    }
    else
    {
        EXPECT_EQ (sent.getErrorMessage(), c.sendError);
        // A failed send must neither alter the device nor be recorded as received.
        EXPECT_EQ (emulator().getState(), stateBefore);
        EXPECT_TRUE (emulator().getReceivedReports().empty());
    }

    // A failing transfer changes nothing in the link: it stays open on the same handle.
    EXPECT_TRUE (hid::isConnected());
    EXPECT_EQ (hid::getDevice().getHandle(), device.getHandle());
    // A count of 1 rules out that a failure closed the handle or left a second one open beside it.
    EXPECT_EQ (emulator().getOpenHandleCount(), 1);
}

// Short counts and real errors get their texts from different places. A short read returns 1, just
// the report ID, and a refused write returns 0; hidapi reports no error for these, so the link
// supplies "no bytes read" or "no bytes written". For a result of -1 the text of hid_error() is
// expected unchanged. The names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Outcomes, TransferOutcomeTest,
    ::testing::Values (
        TransferCase { "healthy", [] (hidemu::Emulator&) {}, {}, {} },
        TransferCase { "readReturnsOnlyTheReportId",
                       [] (hidemu::Emulator& e) { e.setFaults (withFault ([] (auto& f) { f.shortRead = true; })); },
                       "no bytes read",
                       {} },
        TransferCase { "sendReturnsZero",
                       [] (hidemu::Emulator& e) { e.setFaults (withFault ([] (auto& f) { f.zeroWrite = true; })); },
                       {},
                       "no bytes written" },
        TransferCase { "transferError",
                       [] (hidemu::Emulator& e) {
                           e.setFaults (withFault ([] (auto& f) { f.transferError = "Connection timed out"; }));
                       },
                       "Connection timed out", "Connection timed out" },
        TransferCase { "transferErrorWithNonAsciiText",
                       [] (hidemu::Emulator& e) {
                           // C3 A9 is é in UTF-8. A hex escape runs on as long as hex digits
                           // follow; it ends here because "r" is not one, which matters when this
                           // text is edited.
                           e.setFaults (withFault ([] (auto& f) { f.transferError = "P\xC3\xA9riph\xC3\xA9rique absent"; }));
                       },
                       juce::String::fromUTF8 ("P\xC3\xA9riph\xC3\xA9rique absent"),
                       juce::String::fromUTF8 ("P\xC3\xA9riph\xC3\xA9rique absent") },
        TransferCase { "unplugged", [] (hidemu::Emulator& e) { e.unplug(); },
                       "ioctl (GFEATURE): No such device", "ioctl (SFEATURE): No such device" },
        TransferCase { "replugged", // the kept handle belongs to the device that went away
                       [] (hidemu::Emulator& e) { e.unplug(); e.plug(); },
                       "ioctl (GFEATURE): No such device", "ioctl (SFEATURE): No such device" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DeviceTransferTest, FailureTextsPassThroughTheTranslation)
{
    // JUCE takes ownership of the mappings, which apply to the whole process until they are
    // replaced.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n\"no bytes read\" = \"nichts gelesen\"\n\"no bytes written\" = \"nichts geschrieben\"\n"
        "\"Connection timed out\" = \"Zeit abgelaufen\"\n",
        false));

    ASSERT_NE (connectAsPanel().getHandle(), nullptr);
    juce::Result read = juce::Result::ok();

    // One setting serves both calls: the short read affects reads and the zero write affects
    // sends.
    emulator().setFaults (withFault ([] (auto& f) { f.shortRead = true; f.zeroWrite = true; }));
    readState (&read);
    EXPECT_EQ (read.getErrorMessage(), "nichts gelesen");
    EXPECT_EQ (send (hid::ControlCommand::mix, 1).getErrorMessage(), "nichts geschrieben");

    // Replaces the previous faults, so this text comes from hid_error() and shows that device
    // errors are translated too, not just the link's own texts.
    emulator().setFaults (withFault ([] (auto& f) { f.transferError = "Connection timed out"; }));
    readState (&read);
    EXPECT_EQ (read.getErrorMessage(), "Zeit abgelaufen");

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

// A default-constructed Device must fail by itself; the transfer count of 0 shows that the
// failures did not come from hidapi.
TEST_F (DeviceTransferTest, DeviceWithoutAHandleNeverReachesHidapi)
{
    const hid::Device device;
    hid::Report report {};

    EXPECT_TRUE (device.getFeatureReport (report.data()).failed());
    EXPECT_TRUE (device.sendFeatureReport (report.data()).failed());
    EXPECT_TRUE (device.setNonBlocking().failed());
    EXPECT_EQ (emulator().getTransferCount(), 0);
}

TEST_F (DeviceTransferTest, DeviceKeptFromAnEarlierConnectionNeverReachesHidapi)
{
    const auto old = connectAsPanel();
    // From here on "old" holds a handle that has been closed, which hidapi must not be given
    // again.
    const auto current = connectAsPanel(); // closes the old handle
    ASSERT_NE (current.getHandle(), nullptr);
    hid::Report report {};

    EXPECT_TRUE (old.getFeatureReport (report.data()).failed());
    EXPECT_TRUE (old.sendFeatureReport (report.data()).failed());
    EXPECT_TRUE (old.setNonBlocking().failed());
    EXPECT_TRUE (current.getFeatureReport (report.data()).wasOk());

    hid::disconnect();
    EXPECT_TRUE (current.getFeatureReport (report.data()).failed());
    // Of the four reads and sends tried here, just the one through the current connection may
    // arrive; after disconnect() even that device has to refuse.
    EXPECT_EQ (emulator().getTransferCount(), 1);
}
} // namespace
