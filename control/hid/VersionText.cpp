// SPDX-License-Identifier: GPL-3.0-or-later
#include "VersionText.h"

namespace hid
{
juce::String versionText (juce::uint16 releaseNumber)
{
    const auto digits = juce::String::toHexString (static_cast<int> (releaseNumber)).toLowerCase();
    // The point follows the first digit however many there are: 0x1234 gives "1.234" and 0 gives
    // "0.".
    return digits.substring (0, 1) + "." + digits.substring (1);
}

juce::String versionLabelText (const juce::String& versionDigits)
{
    return "v" + versionDigits;
}
} // namespace hid
