// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include <array>
#include <string>

namespace tessaphone::filterdesign
{

// The four filter families; they differ in near-field reference distance and in the
// gain limit of the second-order rows.
enum class Family
{
    Type1,
    Type2,
    Type1LN,
    Type2LN
};

constexpr std::array<Family, 4> allFamilies { Family::Type1, Family::Type2, Family::Type1LN, Family::Type2LN };
constexpr auto supportedRates = ambisonic::supportedSampleRates;

// Display name, e.g. "Type 1 LN".
std::string familyName (Family family);

// Near-field reference distance in metres (1 m for Type 1, 2 m for Type 2).
double referenceDistance (Family family);

// True for the low-noise families.
bool isLowNoise (Family family);

// Gain limit (dB) used for the regularisation of a row; rows 0-3 use 30 dB, rows 4-7
// use 25 dB or, in the low-noise families, 15 dB.
double rowGainLimitDb (Family family, int row);

// The non-LN family that shares its rows 0-3 with the given family.
Family baseFamily (Family family);

// Number of frames of the filters at a sample rate; throws for unsupported rates.
int filterLength (int sampleRate);

// Modelling delay in samples: round(10 ms * rate).
int modellingDelay (int sampleRate);

// File name of a set, e.g. "Type1LN_48000.wav".
std::string filterFileName (Family family, int sampleRate);

} // namespace tessaphone::filterdesign
