// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobPlanner.h"
#include "AmbisonicLayout.h"

#include "RegularFile.h"
#include "SoundFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace tessaphone::convert
{
namespace
{
using ambisonic::numCapsules;

const juce::StringArray audioExtensions { ".wav", ".bwf", ".rf64", ".w64", ".flac", ".aif", ".aiff", ".aifc", ".caf" };

struct Candidate
{
    juce::File file;
    juce::String subfolder; // below the folder given on the command line
    juce::String name;
    bool fromFolder = false;
};

// A file name that marks one track of a take split into mono files.
struct TrackName
{
    juce::String take;   // the name before the track marker
    juce::String marker; // "_Tr" or "-", as written
    int track = 0;
};

std::optional<TrackName> parseTrackName (const juce::String& stem)
{
    static const std::regex pattern ("^(.+?)(_[Tt][Rr]|-)([1-9][0-9]?)$");
    std::smatch match;
    const auto text = stem.toStdString();
    if (! std::regex_match (text, match, pattern))
        return std::nullopt;
    return TrackName { juce::String (match[1].str()), juce::String (match[2].str()), std::stoi (match[3].str()) };
}

// The channel count in the file's header; 0 if it cannot be opened. Only a regular file is
// opened: a FIFO would block here until something writes to it.
int channelsOf (const juce::File& file)
{
    if (! isRegularFile (file))
        return 0;
    juce::String ignored;
    const auto sound = SoundFile::openForReading (file, ignored);
    return sound != nullptr ? sound->channels() : 0;
}

juce::String joinedPath (const juce::String& subfolder, const juce::String& name)
{
    return subfolder.isEmpty() ? name : subfolder + "/" + name;
}

// A folder's takes: its regular files with an audio extension (never a FIFO or device node,
// whose opening would block or never end). Links to folders are not followed below the folder
// given, as find(1) does not: a link to "." or to a parent makes no cycle, and no take is
// reached twice through a link. A folder named on the command line is read also when it is a
// link; links to files are taken when they name a regular file.
void addFolder (const juce::File& folder, const ConvertSettings& settings, std::vector<Candidate>& candidates)
{
    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, settings.recursive, "*",
                                        juce::File::FollowSymlinks::no);
    files.sort();

    const bool outputInside = settings.outputDir != juce::File() && settings.outputDir.isAChildOf (folder);
    for (const auto& file : files)
    {
        if (! audioExtensions.contains (file.getFileExtension(), true))
            continue;
        if (outputInside && (file.isAChildOf (settings.outputDir)))
            continue;
        if (! isRegularFile (file))
            continue;

        auto subfolder = file.getParentDirectory().getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        if (subfolder == ".")
            subfolder = {};
        candidates.push_back ({ file, subfolder, joinedPath (subfolder, file.getFileName()), true });
    }
}

// The take's inputs as a message names them: the file, or the mono files' common name.
juce::String describe (const ConversionJob& job)
{
    if (job.inputs.size() == 1)
        return job.inputs.getFirst().getFullPathName();
    return job.inputs.getFirst().getSiblingFile (job.name.fromLastOccurrenceOf ("/", false, false)).getFullPathName();
}

// Files compared as the file system compares names: exactly where names are case
// sensitive, else without case (Windows, and the usual macOS volumes; a case-sensitive volume
// there only makes the check stricter than needed).
juce::String fileKey (const juce::File& file)
{
    // Through symbolic links to the file or folder they name, so that two spellings of one
    // folder meet.
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
    const auto path = error ? file.getFullPathName() : juce::String::fromUTF8 (canonical.u8string().c_str());
    return juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase();
}

// Every output file of the run belongs to one take. A take whose output file is already planned
// for an earlier one fails, before any job starts: the first is converted, the other not. So does
// a take whose output would replace a file the run reads.
void refuseSharedOutputs (const ConvertSettings& settings, std::vector<ConversionJob>& jobs)
{
    std::set<juce::String> inputs;
    for (const auto& job : jobs)
        if (job.kind == ConversionJob::Kind::convert)
            for (const auto& file : job.inputs)
                inputs.insert (fileKey (file));

    std::map<juce::String, size_t> plannedBy;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = jobs[i];
        if (job.kind != ConversionJob::Kind::convert)
            continue;

        const auto files = settings.outputFilesFor (job.output);
        const auto read = std::find_if (files.begin(), files.end(), [&] (const juce::File& f) { return inputs.count (fileKey (f)) != 0; });
        if (read != files.end())
        {
            job.kind = ConversionJob::Kind::fail;
            job.reason = "maps to " + read->getFullPathName() + ", an input of this run; " + describe (job)
                + " is not converted (rename it, or choose another output with -o or --out-dir)";
            continue;
        }

        const auto shared = std::find_if (files.begin(), files.end(), [&] (const juce::File& f) { return plannedBy.count (fileKey (f)) != 0; });
        if (shared == files.end())
        {
            for (const auto& file : files)
                plannedBy[fileKey (file)] = i;
            continue;
        }

        const auto& first = jobs[plannedBy[fileKey (*shared)]];
        job.kind = ConversionJob::Kind::fail;
        job.reason = "maps to " + shared->getFullPathName() + " like " + describe (first) + ", which is converted; " + describe (job)
            + " is not (rename it, or convert it alone with -o)";
    }
}

// A take counts as converted only when all its output files are there: a --split set cut
// short (a crash between its renames) is converted again, or refused without --force.
bool allExist (const ConvertSettings& settings, const juce::File& output)
{
    for (const auto& file : settings.outputFilesFor (output))
        if (! file.exists())
            return false;
    return true;
}
} // namespace

std::vector<ConversionJob> planJobs (const ConvertSettings& settings)
{
    std::vector<ConversionJob> jobs;

    if (settings.monoSet)
    {
        const auto& first = settings.inputs.getFirst();
        const auto parsed = parseTrackName (first.getFileNameWithoutExtension());
        const auto take = parsed ? parsed->take : first.getFileNameWithoutExtension();

        ConversionJob job;
        job.name = take + " (" + juce::String (settings.inputs.size()) + " mono files)";
        job.inputs = settings.inputs;
        job.output = settings.outputFileFor (take, first.getParentDirectory(), {});
        jobs.push_back (job);
        refuseSharedOutputs (settings, jobs);
        return jobs;
    }

    std::vector<Candidate> candidates;
    for (const auto& input : settings.inputs)
    {
        if (input.isDirectory())
            addFolder (input, settings, candidates);
        else
            candidates.push_back ({ input, {}, input.getFileName(), false });
    }

    // Mono takes: candidates of one folder, take name, marker and extension, by track number.
    // The marker's case does not count: "_Tr1" and "_TR1" are both track 1.
    std::map<juce::String, std::map<int, std::vector<size_t>>> groups;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (const auto parsed = parseTrackName (candidates[i].file.getFileNameWithoutExtension()))
        {
            const auto key = candidates[i].file.getParentDirectory().getFullPathName() + "\n" + parsed->take + "\n"
                + parsed->marker.toLowerCase() + "\n" + candidates[i].file.getFileExtension().toLowerCase();
            auto& indices = groups[key][parsed->track];
            if (std::none_of (indices.begin(), indices.end(), [&] (size_t j) { return candidates[j].file == candidates[i].file; }))
                indices.push_back (i);
        }

    std::map<size_t, ConversionJob> groupJobAt; // by the index of the group's first candidate
    std::vector<bool> taken (candidates.size(), false);

    for (const auto& [key, tracks] : groups)
    {
        // Only mono files make a take; 8-channel files with such names are takes of their own.
        // Unreadable ones go along and fail with the take.
        int mono = 0, other = 0;
        for (const auto& [track, indices] : tracks)
            for (const auto index : indices)
            {
                const int channels = channelsOf (candidates[index].file);
                mono += channels == 1 ? 1 : 0;
                other += channels > 1 ? 1 : 0;
            }
        if (mono == 0 || other > 0)
            continue;

        const auto& first = candidates[tracks.begin()->second.front()];
        const auto parsed = *parseTrackName (first.file.getFileNameWithoutExtension());
        const bool complete = tracks.size() == numCapsules && tracks.begin()->first == 1 && tracks.rbegin()->first == numCapsules;

        ConversionJob job;
        job.name = joinedPath (first.subfolder, parsed.take + parsed.marker + "1-" + juce::String (tracks.rbegin()->first) + first.file.getFileExtension());
        job.output = settings.outputFileFor (parsed.take, first.file.getParentDirectory(), first.subfolder);
        for (const auto& [track, indices] : tracks)
            for (const auto index : indices)
            {
                job.inputs.add (candidates[index].file);
                taken[index] = true;
            }

        // Two files for one track ("TAKE_Tr1.wav" and "TAKE_TR1.wav", where names are case
        // sensitive): which one the recorder meant cannot be told, so neither is picked and the take fails
        // with both named, also in a folder, where the user would otherwise not see it.
        juce::StringArray clashes;
        for (const auto& [track, indices] : tracks)
            if (indices.size() > 1)
            {
                juce::StringArray names;
                for (const auto index : indices)
                    names.add (candidates[index].file.getFileName());
                names.sort (false);
                clashes.add (names.joinIntoString (" and ") + " are both track " + juce::String (track));
            }

        if (! clashes.isEmpty())
        {
            job.kind = ConversionJob::Kind::fail;
            job.reason = clashes.joinIntoString ("; ") + ": which one belongs to the take cannot be told; rename or move the other (nothing of "
                + parsed.take + " is converted)";
        }
        else if (complete)
        {
            job.grouped = true;
            if (first.fromFolder && ! settings.force && allExist (settings, job.output))
            {
                job.kind = ConversionJob::Kind::skip;
                job.reason = "already converted (" + job.output.getFullPathName() + ")";
            }
        }
        else
        {
            juce::StringArray numbers;
            for (const auto& [track, indices] : tracks)
                numbers.add (juce::String (track));
            job.kind = first.fromFolder ? ConversionJob::Kind::skip : ConversionJob::Kind::fail;
            job.reason = "mono files of tracks " + numbers.joinIntoString (", ")
                + ": a take of mono files is tracks 1 to 8, one per capsule (name the eight files with --mono-set)";
        }

        groupJobAt[tracks.begin()->second.front()] = job;
    }

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (const auto it = groupJobAt.find (i); it != groupJobAt.end())
        {
            jobs.push_back (it->second);
            continue;
        }
        if (taken[i])
            continue;

        const auto& candidate = candidates[i];
        ConversionJob job;
        job.name = candidate.name;
        job.inputs.add (candidate.file);
        job.output = settings.outputFileFor (candidate.file.getFileNameWithoutExtension(), candidate.file.getParentDirectory(), candidate.subfolder);

        // Explicitly named files are converted or fail with the converter's own message; a
        // folder's files that are not A-format are passed by. Unreadable ones go on to fail.
        if (candidate.fromFolder)
        {
            const int channels = channelsOf (candidate.file);
            if (channels != 0 && channels != numCapsules)
            {
                job.kind = ConversionJob::Kind::skip;
                job.reason = "not A-format (" + juce::String (channels) + (channels == 1 ? " channel)" : " channels)");
            }
            else if (! settings.force && allExist (settings, job.output))
            {
                job.kind = ConversionJob::Kind::skip;
                job.reason = "already converted (" + job.output.getFullPathName() + ")";
            }
        }

        jobs.push_back (job);
    }

    refuseSharedOutputs (settings, jobs);
    return jobs;
}
} // namespace tessaphone::convert
