// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the converter window's artwork as PNG files into the folder given as argument.
#include "Artwork.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tessaphone-artwork OUTPUT_FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& picture : tessaphone::artwork::paintAll())
    {
        const auto file = folder.getChildFile (picture.fileName);
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture.image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << " (" << picture.image.getWidth() << " x " << picture.image.getHeight() << ")\n";
    }
    return 0;
}
