// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterChoices.h"
#include "ParameterSpec.h"

#include <array>

// The converter's sixteen host parameters in one table: IDs, names, ranges, defaults and
// labels. The processor, the editor and the command-line tools all read from here.
namespace tessaphone::params
{
namespace id
{
// Fixes the host parameters at compile time, tying together an ID string, a table row and an index
// for each. The processor walks the table once at construction to collect raw value pointers in
// row order, and later picks from them by index. Saved state is matched by ID string instead, so
// renaming an ID drops that parameter's value from existing projects, while moving a row does not.
inline constexpr const char* trim = "trim";
inline constexpr const char* yaw = "yaw";
inline constexpr const char* pitch = "pitch";
inline constexpr const char* roll = "roll";
inline constexpr const char* orientation = "orientation";
inline constexpr const char* output = "output";
inline constexpr const char* filter = "filter";
inline constexpr const char* highPass = "highPass";
inline constexpr const char* activateR = "activateR";
inline constexpr const char* micWidth = "micWidth";
inline constexpr const char* micPattern = "micPattern";
inline constexpr const char* micType = "micType";
inline constexpr const char* hpCutoff = "hpCutoff";
inline constexpr const char* msPattern = "msPattern";
inline constexpr const char* msBalance = "msBalance";
inline constexpr const char* msOutput = "msOutput";
} // namespace id

// Also sizes the processor's array of raw value pointers and its check for duplicate IDs on
// restore. More rows than this do not compile; fewer would leave empty rows at the end of the
// table.
inline constexpr int numParameters = 16;

// Host order = creation order.
inline constexpr std::array<Spec, numParameters> table { {
    { id::trim, "Trim", Kind::floating, -20.0f, 20.0f, 0.1f, 0.0f, "dB", {} },
    { id::yaw, "Rotation", Kind::floating, -180.0f, 180.0f, 0.1f, 0.0f, "deg", {} },
    { id::pitch, "Tilt (Pitch)", Kind::floating, -45.0f, 45.0f, 0.1f, 0.0f, "deg", {} },
    { id::roll, "Roll", Kind::floating, -45.0f, 45.0f, 0.1f, 0.0f, "deg", {} },
    { id::orientation, "Mic Orientation", Kind::choice, 0, 0, 0, 0.0f, "", { "Upright", "Invert", "End Fire" } },
    { id::output, "Output", Kind::choice, 0, 0, 0, 0.0f, "", { "ambiX 2nd Order", "ambiX 1st Order", "FuMa 2nd Order", "FuMa 1st Order", "Virtual Microphone", "Mid-Side" }, { nullptr, nullptr, nullptr, nullptr, "Virtual Mic", nullptr } },
    { id::filter, "Filter", Kind::choice, 0, 0, 0, 0.0f, "", { "Type 1", "Type 2", "Type 1 LN", "Type 2 LN", "Previous Custom Filter", "Custom" }, { nullptr, nullptr, nullptr, nullptr, "none", nullptr } },
    { id::highPass, "High Pass Active", Kind::boolean, 0, 1, 1, 0.0f, "", {} },
    { id::activateR, "Activate R Channel", Kind::boolean, 0, 1, 1, 0.0f, "", {} },
    { id::micWidth, "Mic Width", Kind::floating, 0.0f, 180.0f, 0.5f, 90.0f, "deg", {} },
    { id::micPattern, "Mic Pattern", Kind::floating, 0.0f, 1.0f, 0.01f, 0.5f, "", {} },
    { id::micType, "Mic Type", Kind::choice, 0, 0, 0, 3.0f, "", { "Basic", "Max rE", "In-Phase", "Figure 8" } },
    { id::hpCutoff, "High Pass Cut-off", Kind::choice, 0, 0, 0, 0.0f, "", { "80 Hz", "120 Hz", "160 Hz" } },
    { id::msPattern, "Mid-Side Pattern", Kind::floating, 0.0f, 2.0f, 0.01f, 1.0f, "", {} },
    { id::msBalance, "Mid-Side Balance", Kind::floating, -1.0f, 1.0f, 0.01f, 0.0f, "", {} },
    { id::msOutput, "Mid-Side Output", Kind::choice, 0, 0, 0, 0.0f, "", { "Stereo", "M-S" }, { "L-R", nullptr } },
} };

// Indices into the table, in host order.
enum Index
{
    // Unscoped, so these names sit directly in params; the ID strings of the same names need the
    // nested namespace id to avoid a clash.
    trim,
    yaw,
    pitch,
    roll,
    orientation,
    output,
    // After a successful load with "Custom" selected (choice 5), the processor sets this parameter
    // to "Previous Custom Filter" (choice 4) itself.
    filter,
    highPass,
    activateR,
    micWidth,
    micPattern,
    micType,
    // Holds a choice index, not a frequency: 0 selects "80 Hz" and 2 selects "160 Hz".
    hpCutoff,
    msPattern,
    msBalance,
    msOutput
};

// Every entry filled in, and the indices above naming the table's rows in order.
static_assert (isComplete (table), "every parameter needs an entry in the table");
// Counting from trim at 0, msOutput is 15. An index inserted ahead of it makes it 16, which stops
// the build until the table's size and this literal are raised too.
static_assert (numParameters == 16 && msOutput == numParameters - 1, "the indices follow the table");

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace tessaphone::params
