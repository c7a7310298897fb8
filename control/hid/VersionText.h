// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace hid
{
// Version digits shown while no device is connected.
inline const juce::String kAbsentVersionText { "-" };

// The device release number as lower-case hexadecimal without leading zeros, with a point after the
// first digit: 0x0123 gives "1.23", 0x0005 gives "5.".
juce::String versionText (juce::uint16 releaseNumber);

// The text of the version label: "v" followed by the version digits (or by kAbsentVersionText).
juce::String versionLabelText (const juce::String& versionDigits);
} // namespace hid
