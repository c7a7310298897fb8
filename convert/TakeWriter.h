// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConvertSettings.h"
#include "Interruption.h"
#include "SoundFile.h"
#include "TakeMetadata.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace tessaphone::convert
{
// The converted take on its way to disk: one file of all output channels, or one mono file
// per channel with --split. Each is written to a hidden temporary file beside its destination
// and moved into place by commit(); destroyed before that, it leaves nothing behind. While it
// lives, a signal that breaks the run off waits for it (see Interruption); one that came
// before it opens makes open() fail.
class TakeWriter
{
public:
    explicit TakeWriter (const ConvertSettings& settings);
    ~TakeWriter();

    // `length` is the number of frames that will be written: with the sample format it decides
    // whether a WAV output needs RF64. `metadata` may be null; `processDescription` is the
    // text of the coding-history line added for this conversion.
    juce::Result open (const juce::File& output, int sampleRate, juce::int64 length, const TakeMetadata* metadata,
                       const juce::String& processDescription);

    // Writes channels 0 to N-1 of `block` from `offset`. On failure failedFile() names the
    // output whose write failed (with --split, the one of the set) and failureReason() says why.
    bool write (const juce::AudioBuffer<float>& block, int offset, int n);
    const juce::File& failedFile() const { return failed; }
    const juce::String& failureReason() const { return failure; }

    // Moves the written files into place, replacing earlier outputs only with --force: one
    // rename for a single file, the whole set or nothing of it with --split. On failure the
    // earlier outputs are as they were.
    juce::Result commit();

    // What the user should know: a switch to RF64, metadata that could not be carried over.
    const juce::StringArray& notes() const { return messages; }

private:
    struct Target
    {
        juce::File destination;
        std::unique_ptr<juce::TemporaryFile> temporary;
        std::unique_ptr<SoundFile> file;
    };

    bool moveIntoPlace (Target& target);
    juce::Result replaceSet();

    // First, so that it ends last, after the temporaries are gone.
    Interruption::Scope scope;

    const ConvertSettings& settings;
    juce::StringArray channelNames;
    std::vector<Target> targets;
    std::vector<float> interleaved;
    juce::StringArray messages;
    juce::File failed;
    juce::String failure;
};
} // namespace tessaphone::convert
