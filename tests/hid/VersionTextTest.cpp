// SPDX-License-Identifier: GPL-3.0-or-later
// The version label, from the release number that the enumeration reports.
#include "HidLinkFixture.h"
#include "hid/VersionText.h"

namespace
{
// The examples pin one rule: the hex digits without leading zeros, with a dot after the first. So
// 0x0123 gives "123" and then v1.23, while 0x0005 has a single digit and ends in the dot, v5.
struct VersionCase
{
    juce::uint16 releaseNumber;
    const char* label;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its number
// instead of dumping its bytes.
void PrintTo (const VersionCase& c, std::ostream* os) { *os << std::hex << "0x" << c.releaseNumber; }

class VersionTextTest : public HidLinkFixture, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P (VersionTextTest, LabelFromTheEnumeratedReleaseNumber)
{
    // Set here, after the fixture's reset and before the enumeration that has to report it.
    emulator().setReleaseNumber (GetParam().releaseNumber);
    const auto info = hid::getDeviceInfo();

    EXPECT_EQ (hid::versionLabelText (hid::versionText (info.releaseNumber)), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P (Examples, VersionTextTest,
                          ::testing::Values (VersionCase { 0x0100, "v1.00" },
                                             VersionCase { 0x0123, "v1.23" },
                                             VersionCase { 0x1234, "v1.234" },
                                             VersionCase { 0x0005, "v5." },
                                             VersionCase { 0x0000, "v0." },
                                             VersionCase { 0x0010, "v1.0" },
                                             VersionCase { 0x00ab, "va.b" },
                                             VersionCase { 0xffff, "vf.fff" }));

TEST (VersionLabelTest, NoDeviceShowsADash)
{
    EXPECT_EQ (hid::versionLabelText (hid::kAbsentVersionText), "v-");
}
} // namespace
