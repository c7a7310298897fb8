// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated microphone itself, at hidapi's interface: what the link's tests rely on.
#include "Emulator.h"
#include "WideText.h"

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
// Runs tests against the emulator from both sides: they arrange it through Emulator::instance(),
// call the plain hidapi functions as a client would, then compare return values, hid_error() texts
// and the emulator's records. The emulator is one object shared by the whole process, so it is
// reset before and after each test. Derived fixtures that override SetUp() or TearDown() must call
// these versions to keep that.
class EmulatorTest : public ::testing::Test
{
protected:
    void SetUp() override { emulator().reset(); }
    void TearDown() override
    {
        // Checked before the reset, so a list that was not freed is reported against the test that
        // leaked it.
        EXPECT_EQ (emulator().getUnfreedEnumerations(), 0);
        emulator().reset();
    }

    static hidemu::Emulator& emulator() { return hidemu::Emulator::instance(); }

    // Copies each path before the list is freed, since the strings belong to the list. When
    // nothing matches, hid_enumerate() returns null and the result is empty. An ID of 0 matches
    // any vendor or product.
    static std::vector<std::string> enumeratedPaths (unsigned short vendorId, unsigned short productId)
    {
        std::vector<std::string> paths;
        hid_device_info* list = hid_enumerate (vendorId, productId);
        for (auto* entry = list; entry != nullptr; entry = entry->next)
            paths.push_back (entry->path);
        hid_free_enumeration (list);
        return paths;
    }

    // A missing text becomes "(null)", so it fails a comparison instead of being dereferenced.
    static std::string text (const wchar_t* wide) { return wide != nullptr ? hidemu::narrow (wide) : "(null)"; }
};

TEST_F (EmulatorTest, EnumerationFiltersByIdsAndListsInterfacesInOrder)
{
    emulator().setForeignDevicePresent (true);
    emulator().setInterfaceCount (3);
    const auto if0 = hidemu::Emulator::interfacePath (0);
    const auto if1 = hidemu::Emulator::interfacePath (1);
    const auto if2 = hidemu::Emulator::interfacePath (2);
    const auto other = hidemu::Emulator::foreignDevicePath();

    // With both IDs 0 the foreign device is listed too, ahead of the microphone's interfaces.
    EXPECT_EQ (enumeratedPaths (0, 0), (std::vector<std::string> { other, if0, if1, if2 }));
    EXPECT_EQ (enumeratedPaths (0x20B1, 0x30D2), (std::vector<std::string> { if0, if1, if2 }));
    EXPECT_EQ (enumeratedPaths (0x20B1, 0), (std::vector<std::string> { if0, if1, if2 }));
    EXPECT_EQ (enumeratedPaths (0xFFFE, 0x0001), (std::vector<std::string> { other }));

    emulator().unplug();
    EXPECT_TRUE (enumeratedPaths (0x20B1, 0x30D2).empty());
    // With a null device, hid_error() gives the last error that belongs to no open handle, such as
    // that of an enumeration or a failed open.
    EXPECT_EQ (text (hid_error (nullptr)), "No HID devices with requested VID/PID found in the system.");
}

TEST_F (EmulatorTest, OnlyTheFirstInterfaceTakesFeatureReportsWithReportIdZero)
{
    emulator().setInterfaceCount (2);
    hid_device* control = hid_open_path (hidemu::Emulator::interfacePath (0).c_str());
    hid_device* second = hid_open_path (hidemu::Emulator::interfacePath (1).c_str());
    ASSERT_NE (control, nullptr);
    ASSERT_NE (second, nullptr);

    // 2056 bytes is the whole report, including the report ID in byte 0. A complete send or read
    // returns this same number.
    std::array<unsigned char, 2056> report {};
    report[1] = 0x01;
    report[2] = 5;
    EXPECT_EQ (hid_send_feature_report (second, report.data(), report.size()), -1);
    EXPECT_EQ (text (hid_error (second)), "ioctl (SFEATURE): Broken pipe");
    EXPECT_EQ (hid_get_feature_report (second, report.data(), report.size()), -1);

    // Even the interface that takes feature reports refuses one whose ID is not 0, with the same
    // error as the wrong interface.
    report[0] = 1;
    EXPECT_EQ (hid_send_feature_report (control, report.data(), report.size()), -1);
    EXPECT_EQ (text (hid_error (control)), "ioctl (SFEATURE): Broken pipe");

    // The same handle works again once the ID is right, and its error text goes back to "Success",
    // so an earlier failure does not stick.
    report[0] = 0;
    EXPECT_EQ (hid_send_feature_report (control, report.data(), report.size()), 2056);
    EXPECT_EQ (text (hid_error (control)), "Success");
    EXPECT_EQ (emulator().getState()[2], 5);

    hid_close (second);
    hid_close (control);
}

TEST_F (EmulatorTest, OpenFailuresExplainThemselvesLikeHidraw)
{
    EXPECT_EQ (hid_open_path ("/dev/hidraw-nothing"), nullptr);
    // A failed open yields no handle to ask, so its text is read through the null device.
    EXPECT_EQ (text (hid_error (nullptr)), "Failed to open a device with path '/dev/hidraw-nothing': No such file or directory");

    auto faults = hidemu::Emulator::Faults {};
    // The path exists this time, so the refusal must read as a permission problem and not as a
    // missing file.
    faults.openRefused = true;
    emulator().setFaults (faults);
    const auto path = hidemu::Emulator::interfacePath (0);
    EXPECT_EQ (hid_open_path (path.c_str()), nullptr);
    EXPECT_EQ (text (hid_error (nullptr)), "Failed to open a device with path '" + path + "': Permission denied");
    EXPECT_EQ (emulator().getOpenHandleCount(), 0);
}

TEST_F (EmulatorTest, MisusedHandlesAreCountedNotDereferenced)
{
    // A null serial number accepts any device with these IDs.
    hid_device* device = hid_open (0x20B1, 0x30D2, nullptr);
    ASSERT_NE (device, nullptr);
    hid_close (device);
    // A proper close is not a misuse, so counting starts from 0 below.
    EXPECT_EQ (emulator().getInvalidHandleUses(), 0);

    std::array<unsigned char, 2056> report {};
    EXPECT_EQ (hid_get_feature_report (nullptr, report.data(), report.size()), -1);
    EXPECT_EQ (hid_send_feature_report (device, report.data(), report.size()), -1);
    hid_close (device);
    // The three are the read on a null handle, the send on the closed one and the second close.
    EXPECT_EQ (emulator().getInvalidHandleUses(), 3);
}

TEST_F (EmulatorTest, DeviceStringsAndInfoOfAnOpenHandle)
{
    hid_device* device = hid_open_path (hidemu::Emulator::interfacePath (0).c_str());
    ASSERT_NE (device, nullptr);

    std::array<wchar_t, 64> buffer {};
    // hidapi counts string buffers in wide characters, not bytes, which is why buffer.size() is
    // passed.
    ASSERT_EQ (hid_get_manufacturer_string (device, buffer.data(), buffer.size()), 0);
    EXPECT_EQ (text (buffer.data()), "Brindlecot");
    ASSERT_EQ (hid_get_product_string (device, buffer.data(), buffer.size()), 0);
    EXPECT_EQ (text (buffer.data()), "Tessaphone");
    // A size of 4 leaves room for three characters and the terminator, hence "TP-".
    ASSERT_EQ (hid_get_serial_number_string (device, buffer.data(), 4), 0);
    EXPECT_EQ (text (buffer.data()), "TP-") << "cut to the buffer, terminated";

    // The info belongs to the open handle: it must not be freed, and it must not be used after
    // hid_close().
    const hid_device_info* info = hid_get_device_info (device);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->release_number, hidemu::Emulator::kDefaultReleaseNumber);

    // No interrupt reports on this device.
    std::array<unsigned char, 64> data {};
    // 0 means that no data came within the 10 ms; an error would be -1.
    EXPECT_EQ (hid_read_timeout (device, data.data(), data.size(), 10), 0);
    EXPECT_EQ (hid_write (device, data.data(), data.size()), -1);
    hid_close (device);
}

TEST_F (EmulatorTest, FirmwareBytesOutsideTheReportIdCanBeSetAsByTheDevice)
{
    // Byte 0 is the report ID, so setting it has no effect and it still reads 0 below.
    emulator().setStateByte (0, 9);
    emulator().setStateByte (18, 9);
    // One past the last index, 2055; the call must return without disturbing the bytes checked
    // below.
    emulator().setStateByte (2056, 9);
    const auto state = emulator().getState();
    EXPECT_EQ (state[0], 0);
    EXPECT_EQ (state[18], 9);
}

// The expected numbers follow from the power-on state, where bytes 2, 9 and 16 hold 16, byte 3
// holds 20, byte 4 holds 0, byte 17 holds 1 and byte 18 holds 10. Out of range adds 32 to the
// bytes listed, so 16 reads as 48, 20 as 52 and 10 as 42, while byte 17 stays 1. The other fault
// returns report ID 1 and adds 7: 16 reads as 23, 0 as 7, 1 as 8 and 10 as 17.
TEST_F (EmulatorTest, ReadFaultsChangeWhatAReportCarriesNotTheDevice)
{
    struct Case
    {
        const char* name;
        hidemu::Emulator::Faults faults;
        std::vector<std::pair<std::size_t, int>> expected; // bytes of the report read
    };
    std::vector<Case> cases (2);
    cases[0] = { "out of range", {}, { { 0, 0 }, { 2, 48 }, { 3, 52 }, { 9, 48 }, { 16, 48 }, { 17, 1 }, { 18, 42 } } };
    cases[0].faults.outOfRange = true;
    cases[1] = { "another report ID", {}, { { 0, 1 }, { 2, 23 }, { 4, 7 }, { 9, 23 }, { 17, 8 }, { 18, 17 } } };
    cases[1].faults.wrongReportId = true;

    hid_device* device = hid_open_path (hidemu::Emulator::interfacePath (0).c_str());
    ASSERT_NE (device, nullptr);
    const auto before = emulator().getState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        emulator().setFaults (c.faults);
        std::array<unsigned char, 2056> report {};
        // The full length comes back, so a caller cannot notice these faults from the return
        // value; it has to look at the bytes.
        EXPECT_EQ (hid_get_feature_report (device, report.data(), report.size()), 2056);
        for (const auto& [byte, value] : c.expected)
            EXPECT_EQ (report[byte], value) << "byte " << byte;
        // The changes are made to the copy handed out, so the device's own state must equal what
        // it was before the reads.
        EXPECT_EQ (emulator().getState(), before);
    }
    hid_close (device);
}

TEST_F (EmulatorTest, AReplugEndsOldHandlesAndASecondMicrophoneIsListedFirstWithItsOwnFirmware)
{
    const auto first = hidemu::Emulator::interfacePath (0);
    const auto second = hidemu::Emulator::interfacePath (0, 1);
    hid_device* device = hid_open_path (first.c_str());
    ASSERT_NE (device, nullptr);

    // The microphone comes back under the same path, yet a handle opened before belongs to the one
    // that went away. Clients therefore have to open it again, even though enumeration looks
    // unchanged.
    emulator().replug();
    std::array<unsigned char, 2056> report {};
    EXPECT_EQ (hid_get_feature_report (device, report.data(), report.size()), -1);
    EXPECT_EQ (text (hid_error (device)), "ioctl (GFEATURE): No such device");
    EXPECT_EQ (enumeratedPaths (0x20B1, 0x30D2), std::vector<std::string> { first });
    // A handle whose device is gone still has to be closed by its owner.
    hid_close (device);

    // Microphones are numbered from 0, so this adds the second one; it is listed ahead of the
    // first.
    emulator().plug (1);
    EXPECT_EQ (enumeratedPaths (0x20B1, 0x30D2), (std::vector<std::string> { second, first }));
    hid_device_info* list = hid_enumerate (0x20B1, 0x30D2);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (text (list->serial_number), "TP-EMU-0002");
    hid_free_enumeration (list);

    hid_device* other = hid_open_path (second.c_str());
    ASSERT_NE (other, nullptr);
    // Command 0x11 sets state byte 18, as command 0x01 sets byte 2 in an earlier test: one past
    // the command's number in both cases.
    report[1] = 0x11;
    report[2] = 30;
    EXPECT_EQ (hid_send_feature_report (other, report.data(), report.size()), 2056);
    EXPECT_EQ (emulator().getState (1)[18], 30);
    // The first microphone keeps its power-on value of 10, which shows that the two do not share
    // state.
    EXPECT_EQ (emulator().getState (0)[18], 10);
    // Each recorded report names the microphone that took it, counted from 0.
    EXPECT_EQ (emulator().getReceivedReports().at (0).microphone, 1);
    hid_close (other);
}

// Interface 0 is the one that takes feature reports, and here it comes last, so a client that
// simply opens the first entry gets the wrong one.
TEST_F (EmulatorTest, ReversedInterfacesAreListedLastToFirst)
{
    emulator().setInterfaceCount (3);
    hidemu::Emulator::Faults reversed;
    reversed.reversedInterfaces = true;
    emulator().setFaults (reversed);
    EXPECT_EQ (enumeratedPaths (0x20B1, 0x30D2), (std::vector<std::string> { hidemu::Emulator::interfacePath (2), hidemu::Emulator::interfacePath (1), hidemu::Emulator::interfacePath (0) }));
}

TEST_F (EmulatorTest, ADelayedTransferWaitsItsDelayOrUntilTheDelayIsLifted)
{
    hid_device* device = hid_open_path (hidemu::Emulator::interfacePath (0).c_str());
    ASSERT_NE (device, nullptr);
    std::array<unsigned char, 2056> report {};

    hidemu::Emulator::Faults delayed;
    delayed.transferDelayMs = 200;
    emulator().setFaults (delayed);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (hid_get_feature_report (device, report.data(), report.size()), 2056);
    // Just a lower bound is checked, because how much later the call returns depends on the
    // machine's load.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (200));

    // A transfer stalled for an hour returns once the delay is lifted.
    delayed.transferDelayMs = 3600000;
    emulator().setFaults (delayed);
    int result = 0;
    // The send blocks, so it needs a thread of its own. It uses the handle, the report and the
    // result by reference, so it must be joined before any of them is read or goes away.
    std::thread reader ([&] { result = hid_send_feature_report (device, report.data(), report.size()); });
    // Waits until the send is really stalled; if the delay were lifted sooner, the transfer might
    // not be held up at all and the test would show nothing.
    while (emulator().getDelayedTransferCount() == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // Default faults carry no delay, and setting them must wake the transfer that is already
    // waiting.
    emulator().setFaults ({});
    // Joining also makes the result written by the thread visible here.
    reader.join();
    EXPECT_EQ (result, 2056);
    hid_close (device);
}

//==============================================================================
struct LineCase
{
    const char* line;
    bool valid;
    // For lines that are refused there is no request to compare, so the table's remaining columns
    // are fillers there.
    hidemu::ControlRequest::Kind kind;
    // The value a command carries: a release number, an interface count, the value for a state
    // byte or a delay in milliseconds.
    unsigned number;
    // Which byte or microphone is meant. "set 4 1" gives index 4 and number 1; "plug 2" gives
    // index 1, because lines count microphones from 1 and the emulator from 0.
    unsigned index;
    bool on;
    const char* text;
};

// The quotes make an empty line and leading blanks visible in the test output.
void PrintTo (const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ControlLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P (ControlLineTest, Parses)
{
    const auto& c = GetParam();
    std::string error;
    const auto request = hidemu::ControlRequest::parse (c.line, error);

    // Has to be an ASSERT: the checks further down dereference the request, which is empty for a
    // refused line.
    ASSERT_EQ (request.has_value(), c.valid) << error;
    if (! c.valid)
    {
        // A refused line must come with an explanation.
        EXPECT_FALSE (error.empty());
        return;
    }
    EXPECT_EQ (request->kind, c.kind);
    EXPECT_EQ (request->number, c.number);
    EXPECT_EQ (request->index, c.index);
    EXPECT_EQ (request->on, c.on);
    EXPECT_EQ (request->text, c.text);
}

using K = hidemu::ControlRequest::Kind;
// Numbers are hexadecimal with 0x and decimal otherwise, so 0x0123 and 291 are the same release,
// while 0123 is 123 and not octal. Refused values sit just past a limit: release 0x10000 does not
// fit 16 bits, byte value 256 does not fit 8, and index 0 is the report ID. Blanks around a line
// or an error text are dropped, but those inside the text stay. A transfer error without a text
// gets "Input/output error", whereas a delay without a number is refused.
INSTANTIATE_TEST_SUITE_P (
    Lines, ControlLineTest,
    ::testing::Values (LineCase { "plug", true, K::plug, 0, 0, false, "" },
                       LineCase { "  unplug\r", true, K::unplug, 0, 0, false, "" },
                       LineCase { "", true, K::comment, 0, 0, false, "" },
                       LineCase { "# note", true, K::comment, 0, 0, false, "" },
                       LineCase { "release 0x0123", true, K::release, 0x0123, 0, false, "" },
                       LineCase { "release 291", true, K::release, 291, 0, false, "" },
                       LineCase { "release 0123", true, K::release, 123, 0, false, "" },
                       LineCase { "release 0x10000", false, K::comment, 0, 0, false, "" },
                       LineCase { "release", false, K::comment, 0, 0, false, "" },
                       LineCase { "release -1", false, K::comment, 0, 0, false, "" },
                       LineCase { "interfaces 3", true, K::interfaces, 3, 0, false, "" },
                       LineCase { "interfaces 0", false, K::comment, 0, 0, false, "" },
                       LineCase { "interfaces 9", false, K::comment, 0, 0, false, "" },
                       LineCase { "set 4 1", true, K::setByte, 1, 4, false, "" },
                       LineCase { "set 0 1", false, K::comment, 0, 0, false, "" },
                       LineCase { "set 2056 1", false, K::comment, 0, 0, false, "" },
                       LineCase { "set 4 256", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault short-read on", true, K::fault, 0, 0, true, "" },
                       LineCase { "fault open-refused off", true, K::fault, 0, 0, false, "" },
                       LineCase { "fault transfer-error on", true, K::fault, 0, 0, true, "Input/output error" },
                       LineCase { "fault transfer-error on  Broken   pipe ", true, K::fault, 0, 0, true, "Broken   pipe" },
                       LineCase { "fault transfer-error off", true, K::fault, 0, 0, false, "" },
                       LineCase { "fault short-read on now", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault short-read maybe", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault melted on", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault clear", true, K::clearFaults, 0, 0, false, "" },
                       LineCase { "plug now", false, K::comment, 0, 0, false, "" },
                       LineCase { "plug 2", true, K::plug, 0, 1, false, "" },
                       LineCase { "unplug 1", true, K::unplug, 0, 0, false, "" },
                       LineCase { "replug", true, K::replug, 0, 0, false, "" },
                       LineCase { "replug 3", false, K::comment, 0, 0, false, "" },
                       LineCase { "unplug 0", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault delay on 3000", true, K::fault, 3000, 0, true, "" },
                       LineCase { "fault delay on", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault delay on soon", false, K::comment, 0, 0, false, "" },
                       LineCase { "fault delay off", true, K::fault, 0, 0, false, "" },
                       LineCase { "fault reversed-interfaces on", true, K::fault, 0, 0, true, "" },
                       LineCase { "fault out-of-range on", true, K::fault, 0, 0, true, "" },
                       LineCase { "fault wrong-report-id off", true, K::fault, 0, 0, false, "" },
                       LineCase { "fault out-of-range on 5", false, K::comment, 0, 0, false, "" },
                       LineCase { "explode", false, K::comment, 0, 0, false, "" }));

//==============================================================================
class ControlChannelTest : public EmulatorTest
{
protected:
    void SetUp() override
    {
        // The base version comes first, so the channel is attached to an emulator that has just
        // been reset.
        EmulatorTest::SetUp();
        std::string error;
        ASSERT_TRUE (emulator().attachControlChannel (file.getFullPathName().toStdString(), error)) << error;
    }

    void append (const std::string& textToAppend) const
    {
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before the next hidapi call looks for it.
        std::ofstream (file.getFullPathName().toStdString(), std::ios::app) << textToAppend;
    }

    std::string status() const
    {
        // The status file sits beside the control file, with ".status" added to the full name. A
        // missing file reads as an empty string.
        return file.getSiblingFile (file.getFileName() + ".status").loadFileAsString().toStdString();
    }

    // Runs the command-line tool through the shell and returns its exit code, or -1 if it did not
    // exit normally. The path is quoted but the arguments are not, so the shell splits them into
    // words.
    int runCtl (const std::string& arguments) const
    {
        const auto command = std::string (TESSAPHONE_HIDEMU_CTL) + " --control '" + file.getFullPathName().toStdString()
            + "' " + arguments + " >/dev/null 2>&1";
        const int status = std::system (command.c_str());
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // Must stay declared before the reference below, which points into it; members are initialised
    // in this order. Its destructor deletes the file.
    juce::TemporaryFile temporary { ".ctl" };
    const juce::File& file = temporary.getFile();
};

TEST_F (ControlChannelTest, LinesTakeEffectOnTheNextHidapiCallOnceComplete)
{
    // The last piece has no newline yet, so it has to be held back; taken as it is, "plu" would be
    // a bad line and the plug would be lost.
    append ("# from a test\nunplug\nplu");
    EXPECT_TRUE (enumeratedPaths (0x20B1, 0x30D2).empty());

    // Completes the held-back piece to "plug".
    append ("g\n");
    EXPECT_EQ (enumeratedPaths (0x20B1, 0x30D2).size(), 1u);

    append ("release 0x0042\nnonsense\ninterfaces 2\n"); // a bad line is skipped, the others apply
    hid_device_info* list = hid_enumerate (0x20B1, 0x30D2);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->release_number, 0x0042);
    // A second entry shows that the line after the bad one was applied.
    ASSERT_NE (list->next, nullptr);
    hid_free_enumeration (list);
}

TEST_F (ControlChannelTest, TruncatedFileIsReadFromTheStart)
{
    append ("unplug\nplug\n");
    // Makes the emulator read the file, so it now stands 12 bytes in, at the end of both lines.
    enumeratedPaths (0, 0);
    // The new content is shorter than what was already read. Carrying on from the old position
    // would miss it, and the microphone would stay plugged in.
    ASSERT_TRUE (file.replaceWithText ("unplug\n"));
    EXPECT_TRUE (enumeratedPaths (0x20B1, 0x30D2).empty());
}

TEST_F (ControlChannelTest, FaultsFromTheChannelReachTransfers)
{
    hid_device* device = hid_open_path (hidemu::Emulator::interfacePath (0).c_str());
    ASSERT_NE (device, nullptr);
    std::array<unsigned char, 2056> report {};

    // Everything after "on" is the error text, blanks and slash included.
    append ("fault transfer-error on Remote I/O error\n");
    EXPECT_EQ (hid_get_feature_report (device, report.data(), report.size()), -1);
    EXPECT_EQ (text (hid_error (device)), "Remote I/O error");

    // The lines apply in order: the clear removes the transfer error, then the short read makes
    // the result 1, the report ID alone.
    append ("fault clear\nfault short-read on\n");
    EXPECT_EQ (hid_get_feature_report (device, report.data(), report.size()), 1);
    // Reads are whole again at 2056, while a send now returns 0, which is not the -1 of an error.
    append ("fault short-read off\nfault zero-write on\n");
    EXPECT_EQ (hid_get_feature_report (device, report.data(), report.size()), 2056);
    EXPECT_EQ (hid_send_feature_report (device, report.data(), report.size()), 0);
    hid_close (device);

    append ("fault open-refused on\n");
    EXPECT_EQ (hid_open_path (hidemu::Emulator::interfacePath (0).c_str()), nullptr);
}

TEST_F (ControlChannelTest, StatusFileFollowsChanges)
{
    // Attaching the channel is enough to write the status; no hidapi call has been made by the
    // test yet.
    EXPECT_NE (status().find ("plugged: yes"), std::string::npos);
    append ("unplug\nset 18 0x1f\nfault short-read on\n");
    // Appended lines are picked up during hidapi calls, so one is needed before the status can
    // show them.
    hid_init();
    const auto text = status();
    EXPECT_NE (text.find ("plugged: no"), std::string::npos) << text;
    EXPECT_NE (text.find ("faults: short-read"), std::string::npos) << text;
    // The bytes are printed in hexadecimal: 10 14 in bytes 2 and 3 are 16 and 20. The final 1f
    // comes from the set line, which applies even though the microphone is unplugged.
    EXPECT_NE (text.find ("state bytes 0-18: 00 00 10 14 00 00 00 00 00 10 10 10 10 10 10 10 10 01 1f"), std::string::npos) << text;
}

TEST_F (ControlChannelTest, CtlToolAppendsValidCommandsOnly)
{
    EXPECT_EQ (runCtl ("unplug"), 0);
    EXPECT_TRUE (enumeratedPaths (0x20B1, 0x30D2).empty());
    EXPECT_EQ (runCtl ("fault transfer-error on Device went away"), 0);
    EXPECT_EQ (runCtl ("plug"), 0);
    // This call reads the fault line as well as the plug line, so the fault can be checked next.
    EXPECT_EQ (enumeratedPaths (0x20B1, 0x30D2).size(), 1u);
    // Guards the dereference of the optional below.
    ASSERT_TRUE (emulator().getFaults().transferError.has_value());
    EXPECT_EQ (*emulator().getFaults().transferError, "Device went away");

    // An invalid command ends with exit code 2 and must not reach the file.
    EXPECT_EQ (runCtl ("explode"), 2);
    EXPECT_EQ (runCtl ("status"), 0);
    // Just the three accepted commands are in the file, in order; asking for the status adds no
    // line.
    EXPECT_EQ (file.loadFileAsString().toStdString(), "unplug\nfault transfer-error on Device went away\nplug\n");
}

TEST (ControlToolTest, RefusesAControlFileThatNoEmulatorCreated)
{
    // This picks an unused name without creating the file, so its absence at the end shows that
    // the tool did not create it either.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("hidemu", ".ctl");
    const auto command = std::string (TESSAPHONE_HIDEMU_CTL) + " --control '" + missing.getFullPathName().toStdString()
        + "' unplug >/dev/null 2>&1";
    const int status = std::system (command.c_str());
    // Exit code 1 stands for the missing control file, as distinct from 2 for an invalid command.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1);
    EXPECT_FALSE (missing.exists());
}

//==============================================================================
class EnvironmentTest : public EmulatorTest
{
protected:
    void TearDown() override
    {
        // Environment variables outlast a test within the process, so they are removed before
        // another test can read them.
        for (const char* name : { "TESSAPHONE_HIDEMU_PLUGGED", "TESSAPHONE_HIDEMU_RELEASE", "TESSAPHONE_HIDEMU_INTERFACES",
                                  "TESSAPHONE_HIDEMU_STATE", "TESSAPHONE_HIDEMU_FAULTS", "TESSAPHONE_HIDEMU_TRANSFER_ERROR" })
            ::unsetenv (name);
        EmulatorTest::TearDown();
    }
};

TEST_F (EnvironmentTest, VariablesConfigureTheEmulatorAndBadValuesAreIgnored)
{
    ::setenv ("TESSAPHONE_HIDEMU_PLUGGED", "0", 1);
    ::setenv ("TESSAPHONE_HIDEMU_RELEASE", "0x0abc", 1);
    ::setenv ("TESSAPHONE_HIDEMU_INTERFACES", "twelve", 1);
    ::setenv ("TESSAPHONE_HIDEMU_STATE", "2=30,18=0x05,0=7,9", 1);
    ::setenv ("TESSAPHONE_HIDEMU_FAULTS", "short-read,zero-write,melted", 1);
    ::setenv ("TESSAPHONE_HIDEMU_TRANSFER_ERROR", "Protocol error", 1);

    // Good and bad values are mixed on purpose. "twelve" is not a number, "melted" is no known
    // fault, "0=7" aims at the report ID and "9" has no value; each is skipped while its
    // neighbours in the same list still apply.
    emulator().configureFromEnvironment();

    EXPECT_FALSE (emulator().isPlugged());
    // The variables left the microphone unplugged, so it must be plugged in before it can be
    // enumerated.
    emulator().plug();
    const auto entries = enumeratedPaths (0x20B1, 0x30D2);
    EXPECT_EQ (entries.size(), 1u) << "an unreadable interface count keeps the default";
    hid_device_info* list = hid_enumerate (0x20B1, 0x30D2);
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->release_number, 0x0abc);
    hid_free_enumeration (list);

    const auto state = emulator().getState(); // the power-on state, after plugging in again
    EXPECT_EQ (state[0], 0);
    EXPECT_EQ (state[2], 30);
    EXPECT_EQ (state[18], 5);

    const auto faults = emulator().getFaults();
    EXPECT_TRUE (faults.shortRead);
    EXPECT_TRUE (faults.zeroWrite);
    EXPECT_FALSE (faults.openRefused);
    // value_or() turns a missing error into a failed comparison instead of dereferencing an empty
    // optional.
    EXPECT_EQ (faults.transferError.value_or (""), "Protocol error");
}
} // namespace
