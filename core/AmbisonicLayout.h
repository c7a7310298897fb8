// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ParameterChoices.h"

#include <array>
#include <cmath>

// Channel facts of the capsule array and the output formats, read by the processor, the
// editor, the converter, the filter tools and the tests. Plain C++: no framework needed.
namespace tessaphone::ambisonic
{
// Eight capsule signals in, through an 8 x 8 filter matrix to the eight second-order
// components the array measures; the ninth, R, is synthesised from W.
inline constexpr int numCapsules = 8;
inline constexpr int numFilterRows = 8;

constexpr int channelsForOrder (int order) noexcept { return (order + 1) * (order + 1); }

inline constexpr int maxOrder = 2;
inline constexpr int maxChannels = channelsForOrder (maxOrder); // 9
inline constexpr int firstOrderChannels = channelsForOrder (1); // 4
inline constexpr int stereoChannels = 2;

// Channel names in file order: ACN (ambiX) and FuMa.
inline constexpr std::array<const char*, maxChannels> acnNames { "W", "Y", "Z", "X", "V", "T", "R", "S", "U" };
inline constexpr std::array<const char*, maxChannels> fumaNames { "W", "X", "Y", "Z", "R", "S", "T", "U", "V" };

// The ACN channel each filter row produces: all but R.
inline constexpr std::array<int, numFilterRows> acnOfFilterRow { 0, 1, 2, 3, 4, 5, 7, 8 };

// Where R sits in each channel order.
inline constexpr int acnR = 6;
inline constexpr int fumaR = 4;

// FuMa position of each ACN channel, and the gain from SN3D to FuMa's maxN weights.
inline constexpr std::array<int, maxChannels> fumaIndexOfAcn { 0, 2, 3, 1, 8, 6, 4, 5, 7 };
inline const std::array<float, maxChannels> fumaGainOfAcn { 1.0f / std::sqrt (2.0f), 1.0f, 1.0f, 1.0f,
                                                            2.0f / std::sqrt (3.0f), 2.0f / std::sqrt (3.0f), 1.0f,
                                                            2.0f / std::sqrt (3.0f), 2.0f / std::sqrt (3.0f) };

// What each output choice is.
constexpr bool isStereo (int output) noexcept
{
    return output == params::virtualMicrophone || output == params::midSide;
}

constexpr bool isFuMa (int output) noexcept { return output == params::fuMa2 || output == params::fuMa1; }

// The stereo outputs are derived from the full second-order field.
constexpr int orderOf (int output) noexcept
{
    return output == params::ambiX1 || output == params::fuMa1 ? 1 : maxOrder;
}

constexpr int outputChannels (int output) noexcept
{
    return isStereo (output) ? stereoChannels : channelsForOrder (orderOf (output));
}

// The output choice a host's bus of `channels` channels implies: the widest format it holds.
constexpr int outputForChannels (int channels) noexcept
{
    return channels >= maxChannels ? params::ambiX2 : (channels >= firstOrderChannels ? params::ambiX1 : params::virtualMicrophone);
}

// Sample rates with designed filter sets; others are refused by the converter.
inline constexpr std::array<int, 5> supportedSampleRates { 44100, 48000, 88200, 96000, 192000 };
} // namespace tessaphone::ambisonic
