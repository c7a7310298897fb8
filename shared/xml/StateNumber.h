// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tessaphone
{
// A number from a stored state's text. The framework's own reader multiplies its exponent in a
// plain int and overflows on digits enough (undefined behaviour, and a wrong value); this one
// reads a value too large for a double as the largest double of its sign and one too small as
// zero, so that a caller clamping to a range clamps it. "inf" and "nan" read as what they say;
// text that is not a number reads as 0, as the framework reads it.
double readStateNumber (const juce::String& text);
} // namespace tessaphone
