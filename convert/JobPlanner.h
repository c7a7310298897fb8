// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConvertSettings.h"

#include <vector>

namespace tessaphone::convert
{
// One take to convert, or a file that is skipped or cannot be converted, with the reason.
struct ConversionJob
{
    enum class Kind
    {
        convert,
        skip,
        fail
    };

    Kind kind = Kind::convert;
    juce::String name;              // as shown: the file's path below the folder given, or its name
    juce::Array<juce::File> inputs; // one 8-channel file, or eight mono files from capsule 1 to 8
    juce::File output;
    juce::String reason;  // why it is skipped or fails
    bool grouped = false; // eight mono files recognised by their names as one take
};

// Turns the command line's inputs into jobs. Folders contribute their audio files (with
// --recursive, those below them too; the output folder is left out); a folder's files that
// are not A-format, or whose output exists (without --force), are skipped. Mono files named
// TAKE_Tr1 ... TAKE_Tr8 or TAKE-1 ... TAKE-8 (same folder and extension) become one take;
// mono files of such names that are not exactly tracks 1 to 8 fail when named on the command
// line and are skipped in a folder. All output names are planned here, before any job starts: a
// take whose output file (or one of its --split files) is already the output of an earlier take
// in the run fails, with both named; the earlier one is converted. A take whose output would
// replace an input of the run fails too.
std::vector<ConversionJob> planJobs (const ConvertSettings& settings);
} // namespace tessaphone::convert
