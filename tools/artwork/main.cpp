// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the converter window's artwork as PNG files into a folder, or, with --check, compares
// the committed files in that folder with what it paints (exit status 1 when any differs).
#include "Artwork.h"
#include "PictureFile.h"

#include <iostream>

namespace
{
// Largest per-channel difference between two images of the same size, or -1 when the sizes differ.
int difference (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;

    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Premultiplied, as the pixels are stored and composited.
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            largest = juce::jmax (largest, std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()));
            largest = juce::jmax (largest, std::abs ((int) p.getBlue() - (int) q.getBlue()), std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
        }
    return largest;
}
} // namespace

int main (int argc, char** argv)
{
    const bool check = argc == 3 && juce::String (argv[1]) == "--check";
    if (! (argc == 2 || check))
    {
        std::cerr << "usage: tessaphone-artwork [--check] FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));
    if (! check && ! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    for (const auto& picture : tessaphone::artwork::paintAll())
    {
        const auto file = folder.getChildFile (picture.fileName);

        if (check)
        {
            // The committed file must decode to exactly what the painted picture decodes to once
            // written as PNG (the writer's alpha rounding applies to both alike).
            juce::MemoryOutputStream encoded;
            juce::PNGImageFormat().writeImageToStream (picture.image, encoded);
            const auto painted = juce::ImageFileFormat::loadFrom (encoded.getData(), encoded.getDataSize());
            const auto d = difference (juce::ImageFileFormat::loadFrom (file), painted);
            if (d != 0)
            {
                std::cerr << file.getFullPathName() << (d < 0 ? ": missing or wrong size" : ": differs from what the generator paints (by " + std::to_string (d) + ")") << "\n";
                ++failures;
            }
            continue;
        }

        if (! tessaphone::artwork::writePicture (file, picture.image))
            return 1;
    }

    if (check)
        std::cout << (failures == 0 ? "artwork up to date\n" : "artwork out of date: run tessaphone-artwork on the folder\n");
    return failures == 0 ? 0 : 1;
}
