// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The converter window's pictures, painted at their final sizes.
namespace tessaphone::artwork
{
struct Picture
{
    juce::String fileName; // e.g. "TPC_background.png"
    juce::Image image;
};

std::vector<Picture> paintAll();
} // namespace tessaphone::artwork
