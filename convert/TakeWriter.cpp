// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeWriter.h"

#include <cstdio>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

namespace tessaphone::convert
{
namespace
{
// A coding-history line in the EBU's form: algorithm, rate, word length, mode, text.
juce::String codingHistoryLine (int sampleRate, int bits, int channels, const juce::String& text)
{
    const juce::String mode = channels == 1 ? "mono" : channels == 2 ? "stereo"
                                                                     : juce::String (channels) + "chn";
    return "A=PCM,F=" + juce::String (sampleRate) + ",W=" + juce::String (bits) + ",M=" + mode + ",T=" + text;
}
} // namespace

TakeWriter::TakeWriter (const ConvertSettings& s) : settings (s), channelNames (s.outputChannelNames()) {}

TakeWriter::~TakeWriter()
{
    // Close before the temporaries delete their files.
    for (auto& target : targets)
        target.file.reset();
}

juce::Result TakeWriter::open (const juce::File& output, int sampleRate, juce::int64 length, const TakeMetadata* metadata,
                               const juce::String& processDescription)
{
    if (! scope.admitted())
        return juce::Result::fail ("interrupted before writing " + output.getFullPathName());

    const auto destinations = settings.outputFilesFor (output);
    const int channelsPerFile = settings.split ? 1 : channelNames.size();
    const int bytesPerSample = settings.bits / 8;

    for (int k = 0; k < destinations.size(); ++k)
    {
        Target target;
        target.destination = destinations[k];

        const auto dataBytes = length * channelsPerFile * bytesPerSample;
        const bool rf64 = settings.container == ConvertSettings::Container::rf64 || dataBytes > settings.rf64Threshold;
        if (rf64 && settings.container == ConvertSettings::Container::wav)
            messages.add (target.destination.getFileName() + " holds more than a WAV file can (4 GiB): written as RF64");

        const int format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | (settings.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);

        target.temporary = std::make_unique<juce::TemporaryFile> (target.destination, juce::TemporaryFile::useHiddenFile);
        juce::String reason;
        target.file = SoundFile::openForWriting (target.temporary->getFile(), format, channelsPerFile, sampleRate, reason);
        if (target.file == nullptr)
            return juce::Result::fail ("cannot write " + target.destination.getFullPathName() + " (" + reason + ")");

        if (metadata != nullptr)
        {
            const auto names = settings.split ? juce::StringArray (channelNames[k]) : channelNames;
            metadata->writeTo (*target.file, names, settings.split ? k + 1 : 1,
                               codingHistoryLine (sampleRate, settings.bits, channelsPerFile, processDescription), messages);
        }

        targets.push_back (std::move (target));
    }

    return juce::Result::ok();
}

bool TakeWriter::write (const juce::AudioBuffer<float>& block, int offset, int n)
{
    const auto fail = [this] (const Target& target) {
        failed = target.destination;
        failure = target.file->lastError();
        return false;
    };

    if (settings.split)
    {
        for (size_t k = 0; k < targets.size(); ++k)
            if (! targets[k].file->write (block.getReadPointer ((int) k, offset), n))
                return fail (targets[k]);
        return true;
    }

    const int channels = channelNames.size();
    interleaved.resize ((size_t) (n * channels));
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = block.getReadPointer (ch, offset);
        for (int i = 0; i < n; ++i)
            interleaved[(size_t) (i * channels + ch)] = in[i];
    }
    return targets.front().file->write (interleaved.data(), n) || fail (targets.front());
}

juce::Result TakeWriter::commit()
{
    for (auto& target : targets)
        if (! target.file->close())
            return juce::Result::fail ("writing " + target.destination.getFullPathName() + " failed (disk full?)");

    // Without --force nothing is replaced, also not a file that appeared during the conversion.
    if (! settings.force)
        for (auto& target : targets)
            if (target.destination.exists())
                return juce::Result::fail (target.destination.getFullPathName() + " exists; use --force to overwrite it");

    // One file: one rename over the destination, which the file system does at once; the old
    // output is never deleted first, so when the rename fails it is still there.
    if (targets.size() == 1)
        return moveIntoPlace (targets.front()) ? juce::Result::ok()
                                               : juce::Result::fail ("cannot move the result to " + targets.front().destination.getFullPathName());

    return replaceSet();
}

namespace
{
// One rename, replacing what is at `to`. Never a copy in its place: the framework's own move
// falls back to deleting the destination and copying, which loses the old file when the
// copy then fails, and is no longer one step when it does not.
bool renameOver (const juce::File& from, const juce::File& to)
{
#if defined(_WIN32)
    return MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}
} // namespace

bool TakeWriter::moveIntoPlace (Target& target)
{
    // The temporary may have gone (removed by another program): nothing to move then. A folder
    // at the destination is never replaced.
    const auto temporary = target.temporary->getFile();
    return temporary.existsAsFile() && ! target.destination.isDirectory() && renameOver (temporary, target.destination);
}

// A --split set is replaced as a whole: the old files are renamed aside under hidden names, the
// new ones renamed into place, and only then the old ones deleted. A failed rename undoes what
// was done, so the old set stays as it was. What remains open is a crash (or power loss) between
// the first and the last rename: the set is then partly new, and the old files not yet restored
// lie beside it under hidden names (".NAME_old.wav"); no rename replaces several files at once.
juce::Result TakeWriter::replaceSet()
{
    std::vector<juce::File> asides (targets.size());
    std::vector<bool> moved (targets.size(), false);

    // Puts the old files back; names those it could not (they stay under their hidden names).
    const auto undo = [&] {
        juce::StringArray kept;
        for (size_t k = 0; k < targets.size(); ++k)
        {
            if (moved[k])
                targets[k].destination.deleteFile(); // ours: the new file moved in
            if (asides[k] != juce::File() && ! renameOver (asides[k], targets[k].destination))
                kept.add (asides[k].getFullPathName());
        }
        return kept.isEmpty() ? juce::String() : "; the old " + juce::String (kept.size() == 1 ? "file is" : "files are") + " kept as " + kept.joinIntoString (", ");
    };

    for (size_t k = 0; k < targets.size(); ++k)
    {
        const auto& destination = targets[k].destination;
        if (! destination.exists())
            continue;

        if (destination.isDirectory())
        {
            const auto kept = undo();
            return juce::Result::fail (destination.getFullPathName() + " is a folder" + kept);
        }

        const auto aside = destination.getParentDirectory().getNonexistentChildFile ("." + destination.getFileNameWithoutExtension() + "_old",
                                                                                     destination.getFileExtension(), false);
        if (! renameOver (destination, aside))
        {
            const auto kept = undo();
            return juce::Result::fail ("cannot replace " + destination.getFullPathName() + kept);
        }
        asides[k] = aside;
    }

    for (size_t k = 0; k < targets.size(); ++k)
    {
        if (! moveIntoPlace (targets[k]))
        {
            const auto kept = undo();
            return juce::Result::fail ("cannot move the result to " + targets[k].destination.getFullPathName() + kept);
        }
        moved[k] = true;
    }

    for (const auto& aside : asides)
        if (aside != juce::File())
            aside.deleteFile();
    return juce::Result::ok();
}
} // namespace tessaphone::convert
