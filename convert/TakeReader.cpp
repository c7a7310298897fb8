// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeReader.h"

#include "RegularFile.h"

namespace tessaphone::convert
{
// Opens a take's files, checks that they form eight capsule signals, then streams them as planar
// float blocks. The number of files picks the layout, in open() and again in readNext(): one file
// is eight interleaved channels, several are one mono file per capsule in the order given. open()
// must succeed before the first readNext(), as it sets the length and resets the position that
// reads and their error texts rely on. Each file keeps its own read position, so blocks come
// strictly in sequence.
juce::Result TakeReader::open (const juce::Array<juce::File>& inputs)
{
    files.clear();
    paths = inputs;

    for (const auto& input : inputs)
    {
        // Only a regular file is opened: a FIFO would block until something writes to it, a
        // device would never end.
        if (! input.exists())
            return juce::Result::fail (input.getFullPathName() + ": no such file");
        if (! isRegularFile (input))
            return juce::Result::fail (input.getFullPathName() + ": " + describeNonRegularFile (input)
                                       + ", not a regular file; takes are read from regular files only");

        juce::String reason;
        auto file = SoundFile::openForReading (input, reason);
        if (file == nullptr)
            return juce::Result::fail (input.getFullPathName() + ": not a readable audio file (" + reason + ")");
        files.push_back (std::move (file));
    }

    // Needs at least one input, since front() has no element to refer to in an empty vector.
    const auto& first = *files.front();
    const auto firstPath = inputs.getFirst().getFullPathName();

    if (files.size() == 1)
    {
        if (first.channels() != numCapsules)
            return juce::Result::fail (firstPath + ": has " + juce::String (first.channels()) + (first.channels() == 1 ? " channel" : " channels")
                                       + "; an A-format recording has 8 (one per capsule), or is eight mono files (see --mono-set)");
    }
    else
    {
        if ((int) files.size() != numCapsules)
            return juce::Result::fail ("a take of mono files needs eight files, one per capsule; got " + juce::String ((int) files.size()));

        // Starts at 0 so that the first file is also checked for being mono; its comparisons with
        // itself always pass.
        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto& file = *files[i];
            const auto path = inputs[(int) i].getFullPathName();

            if (file.channels() != 1)
                return juce::Result::fail (path + ": has " + juce::String (file.channels())
                                           + " channels; each file of a mono take holds one capsule");
            if (file.sampleRate() != first.sampleRate())
                return juce::Result::fail (path + ": " + juce::String (file.sampleRate()) + " Hz, but " + inputs[0].getFileName() + " is "
                                           + juce::String (first.sampleRate()) + " Hz; the files of a take must agree");
            if (file.frames() != first.frames())
                return juce::Result::fail (path + ": " + juce::String (file.frames()) + " samples long, but " + inputs[0].getFileName() + " is "
                                           + juce::String (first.frames()) + "; the files of a take must agree");
            if (file.format() != first.format())
                return juce::Result::fail (path + ": " + file.formatName() + ", but " + inputs[0].getFileName() + " is " + first.formatName()
                                           + "; the files of a take must agree");
        }
    }

    rate = (double) first.sampleRate();
    frames = first.frames();
    position = 0;
    return juce::Result::ok();
}

// `n` must not go past the end: with 1000 frames and blocks of 512, the second call has to ask for
// 488, or the take is reported as cut short.
bool TakeReader::readNext (juce::AudioBuffer<float>& block, int n)
{
    jassert (block.getNumChannels() >= numCapsules && block.getNumSamples() >= n);

    // A negative count is a read error and takes the file's own message. Otherwise `position`
    // still holds the block's start: at 96000 with 100 frames read, the text says "ends at sample
    // 96100".
    auto shortRead = [this] (size_t index, juce::int64 got) {
        readError = paths[(int) index].getFullPathName() + ": damaged or cut short: "
            + (got < 0 ? files[index]->lastError() : "ends at sample " + juce::String (position + got) + " of " + juce::String (frames));
        return false;
    };

    if (files.size() == 1)
    {
        interleaved.resize ((size_t) n * numCapsules);
        const auto got = files.front()->read (interleaved.data(), n);
        if (got != n)
            return shortRead (0, got);

        for (int ch = 0; ch < numCapsules; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            // Frame i of capsule ch sits at i * 8 + ch, so frame 2 of channel 3 is element 19.
            for (int i = 0; i < n; ++i)
                out[i] = interleaved[(size_t) (i * numCapsules + ch)];
        }
    }
    else
    {
        // A mono file's frames are its samples: read straight into the capsule's channel.
        for (size_t ch = 0; ch < files.size(); ++ch)
        {
            const auto got = files[ch]->read (block.getWritePointer ((int) ch), n);
            // On failure the channels before this one are already filled and their files have
            // moved on, so the block is not usable.
            if (got != n)
                return shortRead (ch, got);
        }
    }

    position += n;
    return true;
}
} // namespace tessaphone::convert
