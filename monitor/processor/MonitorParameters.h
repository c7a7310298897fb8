// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ParameterSpec.h"

#include <array>

// The binaural monitor's host parameters in one table. The head's orientation follows the
// converter's rotation: yaw, pitch and roll in degrees with its ranges and senses, so that
// the same values turn the scene the same way in both plug-ins.
namespace tessaphone::monitor::params
{
using tessaphone::params::Kind;
using tessaphone::params::Spec;

namespace id
{
inline constexpr const char* yaw = "yaw";
inline constexpr const char* pitch = "pitch";
inline constexpr const char* roll = "roll";
inline constexpr const char* flipYaw = "flipYaw";
inline constexpr const char* flipPitch = "flipPitch";
inline constexpr const char* flipRoll = "flipRoll";
inline constexpr const char* inputFormat = "inputFormat";
} // namespace id

// Input format choices.
enum InputFormat
{
    ambiX = 0,
    fuMa = 1
};

inline constexpr int numParameters = 7;

// Host order = creation order.
inline constexpr std::array<Spec, numParameters> table { {
    { id::yaw, "Yaw", Kind::floating, -180.0f, 180.0f, 0.1f, 0.0f, "deg", {} },
    { id::pitch, "Pitch", Kind::floating, -45.0f, 45.0f, 0.1f, 0.0f, "deg", {} },
    { id::roll, "Roll", Kind::floating, -45.0f, 45.0f, 0.1f, 0.0f, "deg", {} },
    { id::flipYaw, "Flip Yaw", Kind::boolean, 0, 1, 1, 0.0f, "", {} },
    { id::flipPitch, "Flip Pitch", Kind::boolean, 0, 1, 1, 0.0f, "", {} },
    { id::flipRoll, "Flip Roll", Kind::boolean, 0, 1, 1, 0.0f, "", {} },
    { id::inputFormat, "Input Format", Kind::choice, 0, 0, 0, 0.0f, "", { "ambiX (ACN, SN3D)", "FuMa" }, { "ambiX", nullptr } },
} };

enum Index
{
    yaw,
    pitch,
    roll,
    flipYaw,
    flipPitch,
    flipRoll,
    inputFormat
};

static_assert (tessaphone::params::isComplete (table), "every parameter needs an entry in the table");
static_assert (inputFormat == numParameters - 1, "the indices follow the table");

inline juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    return tessaphone::params::createLayout (table.data(), table.size());
}
} // namespace tessaphone::monitor::params
