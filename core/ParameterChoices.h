// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choice parameters' indices, without the framework, so that layout facts and build-time
// tools can name them too. Their texts live in the parameter table.
namespace tessaphone::params
{
// Output choices, as indices of the "output" parameter.
enum Output
{
    ambiX2 = 0,
    ambiX1 = 1,
    fuMa2 = 2,
    fuMa1 = 3,
    virtualMicrophone = 4,
    midSide = 5
};

// Filter choices, as indices of the "filter" parameter.
enum Filter
{
    type1 = 0,
    type2 = 1,
    type1LN = 2,
    type2LN = 3,
    previousCustom = 4,
    custom = 5
};

// Mounting choices, as indices of the "orientation" parameter.
enum Orientation
{
    upright = 0,
    inverted = 1,
    endFire = 2
};

// Microphone types, as indices of the "micType" parameter.
enum MicType
{
    basic = 0,
    maxRE = 1,
    inPhase = 2,
    figureOfEight = 3
};

// Mid-side output, as indices of the "msOutput" parameter.
enum MidSideOutput
{
    leftRight = 0,
    midAndSide = 1
};

// High-pass corner frequencies in hertz, by index of the "hpCutoff" parameter; the choice
// texts name the same numbers (a test holds them together).
inline constexpr float highPassCutoffsHz[] = { 80.0f, 120.0f, 160.0f };
} // namespace tessaphone::params
