// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the control panel's images as PNG files into the folder given as argument.
#include "ControlArtwork.h"
#include "PictureFile.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tessaphone-control-artwork OUTPUT_FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& picture : tessaphone::controlartwork::paintAll())
    {
        if (! tessaphone::artwork::writePicture (folder.getChildFile (picture.fileName), picture.image))
            return 1;
    }
    return 0;
}
