// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The control panel's artwork: the 576 x 360 background with its dial faces, scales, captions,
// value fields and meter bar; the dial icons; the mute button and the selector pills in both
// states; a preview of the whole panel and the maker's logo (also the application's icon).
namespace tessaphone::controlartwork
{
struct Picture
{
    juce::String fileName;
    juce::Image image;
};

std::vector<Picture> paintAll();
} // namespace tessaphone::controlartwork
