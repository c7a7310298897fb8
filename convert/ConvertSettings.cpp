// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertSettings.h"
#include "AmbisonicLayout.h"

#include "Parameters.h"
#include "RegularFile.h"

#include <algorithm>

namespace tessaphone::convert
{
namespace
{
using namespace tessaphone::params;

// Friendly option names beside the parameter IDs, which are accepted too (--micWidth).
struct Alias
{
    // Spelt without leading dashes, which parseCommandLine strips before specForOption compares.
    // The comparison is exact, including case.
    const char* option;
    const char* parameterID;
};

const Alias aliases[] = {
    { "trim", id::trim },
    { "yaw", id::yaw },
    { "pitch", id::pitch },
    { "roll", id::roll },
    { "orientation", id::orientation },
    { "output", id::output },
    { "filter", id::filter },
    { "r-channel", id::activateR },
    { "mic-width", id::micWidth },
    { "mic-pattern", id::micPattern },
    { "mic-type", id::micType },
    { "ms-pattern", id::msPattern },
    { "ms-balance", id::msBalance },
    { "ms-output", id::msOutput },
};

// Short names for choice entries, beside their full texts.
struct ChoiceAlias
{
    const char* parameterID;
    const char* alias;
    // Position of the choice in choicesOf for this parameter; parseValue stores it, as a float, as
    // the parameter's value.
    int index;
};

// Order matters where a choice has two names: shortNamesOf lists the first ("vm", "ms") while
// parseValue accepts both. "ms" appears under two parameters, so a match has to compare the
// parameter ID as well. Aliases are written in lower case without "-" or ".", since parseValue
// strips those from the user's text and a name containing them could not match.
const ChoiceAlias choiceAliases[] = {
    { id::output, "ambix2", ambiX2 },
    { id::output, "ambix1", ambiX1 },
    { id::output, "fuma2", fuMa2 },
    { id::output, "fuma1", fuMa1 },
    { id::output, "vm", virtualMicrophone },
    { id::output, "virtual", virtualMicrophone },
    { id::output, "ms", midSide },
    { id::output, "midside", midSide },
    { id::orientation, "upright", upright },
    { id::orientation, "invert", inverted },
    { id::orientation, "endfire", endFire },
    { id::micType, "maxre", maxRE },
    { id::micType, "inphase", inPhase },
    { id::micType, "figure8", figureOfEight },
    { id::msOutput, "ms", midAndSide },
};

// Drops what is not a letter a to z, a digit, a point or a minus, spaces included: "80 Hz" becomes
// "80hz". Text made up of other characters comes out empty.
juce::String normalise (const juce::String& text)
{
    return text.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789.-");
}

// The names a choice parameter's first `count` choices take on the command line: the first
// alias of each, else its text in lower case without spaces.
juce::String shortNamesOf (Index parameter, int count = -1)
{
    // Indexing by `parameter` relies on the table standing in the order of Index.
    const auto& spec = table[(size_t) parameter];
    const auto choices = choicesOf (spec);
    juce::StringArray names;
    // A negative count means the whole list; a count given is used as it is, so it must not exceed
    // the number of choices.
    for (int i = 0; i < (count < 0 ? choices.size() : count); ++i)
    {
        auto name = normalise (choices[i]);
        for (const auto& alias : choiceAliases)
            if (juce::String (alias.parameterID) == spec.id && alias.index == i)
            {
                name = alias.alias;
                break;
            }
        names.add (name);
    }
    return names.joinIntoString ("|");
}

juce::String highPassCutoffsText()
{
    // This text is both what the help shows and what parseCommandLine splits to look up a
    // --high-pass value. The position in it becomes the hpCutoff value, so it has to keep one
    // entry per element of highPassCutoffsHz, in the same order.
    juce::StringArray cutoffs;
    for (auto hz : highPassCutoffsHz)
        cutoffs.add (juce::String (juce::roundToInt (hz)));
    return cutoffs.joinIntoString ("|");
}

// The pointer refers into `table` and is not owned by the caller. An unknown ID gives nullptr,
// which parseCommandLine turns into its "unknown option" error by way of specForOption.
const Spec* findSpec (const juce::String& parameterID)
{
    for (const auto& spec : table)
        if (parameterID == spec.id)
            return &spec;
    return nullptr;
}

// Friendly names are tried before parameter IDs, so an alias spelt like some parameter's ID would
// win over that ID.
const Spec* specForOption (const juce::String& option)
{
    for (const auto& alias : aliases)
        if (option == alias.option)
            return findSpec (alias.parameterID);
    return findSpec (option);
}

juce::String formatNumber (float value)
{
    // Whole values lose their decimal point: 24.0 is shown as "24", while 0.5 stays "0.5".
    return juce::String (value, 0).containsChar ('.') ? juce::String (value) : juce::String (juce::roundToInt (value));
}

juce::String validChoices (const Spec& spec)
{
    juce::StringArray texts;
    for (const auto& text : choicesOf (spec))
        texts.add ("\"" + text + "\"");
    return texts.joinIntoString (", ");
}

// Parses a value for one parameter; an error text on failure.
juce::String parseValue (const Spec& spec, const juce::String& text, float& value)
{
    const auto option = juce::String ("--") + spec.id;

    // In each case an empty string returned means success. The caller must not use `value` when an
    // error text comes back.
    switch (spec.kind)
    {
        case Kind::floating:
        {
            const auto trimmed = text.trim();
            // Without this test getFloatValue would turn a word such as "loud" into 0, and a
            // mistyped value could pass as a valid one. Letters other than e are refused, which
            // also keeps out "nan" and "inf".
            if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
                return "--" + juce::String (spec.id) + " expects a number, got \"" + text + "\"";

            // Written before the range test, so `value` has changed even when the range error is
            // returned. Both limits themselves are accepted.
            value = trimmed.getFloatValue();
            if (value < spec.minimum || value > spec.maximum)
                return "--" + juce::String (spec.id) + " must be between " + formatNumber (spec.minimum) + " and "
                    + formatNumber (spec.maximum) + ", got " + text;
            return {};
        }

        case Kind::boolean:
        {
            // normalise makes "ON" and " on " equal to "on".
            const auto t = normalise (text);
            if (t == "on" || t == "true" || t == "yes" || t == "1")
                value = 1.0f;
            else if (t == "off" || t == "false" || t == "no" || t == "0")
                value = 0.0f;
            else
                return option + " expects on or off, got \"" + text + "\"";
            return {};
        }

        case Kind::choice:
        {
            const auto choices = choicesOf (spec);
            // Hyphens and points are removed on both sides of the comparison, so their placing
            // does not matter: "Figure-8" becomes "figure8" and matches that alias of the
            // microphone type.
            const auto wanted = normalise (text).removeCharacters ("-.");

            // Full texts are tried before the aliases, so a choice's own text wins if an alias of
            // another choice were spelt the same. The value stored is the choice's index, not its
            // text.
            for (int i = 0; i < choices.size(); ++i)
                if (normalise (choices[i]).removeCharacters ("-.") == wanted)
                {
                    value = (float) i;
                    return {};
                }

            for (const auto& alias : choiceAliases)
                if (juce::String (alias.parameterID) == spec.id && wanted == alias.alias)
                {
                    value = (float) alias.index;
                    return {};
                }

            return "unknown value \"" + text + "\" for --" + juce::String (spec.id) + "; valid values: " + validChoices (spec);
        }
    }

    return {};
}
} // namespace

int ConvertSettings::outputChannels() const
{
    // Tested before the output parameter, because parseCommandLine sets that to ambiX 2nd order
    // for binaural: it then tells what the processor renders, not what is written to the file.
    if (binaural)
        return 2;

    // A parameter absent from the map stands for its default. The fallback here must agree with
    // those in outputSuffix, outputName and outputChannelNames, or the channel count, the file
    // name and the channel names would contradict one another.
    const auto it = parameters.find (id::output);
    return ambisonic::outputChannels (it == parameters.end() ? ambiX2 : (int) it->second);
}

juce::String ConvertSettings::outputSuffix() const
{
    if (binaural)
        return "binaural";

    const auto it = parameters.find (id::output);
    const int output = it == parameters.end() ? ambiX2 : (int) it->second;
    // Indexed by the output choice, so the order here must follow the order of those choices. The
    // limit below keeps an index outside 0 to 5 from reading past the array. These texts end up in
    // file names, so changing one changes which existing outputs a new run finds.
    const char* suffixes[] = { "ambix2", "ambix1", "fuma2", "fuma1", "vm", "ms" };
    return suffixes[juce::jlimit (0, 5, output)];
}

juce::String ConvertSettings::outputName() const
{
    if (binaural)
        return "binaural";

    const auto it = parameters.find (id::output);
    return choicesOf (table[Index::output])[it == parameters.end() ? ambiX2 : (int) it->second];
}

// Names are in channel order, one per channel of the output; outputFilesFor makes one file from
// each, so their number has to agree with outputChannels.
juce::StringArray ConvertSettings::outputChannelNames() const
{
    // Reads a choice parameter as an index, or gives the fallback when it was not set.
    const auto chosen = [this] (const char* parameterID, int fallback) {
        const auto it = parameters.find (parameterID);
        return it == parameters.end() ? fallback : (int) it->second;
    };

    if (binaural)
        return { "L", "R" };

    const int output = chosen (id::output, ambiX2);
    // Mid-side has two forms. With msOutput unset the fallback is leftRight, so the channels are
    // called M and S just when midAndSide was chosen.
    if (output == midSide && chosen (id::msOutput, leftRight) == midAndSide)
        return { "M", "S" };
    if (ambisonic::isStereo (output))
        return { "L", "R" };

    juce::StringArray names;
    // The name lists are read from the start, so a first-order output takes the leading names of
    // the same list as second order. FuMa and ambiX order their channels differently, hence the
    // two lists.
    for (int ch = 0; ch < ambisonic::outputChannels (output); ++ch)
        names.add ((ambisonic::isFuMa (output) ? ambisonic::fumaNames : ambisonic::acnNames)[(size_t) ch]);
    return names;
}

juce::File ConvertSettings::outputFileFor (const juce::File& input) const
{
    // With an empty subfolder the output goes straight into outputDir if there is one, else beside
    // the input.
    return outputFileFor (input.getFileNameWithoutExtension(), input.getParentDirectory(), {});
}

juce::File ConvertSettings::outputFileFor (const juce::String& takeName, const juce::File& inputFolder, const juce::String& subfolder) const
{
    // A file named with -o is used as it stands, without suffix or added extension. It would be
    // the same for every take, which is why parseCommandLine refuses -o for several inputs or a
    // folder.
    if (output != juce::File())
        return output;

    // The subfolder counts only together with outputDir. Take "a" as ambiX 2nd order with
    // outputDir "out" and subfolder "day1" gives out/day1/a-ambix2.wav; without outputDir it gives
    // a-ambix2.wav in the input's folder.
    const auto folder = outputDir != juce::File() ? (subfolder.isEmpty() ? outputDir : outputDir.getChildFile (subfolder)) : inputFolder;
    return folder.getChildFile (takeName + "-" + outputSuffix() + ".wav");
}

juce::Array<juce::File> ConvertSettings::outputFilesFor (const juce::File& file) const
{
    // Without --split the list holds the given file alone. With it, the given file is not in the
    // list: "a-ambix2.wav" stands for "a-ambix2_W.wav", "a-ambix2_Y.wav" and so on, beside where
    // it would have been.
    if (! split)
        return { file };

    juce::Array<juce::File> files;
    for (const auto& name : outputChannelNames())
        files.add (file.getSiblingFile (file.getFileNameWithoutExtension() + "_" + name + file.getFileExtension()));
    return files;
}

// Walks the arguments once, filling the settings as it goes, then checks the combinations. It
// stops at the first error or at a help option, so later arguments are not looked at. A repeated
// option that sets a value overwrites the earlier one, and relative file names are resolved
// against the working folder at this point.
ParseResult parseCommandLine (const juce::StringArray& arguments)
{
    ParseResult result;
    // Refers into `result`, so what the options fill in is returned with it.
    auto& settings = result.settings;

    // Returns a copy of the result, so that `return fail (...)` both records the message and
    // leaves the parser.
    auto fail = [&result] (const juce::String& message) {
        result.action = ParseResult::Action::error;
        result.message = message;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        // An empty name would name the working folder (an unset variable in a script, say).
        if (argument.isEmpty())
            return fail ("an empty file name was given as input");

        // A lone "-" counts as a file of that name. An input whose name begins with "-" has to be
        // given with a path, such as ./-take.wav.
        if (! argument.startsWith ("-") || argument == "-")
        {
            settings.inputs.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
            continue;
        }

        // One dash or two mean the same: "-out-dir" and "--out-dir" both give "out-dir".
        juce::String option = argument.startsWith ("--") ? argument.substring (2) : argument.substring (1);
        juce::String inlineValue;
        const bool hasInlineValue = option.containsChar ('=');
        if (hasInlineValue)
        {
            // Split at the first "=", so a value may contain more of them: "--hrtf=a=b.sofa" names
            // the file "a=b.sofa".
            inlineValue = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
        }

        // Takes the option's value: inline after '=' or the next argument.
        bool missing = false;
        // Moves `i` past the argument it takes, so it may be called once per option at most. The
        // next argument is taken even if it starts with "-", which lets "--trim -3" work.
        // `missing` is set when no argument is left, but not for an empty inline value such as
        // "--out-dir=", so the file options test for an empty string too.
        auto value = [&]() -> juce::String {
            if (hasInlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            missing = true;
            return {};
        };

        if (option == "h" || option == "help")
        {
            result.action = ParseResult::Action::help;
            return result;
        }
        if (option == "o" || option == "output-file")
        {
            const auto v = value();
            if (missing || v.isEmpty())
                return fail ("-o needs a file name");
            settings.output = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (option == "out-dir")
        {
            const auto v = value();
            if (missing || v.isEmpty())
                return fail ("--out-dir needs a folder");
            settings.outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (option == "force" || option == "f")
            settings.force = true;
        else if (option == "recursive" || option == "r")
            settings.recursive = true;
        else if (option == "mono-set")
            settings.monoSet = true;
        else if (option == "split")
            settings.split = true;
        else if (option == "no-metadata")
            settings.keepMetadata = false;
        else if (option == "format")
        {
            // A missing value comes back as an empty string, which matches neither name and ends
            // in the error below; the same holds for --input-layout and --bits.
            const auto v = value().trim().toLowerCase();
            if (v == "wav")
                settings.container = ConvertSettings::Container::wav;
            else if (v == "rf64")
                settings.container = ConvertSettings::Container::rf64;
            else
                return fail ("unknown value \"" + v + "\" for --format; valid values: wav (RF64 above 4 GiB), rf64");
        }
        else if (option == "quiet" || option == "q")
            settings.quiet = true;
        else if (option == "input-layout")
        {
            const auto v = value().trim();
            if (v == "7.1")
                settings.sevenPointOneInput = true;
            else if (v == "discrete" || v == "8")
                settings.sevenPointOneInput = false;
            else
                return fail ("unknown value \"" + v + "\" for --input-layout; valid values: \"discrete\", \"7.1\"");
        }
        else if (option == "bits")
        {
            const auto v = value().trim();
            // Compared as text, so other spellings of the number, such as "24.0" or "024", are
            // refused.
            if (v != "24" && v != "32")
                return fail ("unknown value \"" + v + "\" for --bits; valid values: 24 (integer), 32 (float)");
            settings.bits = v.getIntValue();
        }
        else if (option == "jobs" || option == "j")
        {
            const auto v = value().trim();
            // The test for empty text is needed because containsOnly is true for an empty string.
            if (! v.containsOnly ("0123456789") || v.isEmpty())
                return fail ("--jobs expects a whole number, got \"" + v + "\"");
            settings.jobs = v.getIntValue();
        }
        else if (option == "block-size")
        {
            const auto v = value().trim();
            // Empty text is caught by the lower limit, as getIntValue reads it as 0; a minus sign
            // is caught by containsOnly.
            if (! v.containsOnly ("0123456789") || v.getIntValue() < 1 || v.getIntValue() > 65536)
                return fail ("--block-size expects a whole number from 1 to 65536, got \"" + v + "\"");
            settings.blockSize = v.getIntValue();
        }
        else if (option == "custom-filter")
        {
            const auto v = value();
            if (missing || v.isEmpty())
                return fail ("--custom-filter needs a file name");
            settings.customFilter = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            // Selects the custom filter choice along with the file, so --filter need not be given.
            // A --filter further along the command line replaces this choice.
            settings.parameters[id::filter] = (float) custom;
        }
        else if (option == "high-pass")
        {
            const auto v = normalise (value());
            const auto cutoffs = juce::StringArray::fromTokens (highPassCutoffsText(), "|", {});
            // The unit is optional: "80 Hz" is normalised to "80hz" and cut to "80", and a plain
            // "80" stays as it is. The number must then equal one of the listed cut-offs; nothing
            // is rounded to the nearest.
            const int index = cutoffs.indexOf (v.upToFirstOccurrenceOf ("hz", false, true));
            if (index < 0)
                return fail ("unknown value \"" + v + "\" for --high-pass; valid values: " + cutoffs.joinIntoString (", "));
            // One option sets two parameters: the switch, and the cut-off as its index in the list
            // rather than in Hz.
            settings.parameters[id::highPass] = 1.0f;
            settings.parameters[id::hpCutoff] = (float) index;
        }
        else if (option == "hrtf")
        {
            const auto v = value();
            if (missing || v.isEmpty())
                return fail ("--hrtf needs a SOFA file");
            settings.hrtf = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (const auto* spec = specForOption (option))
        {
            // A boolean given as a bare flag switches on.
            const bool bareFlag = spec->kind == Kind::boolean && ! hasInlineValue
                && (i + 1 >= arguments.size() || arguments[i + 1].startsWith ("-")
                    || ! juce::StringArray { "on", "off", "true", "false", "yes", "no", "1", "0" }.contains (
                        arguments[i + 1], true));
            // For a boolean followed by "take.wav", value() is not called, so the file name
            // remains to be read as an input. Followed by "off" in upper or lower case, or written
            // with "=", the value is consumed as usual.
            const auto text = bareFlag ? juce::String ("on") : value();
            if (missing)
                return fail ("--" + option + " needs a value");

            // Binaural is the converter's own output: the processor renders ambiX 2nd order for it.
            if (juce::String (spec->id) == id::output)
            {
                // Set at each --output, to false as well as true, so the last one decides:
                // "--output binaural --output fuma1" ends with binaural off.
                settings.binaural = normalise (text) == "binaural";
                if (settings.binaural)
                {
                    // Skips parseValue, which would refuse "binaural" because it is not among the
                    // parameter's choices.
                    settings.parameters[id::output] = (float) ambiX2;
                    continue;
                }
            }

            float parsed = 0.0f;
            const auto error = parseValue (*spec, text, parsed);
            // validChoices lists the parameter's own choices, so "binaural" is added to the
            // message by hand for --output.
            if (error.isNotEmpty())
                return fail (juce::String (spec->id) == id::output ? error + ", \"binaural\"" : error);
            settings.parameters[spec->id] = parsed;
        }
        else
            return fail ("unknown option " + argument + " (see --help)");
    }

    // The checks from here on concern combinations and wait until the arguments are used up, so
    // options may come in any order: --hrtf may stand before --output binaural.
    if (settings.inputs.isEmpty())
        return fail ("no input file given (see --help)");

    if (settings.hrtf != juce::File() && ! settings.binaural)
        return fail ("--hrtf goes with --output binaural");

    // The decoder takes the full second-order field: binaural synthesises the R channel, which
    // the array cannot measure, as for sources near the horizon, unless told otherwise.
    if (settings.binaural && settings.parameters.count (id::activateR) == 0)
        settings.parameters[id::activateR] = 1.0f;

    if (settings.monoSet && settings.inputs.size() != 8)
        return fail ("--mono-set takes the eight mono files of one take (capsules 1-8 in order), got "
                     + juce::String (settings.inputs.size()));

    if (settings.monoSet && settings.recursive)
        return fail ("give either --mono-set or --recursive, not both");

    // Looks at the disk, so an input that does not exist counts as a file here.
    const bool folderGiven = std::any_of (settings.inputs.begin(), settings.inputs.end(), [] (const juce::File& f) { return f.isDirectory(); });
    if (settings.monoSet && folderGiven)
        return fail ("--mono-set takes files, not folders");

    // The eight inputs of --mono-set make one take, so -o is allowed with them. A single folder is
    // refused because it can hold several takes.
    if (settings.output != juce::File() && ((settings.inputs.size() > 1 && ! settings.monoSet) || folderGiven))
        return fail ("-o names one output file; use --out-dir for several inputs");

    if (settings.output != juce::File() && settings.outputDir != juce::File())
        return fail ("give either -o or --out-dir, not both");

    // Files read whole before any take: never a FIFO or device, whose reading blocks or never ends.
    for (const auto& [option, file] : { std::pair { "--custom-filter", settings.customFilter }, std::pair { "--hrtf", settings.hrtf } })
        if (file != juce::File() && file.exists() && ! isRegularFile (file))
            return fail (juce::String (option) + ": " + file.getFullPathName() + " is " + describeNonRegularFile (file) + ", not a regular file");

    const auto filter = settings.parameters.find (id::filter);
    // Choices from previousCustom upwards need a file, which relies on the custom ones standing
    // last in the filter list. Choosing one by --filter alone fails here, while --custom-filter
    // has set both the choice and the file.
    if (filter != settings.parameters.end() && filter->second >= (float) previousCustom && settings.customFilter == juce::File())
        return fail ("a custom filter choice needs --custom-filter FILE");

    return result;
}

// The file options are written out by hand and must be kept in step with the branches of
// parseCommandLine. The parameter list and the short names are built from `table`, `aliases` and
// `choiceAliases`, so a change there shows up here by itself.
juce::String helpText()
{
    juce::String text;
    text << "Usage: tessaphone-convert INPUT... [-o OUT | --out-dir DIR] [options]\n\n"
         << "Converts 8-channel A-format recordings (WAV, RF64, Wave64, AIFF, FLAC or CAF; capsules 1-8\n"
         << "in channel order) with the same processing as the Tessaphone Converter plug-in, time-aligned\n"
         << "with the input. An INPUT may be a folder: its audio files are converted (with --recursive,\n"
         << "those below it too). Eight mono files named TAKE_Tr1.wav ... TAKE_Tr8.wav or TAKE-1.wav ...\n"
         << "TAKE-8.wav are converted as one take.\n\n"
         << "Files:\n"
         << "  -o, --output-file FILE       output file (one take only)\n"
         << "  --out-dir DIR                folder for the outputs (default: next to each input,\n"
         << "                               named INPUT-<output>.wav); folders are mirrored below it\n"
         << "  -r, --recursive              search folders given as inputs to the bottom\n"
         << "  --mono-set                   the eight inputs are one take, capsule 1 to 8 in order\n"
         << "  --force                      overwrite existing outputs (a folder run skips them otherwise)\n"
         << "  --input-layout 7.1           the input was recorded in the 7.1 speaker order\n"
         << "  --bits 32|24                 32-bit float (default) or 24-bit integer\n"
         << "  --format wav|rf64            WAV, or RF64 when above 4 GiB (default); always RF64\n"
         << "  --split                      one mono file per output channel (OUT_W.wav, OUT_Y.wav, ...)\n"
         << "  --no-metadata                drop the input's bext, iXML and other descriptive chunks\n"
         << "  --custom-filter FILE         use a 64-channel filter file instead of an embedded set\n"
         << "  --high-pass " << juce::String (highPassCutoffsText()).paddedRight (' ', 17) << "switch the high-pass on at this cut-off\n"
         << "  --output binaural            two ears for headphones (from ambiX 2nd order, after the\n"
         << "                               rotation options), rendered with measured head responses\n"
         << "  --hrtf FILE                  the SOFA set for binaural (default: libmysofa's default.sofa)\n"
         << "  --jobs N                     files converted at once (default: one per core)\n"
         << "  --quiet                      no progress output\n\n"
         << "Parameters (by ID or the name shown; choices by their text, case-insensitive):\n";

    for (const auto& spec : table)
    {
        juce::String option;
        // An alias spelt like the parameter ID is left out, so the same option is not shown twice.
        for (const auto& alias : aliases)
            if (juce::String (alias.parameterID) == spec.id && juce::String (alias.option) != spec.id)
                option = juce::String (", --") + alias.option;

        juce::String line = "  --" + juce::String (spec.id) + option;
        // Column 31 is where the descriptions of the handwritten options begin. paddedRight does
        // not shorten, so a longer option keeps its full text and pushes its description to the
        // right.
        line = line.paddedRight (' ', 31);

        switch (spec.kind)
        {
            case Kind::floating:
                line << "\"" << spec.name << "\": " << formatNumber (spec.minimum) << " to " << formatNumber (spec.maximum)
                     << (juce::String (spec.label).isNotEmpty() ? juce::String (" ") + spec.label : juce::String())
                     << ", default " << formatNumber (spec.defaultValue);
                break;
            case Kind::boolean:
                line << "\"" << spec.name << "\": on or off, default " << (spec.defaultValue > 0.5f ? "on" : "off");
                break;
            case Kind::choice:
                // The default is stored as a float holding the choice's index.
                line << "\"" << spec.name << "\": " << validChoices (spec) << "; default \""
                     << choicesOf (spec)[(int) spec.defaultValue] << "\"";
                break;
        }

        text << line << "\n";
    }

    // "binaural" is added by hand because it is no choice of the output parameter. The filter list
    // stops before previousCustom: the choices from there on need --custom-filter.
    text << "\nShort names: --output " << shortNamesOf (Index::output) << "|binaural, --filter "
         << shortNamesOf (Index::filter, previousCustom) << ",\n--orientation " << shortNamesOf (Index::orientation)
         << ", --mic-type " << shortNamesOf (Index::micType) << ", --ms-output " << shortNamesOf (Index::msOutput) << ".\n";
    return text;
}
} // namespace tessaphone::convert
