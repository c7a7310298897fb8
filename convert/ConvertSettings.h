// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmbisonicLayout.h"

#include <juce_core/juce_core.h>

#include <map>

namespace tessaphone::convert
{
// Everything one run of the converter needs, as parsed from its command line.
struct ConvertSettings
{
    // Samples per processor call; the processor is prepared for this block size.
    static constexpr int defaultBlockSize = 4096;

    // Output container: a WAV file, written as RF64 when it would pass WAV's 4 GiB limit, or always RF64.
    enum class Container
    {
        wav,
        rf64
    };

    juce::Array<juce::File> inputs; // files or folders
    juce::File output;              // set with -o (one take only)
    juce::File outputDir;           // set with --out-dir; empty: next to each input
    bool force = false;
    bool quiet = false;
    bool sevenPointOneInput = false;
    bool monoSet = false;     // the inputs are the eight mono files of one take, capsules 1-8 in order
    bool recursive = false;   // folders are searched below their top level too
    bool split = false;       // one mono file per output channel
    bool keepMetadata = true; // bext, iXML and the descriptive chunks carried over
    Container container = Container::wav;
    int bits = 32; // 32: float, 24: integer
    int jobs = 0;  // 0: one per core
    int blockSize = defaultBlockSize;
    juce::File customFilter;

    // --output binaural: the processor renders ambiX 2nd order and a binaural decoder designed
    // from a SOFA set (`hrtf`, or the installed default when empty) turns it into two ears.
    bool binaural = false;
    juce::File hrtf;

    // Bytes of audio data above which a WAV output is written as RF64 instead: WAV's sizes are
    // 32-bit, and the header and chunks need room too. Lowered only by tests.
    juce::int64 rf64Threshold = 0xffffffffLL - (16 << 20);

    // Denormalised parameter values by parameter ID; parameters not named keep their defaults.
    std::map<juce::String, float> parameters;

    // The output choice's channel count: 9, 4 or 2.
    int outputChannels() const;

    // The processor's output channels: the output's, or ambiX 2nd order's nine for binaural.
    int processorChannels() const { return binaural ? ambisonic::maxChannels : outputChannels(); }
    juce::String outputSuffix() const;

    // The output choice's text ("ambiX 2nd Order") and its channels' names in file order.
    juce::String outputName() const;
    juce::StringArray outputChannelNames() const;

    // Where the take named `takeName`, found in `inputFolder` (`subfolder` below a folder given
    // on the command line), is written: -o, else --out-dir with the subfolder mirrored, else
    // beside the input.
    juce::File outputFileFor (const juce::File& input) const;
    juce::File outputFileFor (const juce::String& takeName, const juce::File& inputFolder, const juce::String& subfolder) const;

    // The files one output becomes: itself, or one per channel with --split (NAME_W.wav, ...).
    juce::Array<juce::File> outputFilesFor (const juce::File& output) const;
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
