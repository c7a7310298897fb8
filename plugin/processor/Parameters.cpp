// SPDX-License-Identifier: GPL-3.0-or-later
#include "Parameters.h"

namespace tessaphone::params
{
// Passes the whole table, with its row count, to the two-argument overload.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout() { return createLayout (table.data(), table.size()); }
} // namespace tessaphone::params
