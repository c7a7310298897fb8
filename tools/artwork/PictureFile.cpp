// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureFile.h"

#include <iostream>

namespace tessaphone::artwork
{
// Encodes an image as PNG into an empty file: the old file is deleted first, because
// FileOutputStream opens an existing file at its end and would append to it.
bool writePicture (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return true;
}
} // namespace tessaphone::artwork
