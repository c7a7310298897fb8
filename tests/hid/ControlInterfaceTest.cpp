// SPDX-License-Identifier: GPL-3.0-or-later
// Which interface the device thread opens, and which state reports it accepts.
#include "hid/ControlInterface.h"

#include <gtest/gtest.h>

namespace
{
// Fills in the four fields these tests choose by and leaves the others at their defaults.
hid::DeviceInfo entry (const char* path, const char* serial, juce::uint16 usagePage, int interfaceNumber)
{
    hid::DeviceInfo info;
    info.path = path;
    info.serialNumber = serial;
    info.usagePage = usagePage;
    info.interfaceNumber = interfaceNumber;
    return info;
}

// A choice takes two steps: controlInterfaces narrows the list to control interfaces, then
// chooseControlInterface looks for the path in use, then for its serial number, and last takes the
// first one left.
TEST (ControlInterfaceTest, TheOneInUseStaysThenTheSameMicrophoneThenTheFirstListed)
{
    // In the paths, the letter stands for the microphone and the digit for the interface number,
    // except in "/a9", which is interface 4 of A at a new path. Only entries with usage page
    // 0xFF00 may be chosen.
    const auto audioA = entry ("/a3", "A", 0x000C, 3);
    const auto controlA = entry ("/a4", "A", 0xFF00, 4);
    const auto otherA = entry ("/a5", "A", 0xFF02, 5);
    const auto controlB = entry ("/b4", "B", 0xFF00, 4);
    const auto controlANewPath = entry ("/a9", "A", 0xFF00, 4);
    const auto noSerial = entry ("/n4", "", 0xFF00, 4);

    // An empty inUse means that nothing is in use yet. With "/a4" in use and "/b4" and "/a9"
    // listed, no path matches, but serial number A does, so "/a9" wins over the earlier "/b4".
    const struct
    {
        const char* name;
        std::vector<hid::DeviceInfo> listed;
        hid::DeviceInfo inUse;
        const char* chosen; // nullptr: none
    } cases[] = {
        { "nothing listed", {}, {}, nullptr },
        { "only other interfaces", { audioA, otherA }, {}, nullptr },
        { "the control interface, listed after the others", { otherA, audioA, controlA }, {}, "/a4" },
        { "two microphones, none in use yet", { controlB, audioA, controlA }, {}, "/b4" },
        { "two microphones, the second listed in use", { controlB, controlA }, controlA, "/a4" },
        { "the one in use at a new path", { controlB, controlANewPath }, controlA, "/a9" },
        { "the one in use gone", { audioA, controlB }, controlA, "/b4" },
        { "no serial numbers: by path", { controlB, noSerial }, noSerial, "/n4" },
        { "no serial numbers, path gone", { controlB }, noSerial, "/b4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto chosen = hid::chooseControlInterface (hid::controlInterfaces (c.listed), c.inUse);
        // Stops on a mismatch, so a chosen entry below always has an expected path to compare
        // with.
        ASSERT_EQ (chosen.has_value(), c.chosen != nullptr);
        if (chosen.has_value())
        {
            EXPECT_EQ (chosen->path, juce::String (c.chosen));
        }
    }
}

// A usage page of 0 on each entry leaves only the interface number to go by. A lists 5 and 3 and
// keeps 3; B lists 2 and 7 and keeps 2. The result follows the listing order of the entries kept,
// so "/b2" comes before "/a3".
TEST (ControlInterfaceTest, WithoutUsagePagesEachMicrophonesLowestInterfaceIsItsControlInterface)
{
    const std::vector<hid::DeviceInfo> listed { entry ("/a5", "A", 0, 5), entry ("/b2", "B", 0, 2), entry ("/a3", "A", 0, 3),
                                                entry ("/b7", "B", 0, 7) };
    const auto found = hid::controlInterfaces (listed);
    ASSERT_EQ (found.size(), 2u);
    EXPECT_EQ (found[0].path, "/b2");
    EXPECT_EQ (found[1].path, "/a3");
}

// The byte count is what a read returned. One byte short is refused like an empty read, and so is
// -1, which hidapi returns for an error.
TEST (ControlInterfaceTest, OnlyAWholeReportWithIdZeroIsAStateReport)
{
    hid::Report report {};
    const struct
    {
        int bytes;
        juce::uint8 reportId;
        bool accepted;
    } cases[] = { { 2056, 0, true }, { 2056, 1, false }, { 2055, 0, false }, { 19, 0, false }, { 1, 0, false }, { 0, 0, false }, { -1, 0, false } };

    for (const auto& c : cases)
    {
        report[0] = c.reportId;
        EXPECT_EQ (hid::isStateReport (report, c.bytes), c.accepted) << c.bytes << " bytes, ID " << (int) c.reportId;
    }
}
} // namespace
