// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the twenty filter sets (four families x five sample rates) as WAV files.

#include "FilterDesigner.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace tessaphone::filterdesign;

namespace
{
// Runs the filter designer from the command line. main collects the rates and one output
// directory, then designs the sets rate by rate and writes each as a WAV file with a summary line
// on stdout. Wrong arguments print the usage and return 2, while an exception during design or
// writing returns 1 and leaves the files already written in place.
void usage()
{
    std::cerr << "usage: tessaphone-filter-design [--rate HZ]... OUTPUT_DIR\n"
                 "Designs the A-to-B filter sets from the array model and writes them to OUTPUT_DIR.\n"
                 "Without --rate, all supported rates are written.\n";
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> rates;
    std::string outputDir;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The option may be repeated; each use adds a rate.
        if (arg == "--rate" && i + 1 < argc)
            rates.push_back (std::atoi (argv[++i]));
        else if (arg == "-h" || arg == "--help")
        {
            usage();
            return 0;
        }
        else if (outputDir.empty() && arg.rfind ("--", 0) != 0)
            outputDir = arg;
        else
        {
            // Reached by a second directory, an unknown option starting with two dashes, or a
            // --rate with no value after it.
            usage();
            return 2;
        }
    }
    if (outputDir.empty())
    {
        usage();
        return 2;
    }
    if (rates.empty())
        rates.assign (supportedRates.begin(), supportedRates.end());

    try
    {
        // One designer serves all rates.
        const FilterDesigner designer;
        for (int rate : rates)
        {
            for (const FilterSet& set : designer.designRate (rate))
            {
                // Largest tap magnitude over all channels, taken from the floating-point set
                // before toPcm converts it.
                double peak = 0.0;
                for (int ch = 0; ch < FilterSet::numChannels; ++ch)
                    for (int n = 0; n < set.length(); ++n)
                        peak = std::max (peak, std::abs (set.channel (ch)[n]));
                const std::string path = outputDir + "/" + filterFileName (set.family(), rate);
                WavFile::write (path, set.toPcm());
                std::cout << path << "  (" << familyName (set.family()) << ", " << rate << " Hz, " << set.length()
                          << " frames, peak " << peak << ")\n";
            }
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "tessaphone-filter-design: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
