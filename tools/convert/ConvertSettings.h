// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace tessaphone::convert
{
// Everything one run of the converter needs, as parsed from its command line.
struct ConvertSettings
{
    juce::Array<juce::File> inputs;
    juce::File output;    // set with -o (one input only)
    juce::File outputDir; // set with --out-dir; empty: next to each input
    bool force = false;
    bool quiet = false;
    bool sevenPointOneInput = false;
    int bits = 32; // 32: float, 24: integer
    int jobs = 0;  // 0: one per core
    int blockSize = 1024;
    juce::File customFilter;

    // Denormalised parameter values by parameter ID; parameters not named keep their defaults.
    std::map<juce::String, float> parameters;

    // The output choice's channel count: 9, 4 or 2.
    int outputChannels() const;
    juce::String outputSuffix() const;
    juce::File outputFileFor (const juce::File& input) const;
};

struct ParseResult
{
    enum class Action
    {
        convert,
        help,
        error
    };

    Action action = Action::convert;
    juce::String message;
    ConvertSettings settings;
};

ParseResult parseCommandLine (const juce::StringArray& arguments);

// The --help text, with each parameter's range and default from the parameter table.
juce::String helpText();
} // namespace tessaphone::convert
