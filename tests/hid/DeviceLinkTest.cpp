// SPDX-License-Identifier: GPL-3.0-or-later
// Finding, opening and closing the microphone.
#include "HidLinkFixture.h"

#include <vector>

namespace
{
using DeviceLinkTest = HidLinkFixture;

// With nothing to enumerate, the info comes back with empty texts and zeros instead of an error,
// so an empty path is how a caller can tell.
TEST_F (DeviceLinkTest, AbsentDeviceGivesAnEmptyInfoAndNoConnection)
{
    emulator().unplug();

    EXPECT_FALSE (hid::isDevicePresent());
    const auto info = hid::getDeviceInfo();
    EXPECT_TRUE (info.path.isEmpty());
    EXPECT_TRUE (info.serialNumber.isEmpty());
    EXPECT_TRUE (info.manufacturer.isEmpty());
    EXPECT_TRUE (info.product.isEmpty());
    EXPECT_EQ (info.vendorId, 0);
    EXPECT_EQ (info.productId, 0);
    EXPECT_EQ (info.releaseNumber, 0);
    EXPECT_EQ (info.usagePage, 0);
    EXPECT_EQ (info.usage, 0);
    EXPECT_EQ (info.interfaceNumber, 0);
    EXPECT_FALSE (hid::isConnected());
    EXPECT_EQ (hid::getDevice().getHandle(), nullptr);
}

// The release number is set by the test, so finding it in the info shows that the entry was read
// from this enumeration.
TEST_F (DeviceLinkTest, InfoIsACopyOfTheFirstEnumerationEntry)
{
    emulator().setReleaseNumber (0x0456);

    ASSERT_TRUE (hid::isDevicePresent());
    const auto info = hid::getDeviceInfo(); // the list is freed by now: every text must be a copy

    EXPECT_EQ (info.path, juce::String (hidemu::Emulator::interfacePath (0)));
    EXPECT_EQ (info.vendorId, 0x20B1);
    EXPECT_EQ (info.productId, 0x30D2);
    EXPECT_EQ (info.serialNumber, "TP-EMU-0001");
    EXPECT_EQ (info.releaseNumber, 0x0456);
    EXPECT_EQ (info.manufacturer, "Brindlecot");
    EXPECT_EQ (info.product, "Tessaphone");
    EXPECT_EQ (info.usagePage, 0xFF00);
    EXPECT_EQ (info.usage, 0x0001);
    EXPECT_EQ (info.interfaceNumber, hidemu::Emulator::kFirstInterfaceNumber);
}

TEST_F (DeviceLinkTest, OnlyTheMicrophonesVendorAndProductAreSearched)
{
    // Another HID device is listed first on the bus.
    emulator().setForeignDevicePresent (true);
    // Only the other device is left on the bus now, and it must not count as the microphone.
    emulator().unplug();
    EXPECT_FALSE (hid::isDevicePresent());
    EXPECT_TRUE (hid::getDeviceInfo().path.isEmpty());

    emulator().plug();
    EXPECT_TRUE (hid::isDevicePresent());
    // The other device is listed first, so taking the first entry of an unfiltered list would give
    // the wrong product here.
    EXPECT_EQ (hid::getDeviceInfo().productId, 0x30D2);
}

// The device that connect returns and the one getDevice gives afterwards share one handle, and
// only a single path is opened on the way.
TEST_F (DeviceLinkTest, ConnectOpensTheEntrysPathAndBecomesTheCurrentDevice)
{
    const auto info = hid::getDeviceInfo();
    const auto device = hid::connect (info);

    ASSERT_NE (device.getHandle(), nullptr);
    EXPECT_TRUE (hid::isConnected());
    EXPECT_EQ (device.getInfo(), info);
    EXPECT_EQ (hid::getDevice().getHandle(), device.getHandle());
    EXPECT_EQ (hid::getDevice().getInfo(), info);
    EXPECT_EQ (emulator().getOpenedPaths(), std::vector<std::string> { hidemu::Emulator::interfacePath (0) });
    EXPECT_EQ (emulator().getOpenHandleCount(), 1);

    // Set through the returned device, then checked in the emulator by handle, so the setting must
    // have reached the handle that is open.
    EXPECT_TRUE (device.setNonBlocking().wasOk());
    EXPECT_TRUE (emulator().isHandleNonBlocking (device.getHandle()));
}

// Being listed and being openable are separate: presence stays true here while connecting fails,
// so a caller has to check the handle and not just the presence.
TEST_F (DeviceLinkTest, DeviceThatEnumeratesButCannotBeOpenedLeavesTheLinkClosed)
{
    auto faults = hidemu::Emulator::Faults {};
    faults.openRefused = true;
    emulator().setFaults (faults);

    ASSERT_TRUE (hid::isDevicePresent());
    const auto device = connectAsPanel();

    EXPECT_EQ (device.getHandle(), nullptr);
    EXPECT_FALSE (hid::isConnected());
    EXPECT_EQ (hid::getDevice().getHandle(), nullptr);
    EXPECT_EQ (emulator().getOpenHandleCount(), 0);

    // Nothing reaches hidapi with the null handle.
    hid::Report report {};
    // Both calls must fail in the link itself. The transfer count of 0 shows that neither went on
    // to the library.
    EXPECT_TRUE (hid::getDevice().getFeatureReport (report.data()).failed());
    EXPECT_TRUE (hid::getDevice().sendFeatureReport (report.data()).failed());
    EXPECT_EQ (emulator().getTransferCount(), 0);

    // Once the device lets itself be opened, the next try succeeds.
    emulator().setFaults ({});
    EXPECT_NE (connectAsPanel().getHandle(), nullptr);
    EXPECT_TRUE (hid::isConnected());
}

// A connect that fails does not fall back to the old connection: the old handle is closed all the
// same, and only the info of the last successful open remains.
TEST_F (DeviceLinkTest, FailedOpenKeepsThePreviousDeviceInfoAndClosesTheOldHandle)
{
    emulator().setReleaseNumber (0x0100);
    const auto first = hid::getDeviceInfo();
    ASSERT_NE (hid::connect (first).getHandle(), nullptr);

    // The new release number tells the two infos apart: 0x0100 belongs to the device that was
    // opened, 0x0200 to the one refused.
    emulator().setReleaseNumber (0x0200);
    auto faults = hidemu::Emulator::Faults {};
    faults.openRefused = true;
    emulator().setFaults (faults);
    const auto second = hid::getDeviceInfo();
    const auto device = hid::connect (second);

    EXPECT_EQ (device.getHandle(), nullptr);
    EXPECT_FALSE (hid::isConnected());
    EXPECT_EQ (emulator().getOpenHandleCount(), 0);
    EXPECT_EQ (device.getInfo(), first);
    EXPECT_EQ (hid::getDevice().getInfo().releaseNumber, 0x0100);
}

// Walks through a lost and regained connection. The link does no checking of its own, so the loss
// shows only in the presence query and in failing transfers, and the caller has to connect again.
TEST_F (DeviceLinkTest, UnplugAndReplugReconnectsWithAtMostOneHandleOpen)
{
    const auto before = connectAsPanel();
    ASSERT_NE (before.getHandle(), nullptr);

    emulator().unplug();

    // The link does not notice by itself: it stays open on the kept handle.
    EXPECT_FALSE (hid::isDevicePresent());
    EXPECT_TRUE (hid::isConnected());
    EXPECT_EQ (hid::getDevice().getHandle(), before.getHandle());
    juce::Result read = juce::Result::ok();
    // The read fails although isConnected still says true: that call tells whether a handle is
    // held, not whether the device answers.
    readState (&read);
    EXPECT_TRUE (read.failed());

    emulator().plug();
    ASSERT_TRUE (hid::isDevicePresent());
    const auto after = connectAsPanel();

    ASSERT_NE (after.getHandle(), nullptr);
    EXPECT_TRUE (hid::isConnected());
    EXPECT_EQ (emulator().getOpenHandleCount(), 1);
    EXPECT_EQ (emulator().getPeakOpenHandleCount(), 1); // the kept handle was closed before opening anew
    // The emulator's list of opened paths keeps closed ones too, so the two connects give two
    // entries while only one handle is open.
    EXPECT_EQ (emulator().getOpenedPaths().size(), 2u);

    // The same result variable still holds the failure from above, so a successful read has to
    // overwrite it.
    readState (&read);
    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
}

// No disconnect is needed between the two calls. Two opened paths but one open handle show that
// the second connect opened anew and that the first handle was not leaked.
TEST_F (DeviceLinkTest, ConnectWhileConnectedReplacesTheHandle)
{
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);

    EXPECT_TRUE (hid::isConnected());
    EXPECT_EQ (emulator().getOpenHandleCount(), 1);
    EXPECT_EQ (emulator().getOpenedPaths().size(), 2u);
}

// The info outlives the handle, so a filled-in info does not mean that a device is open;
// isConnected or the handle tells that.
TEST_F (DeviceLinkTest, DisconnectClosesTheHandleAndKeepsTheInfo)
{
    const auto info = hid::getDeviceInfo();
    ASSERT_NE (hid::connect (info).getHandle(), nullptr);

    hid::disconnect();
    EXPECT_FALSE (hid::isConnected());
    EXPECT_EQ (hid::getDevice().getHandle(), nullptr);
    EXPECT_EQ (hid::getDevice().getInfo(), info);
    EXPECT_EQ (emulator().getOpenHandleCount(), 0);

    hid::disconnect(); // a second close would reach hidapi with a closed handle
    EXPECT_EQ (emulator().getInvalidHandleUses(), 0);
}

// However many interfaces are listed, the link opens the first, and commands and state reads both
// go through it.
TEST_F (DeviceLinkTest, SeveralInterfacesAreReachedThroughTheFirstListed)
{
    for (int count : { 1, 2, 3, hidemu::Emulator::kMaxInterfaces })
    {
        SCOPED_TRACE (count);
        // Each round starts afresh. The link gives its handle back before the emulator is reset,
        // and the reset clears the received reports, so that the check for exactly one report
        // below holds in each round.
        hid::disconnect();
        emulator().reset();
        emulator().setInterfaceCount (count);

        const auto info = hid::getDeviceInfo();
        EXPECT_EQ (info.path, juce::String (hidemu::Emulator::interfacePath (0)));
        EXPECT_EQ (info.interfaceNumber, hidemu::Emulator::kFirstInterfaceNumber);
        ASSERT_NE (hid::connect (info).getHandle(), nullptr);

        EXPECT_TRUE (send (hid::ControlCommand::micGain, 23).wasOk());
        juce::Result read = juce::Result::ok();
        const auto state = readState (&read);
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
        EXPECT_EQ (state[hid::stateByte::micGain], 23);

        const auto received = emulator().getReceivedReports();
        ASSERT_EQ (received.size(), 1u);
        // Checked at the receiving end, so a report sent through another interface would be
        // noticed even if the state came out right.
        EXPECT_EQ (received[0].interfaceNumber, hidemu::Emulator::kFirstInterfaceNumber);
    }
}

// The handle is closed first, so none is open when the library exits. No call starts the library
// again explicitly: the next presence query has to do so by itself, and connecting must work after
// it.
TEST_F (DeviceLinkTest, ShutdownReleasesTheLibraryWhichStartsAgainOnTheNextCall)
{
    ASSERT_NE (connectAsPanel().getHandle(), nullptr);
    hid::disconnect();
    hid::shutdownLibrary();
    EXPECT_EQ (emulator().getExitCount(), 1);

    EXPECT_TRUE (hid::isDevicePresent());
    EXPECT_NE (connectAsPanel().getHandle(), nullptr);
}
} // namespace
