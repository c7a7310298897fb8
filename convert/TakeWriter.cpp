// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeWriter.h"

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
    if (settings.split)
    {
        for (size_t k = 0; k < targets.size(); ++k)
            if (! targets[k].file->write (block.getReadPointer ((int) k, offset), n))
                return false;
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
    return targets.front().file->write (interleaved.data(), n);
}

juce::Result TakeWriter::commit()
{
    for (auto& target : targets)
        if (! target.file->close())
            return juce::Result::fail ("writing " + target.destination.getFullPathName() + " failed (disk full?)");

    for (auto& target : targets)
    {
        if (settings.force)
            target.destination.deleteFile();

        if (! target.temporary->overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot move the result to " + target.destination.getFullPathName());
    }

    return juce::Result::ok();
}
} // namespace tessaphone::convert
