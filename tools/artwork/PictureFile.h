// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessaphone::artwork
{
// Writes `image` as a PNG file in place of `file` and prints its path and size; on failure
// prints why and returns false. Both artwork generators write their pictures through it.
bool writePicture (const juce::File& file, const juce::Image& image);
} // namespace tessaphone::artwork
