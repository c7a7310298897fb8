// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterFamily.h"

#include <cmath>
#include <stdexcept>

namespace tessaphone::filterdesign
{

// Holds the fixed properties of each filter family and sample rate as stateless lookups: names,
// distances, gain limits, lengths, delay and file names. A new family or rate has to be entered in
// each switch that lists them.
std::string familyName (Family family)
{
    switch (family)
    {
        case Family::Type1: return "Type 1";
        case Family::Type2: return "Type 2";
        case Family::Type1LN: return "Type 1 LN";
        case Family::Type2LN: return "Type 2 LN";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    throw std::invalid_argument ("unknown filter family");
}

double referenceDistance (Family family)
{
    return (family == Family::Type1 || family == Family::Type1LN) ? 1.0 : 2.0;
}

bool isLowNoise (Family family)
{
    return family == Family::Type1LN || family == Family::Type2LN;
}

double rowGainLimitDb (Family family, int row)
{
    // Independent of the family, which is what lets a low-noise set share these rows with its base
    // family.
    if (row < 4)
        return 30.0;
    return isLowNoise (family) ? 15.0 : 25.0;
}

Family baseFamily (Family family)
{
    switch (family)
    {
        case Family::Type1LN: return Family::Type1;
        case Family::Type2LN: return Family::Type2;
        default: return family;
    }
}

// The lengths are tabulated and do not scale with the rate: 48 kHz uses 1024, but 96 kHz uses
// 2180, not 2048.
int filterLength (int sampleRate)
{
    switch (sampleRate)
    {
        case 44100: return 1023;
        case 48000: return 1024;
        case 88200: return 2021;
        case 96000: return 2180;
        case 192000: return 4396;
        default: throw std::invalid_argument ("unsupported sample rate " + std::to_string (sampleRate));
    }
}

int modellingDelay (int sampleRate)
{
    // Rounds because 0.010 is inexact in binary; 44100 gives 441.
    return static_cast<int> (std::lround (0.010 * sampleRate));
}

std::string filterFileName (Family family, int sampleRate)
{
    const std::string rate = std::to_string (sampleRate);
    switch (family)
    {
        case Family::Type1: return "AnechoicCompFilterFromMeasuredIRs_1m_scalarMatrix_" + rate + ".wav";
        case Family::Type2: return "AnechoicCompFilterFromMeasuredIRs_2m_scalarMatrix_" + rate + ".wav";
        case Family::Type1LN: return "Type1LN_" + rate + ".wav";
        case Family::Type2LN: return "Type2LN_" + rate + ".wav";
    }
    throw std::invalid_argument ("unknown filter family");
}

} // namespace tessaphone::filterdesign
