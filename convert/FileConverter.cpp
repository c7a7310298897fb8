// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileConverter.h"
#include "AmbisonicLayout.h"

#include "BinauralStage.h"
#include "FilterSetData.h"
#include "Interruption.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TakeMetadata.h"
#include "TakeReader.h"
#include "TakeWriter.h"

#include <optional>

namespace tessaphone::convert
{
namespace
{
using namespace tessaphone::params;

using ambisonic::numCapsules;

// Order n has (n + 1) squared ambisonic channels, so nine channels ask for order 2 and four for
// order 1. Everything else falls through to stereo, which relies on processorChannels() giving 9,
// 4 or 2. A binaural run arrives here with nine, as its two ears are made after the processor.
juce::AudioChannelSet outputSetFor (int channels)
{
    if (channels == ambisonic::maxChannels)
        return juce::AudioChannelSet::ambisonic (ambisonic::maxOrder);
    if (channels == ambisonic::firstOrderChannels)
        return juce::AudioChannelSet::ambisonic (1);
    return juce::AudioChannelSet::stereo();
}

// A processor configured like a host would: bus layout, then parameters through the
// parameter tree, then preparation.
class ConfiguredProcessor
{
public:
    // Has to succeed before tail() or outputLength() are used: both read the filter length and
    // latency that preparation establishes.
    juce::Result configure (const ConvertSettings& settings, double sampleRate)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (settings.sevenPointOneInput ? juce::AudioChannelSet::create7point1()
                                                           : juce::AudioChannelSet::discreteChannels (numCapsules));
        layout.outputBuses.add (outputSetFor (settings.processorChannels()));
        if (! processor.setBusesLayout (layout))
            return juce::Result::fail ("the converter refused the bus layout");

        // The settings hold real-world values while setValueNotifyingHost() takes 0 to 1, hence
        // the conversion. An ID the processor does not have is skipped without an error.
        for (const auto& [parameterID, value] : settings.parameters)
            if (auto* parameter = processor.parameters.getParameter (parameterID))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        if (settings.customFilter != juce::File())
            processor.setCustomFilterFile (settings.customFilter);

        // In JUCE the host, not prepareToPlay(), records the rate and block size that
        // getSampleRate() and getBlockSize() return, so both calls are made here, in this order.
        processor.setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
        processor.prepareToPlay (sampleRate, settings.blockSize);

        // Preparation reports no failure itself. A load count still at zero shows that no filter
        // was taken, and whether a custom file was named decides which cause the message gives.
        if (processor.getFilterSetLoadCount() == 0)
            return juce::Result::fail (settings.customFilter != juce::File()
                                           ? "the custom filter file " + settings.customFilter.getFullPathName()
                                               + " is not a readable 64-channel audio file"
                                           : "no filter set for " + juce::String (sampleRate, 0) + " Hz; supported rates: "
                                               + FileConverter::supportedRatesText());

        if (settings.binaural)
            return binaural.prepare (settings, sampleRate, settings.blockSize);

        return juce::Result::ok();
    }

    // Samples run through past the end of the input: the processor's filter tail, and
    // the binaural decoder's.
    int tail() const
    {
        // A filter of L samples rings for L - 1 samples after the input, and runAligned() already
        // runs `latency` samples extra, so only the difference is added. With L = 1025 and a
        // latency of 512 that is 512, and 512 + 512 covers all 1024. jmax keeps a latency longer
        // than the filter from shortening the output.
        return juce::jmax (0, processor.getLoadedFilterLength() - 1 - processor.getLatencySamples()) + binaural.getTail();
    }

    // Samples written: the binaural decoder's delay is dropped from the start.
    juce::int64 outputLength (juce::int64 inputLength) const { return inputLength + tail() - binaural.getLatency(); }

    V2edoviverudAudioProcessor processor;
    // Prepared only when settings.binaural is set, though tail() and outputLength() read its
    // figures in either case.
    BinauralStage binaural;
};

// Runs the processor over `length` samples pulled from `source` (which fills a block of
// eight capsule channels) and hands every aligned output block to `sink`.
void runAligned (V2edoviverudAudioProcessor& processor,
                 int tail,
                 int blockSize,
                 int outputChannels,
                 juce::int64 inputLength,
                 const std::function<void (juce::AudioBuffer<float>&, juce::int64 start, int n)>& source,
                 const std::function<void (const juce::AudioBuffer<float>&, int offset, int n)>& sink,
                 const std::function<void (double)>& progress,
                 const std::function<bool()>& stop = {})
{
    const int latency = processor.getLatencySamples();
    const juce::int64 outputLength = inputLength + tail;
    // With 10000 input samples, a tail of 512, a latency of 512 and blocks of 4096, total is
    // 11024: blocks of 4096, 4096 and 2832. The sink gets 3584 + 4096 + 2832 = 10512 samples,
    // which is the input plus the tail.
    const juce::int64 total = outputLength + latency;

    // processBlock() works in place, so the buffer must hold the larger of the input and output
    // channel counts. The eight capsules need their room even when the output is stereo.
    const int channels = juce::jmax (numCapsules + 1, outputChannels);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < total && ! (stop && stop()); start += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - start);
        block.setSize (channels, n, false, false, true);
        // The buffer still holds the previous block's output. Clearing it silences the channels
        // and samples the source does not fill, and that silence after the end of the input is
        // what flushes the filter tail.
        block.clear();

        // In the block where the input ends, the source is asked only for what is left: for 10000
        // samples and a block starting at 8192, that is 1808, and the rest stays silent.
        if (start < inputLength)
            source (block, start, (int) juce::jmin ((juce::int64) n, inputLength - start));

        processor.processBlock (block, midi);

        // Drop the first `latency` samples of the stream.
        const juce::int64 from = juce::jmax (start, (juce::int64) latency);
        const juce::int64 to = start + n;
        // A latency longer than a block drops whole blocks. With 5000 and blocks of 4096, the
        // first gives nothing and the second starts at offset 904 with 3192 samples.
        if (to > from)
            sink (block, (int) (from - start), (int) (to - from));

        if (progress)
            progress ((double) (start + n) / (double) total);
    }
}

juce::String valueText (const Spec& spec, float value)
{
    switch (spec.kind)
    {
        case Kind::choice:
            // A choice parameter's value is the index into its list of texts.
            return choicesOf (spec)[(int) value];
        case Kind::boolean:
            return value > 0.5f ? "on" : "off";
        case Kind::floating:
            break;
    }
    return juce::String (value) + (juce::String (spec.label).isNotEmpty() ? " " + juce::String (spec.label) : juce::String());
}

// The text of the coding-history line: the converter, the output and every parameter
// given on the command line.
juce::String processDescription (const ConvertSettings& settings)
{
    juce::StringArray parts;
    parts.add ("tessaphone-convert " TESSAPHONE_VERSION " from A-format to " + settings.outputName());

    // The map is sorted by ID, so the parts follow that order and not the command line's. The
    // output parameter is left out because the first part already names it.
    for (const auto& [parameterID, value] : settings.parameters)
        for (const auto& spec : table)
            if (parameterID == spec.id && parameterID != id::output)
                parts.add (juce::String (spec.name) + " " + valueText (spec, value));

    if (settings.customFilter != juce::File())
        parts.add ("filter file " + settings.customFilter.getFileName());
    if (settings.binaural)
        parts.add ("SOFA set " + BinauralStage::setFileFor (settings).getFileName());
    if (settings.sevenPointOneInput)
        parts.add ("7.1 input order");
    return parts.joinIntoString ("; ");
}

// Makes the folder and its missing parents one level at a time. Parallel jobs may make the same
// folders at once, so a level that another job made meanwhile counts as made (the framework's
// own recursion gives up when a parent appears under it).
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    // The root folder is its own parent, which ends the recursion.
    if (parent != folder && ! makeFolder (parent))
        return false;
    return folder.createDirectory() || folder.isDirectory();
}
} // namespace

juce::String FileConverter::supportedRatesText()
{
    juce::StringArray rates;
    for (int rate : ambisonic::supportedSampleRates)
        rates.add (juce::String (rate));
    return rates.joinIntoString (", ") + " Hz";
}

// Only a reference is kept, so the caller's settings must outlive the converter.
FileConverter::FileConverter (const ConvertSettings& s) : settings (s) {}

juce::Result FileConverter::convert (const juce::File& input, const juce::File& output, const std::function<void (double)>& progress)
{
    return convert (juce::Array<juce::File> { input }, output, progress);
}

// The checks that can refuse a take (existing outputs, unreadable input, unsupported rate or
// filter) come before makeFolder(), so a refused take leaves no new folder behind.
juce::Result FileConverter::convert (const juce::Array<juce::File>& inputs, const juce::File& output, const std::function<void (double)>& progress)
{
    // Filled again only after a successful commit, so a failed take does not show the notes of the
    // one before.
    lastNotes.clear();

    // With --split, one existing channel file is enough to refuse the whole take.
    for (const auto& file : settings.outputFilesFor (output))
        if (file.exists() && ! settings.force)
            return juce::Result::fail (file.getFullPathName() + " exists; use --force to overwrite it");

    TakeReader reader;
    if (auto result = reader.open (inputs); result.failed())
        return result;

    ConfiguredProcessor configured;
    if (auto result = configured.configure (settings, reader.sampleRate()); result.failed())
        return juce::Result::fail (inputs.getFirst().getFullPathName() + ": " + result.getErrorMessage());

    const auto folder = output.getParentDirectory();
    if (! makeFolder (folder))
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName());

    // Declared before the writer, which is given a pointer into it, and so destroyed after it.
    std::optional<TakeMetadata> metadata;
    if (settings.keepMetadata)
        metadata = TakeMetadata::readFrom (reader.metadataSource());

    auto& processor = configured.processor;
    const int tail = configured.tail();

    TakeWriter writer (settings);
    if (auto result = writer.open (output, (int) reader.sampleRate(), configured.outputLength (reader.length()), metadata ? &*metadata : nullptr,
                                   processDescription (settings));
        result.failed())
        return result;

    // The callbacks cannot return a failure through runAligned(), so they set these flags, and the
    // stop callback reads them before the next block.
    bool readFailed = false, writeFailed = false;
    runAligned (
        processor,
        tail,
        settings.blockSize,
        settings.processorChannels(),
        reader.length(),
        [&] (juce::AudioBuffer<float>& block, juce::int64, int n) {
            if (! readFailed)
                readFailed = ! reader.readNext (block, n);
        },
        [&] (const juce::AudioBuffer<float>& block, int offset, int n) {
            // The sink still runs for the block whose read failed; returning here keeps that block
            // out of the output.
            if (writeFailed || readFailed)
                return;
            if (settings.binaural)
            {
                // The decoder may yield no samples for a block, which is not a write failure. Its
                // result starts at sample 0, since `offset` was already applied on the way in.
                int produced = 0;
                const auto& ears = configured.binaural.process (block, offset, n, produced);
                writeFailed = produced > 0 && ! writer.write (ears, 0, produced);
            }
            else
                writeFailed = ! writer.write (block, offset, n);
        },
        progress,
        [&] { return readFailed || writeFailed || Interruption::requested(); });

    // At most one flag is set, as each ends the run before the other can follow. Both are tested
    // before the interruption, so a real failure keeps its own message.
    if (readFailed)
        return juce::Result::fail (reader.error());
    if (writeFailed)
        return juce::Result::fail ("writing " + writer.failedFile().getFullPathName() + " failed ("
                                   + (writer.failureReason().isNotEmpty() ? writer.failureReason() : "disk full?") + ")");

    // Broken off: the writer's temporaries go with it, the earlier outputs stay as they were.
    if (Interruption::requested())
        return juce::Result::fail ("interrupted; " + output.getFullPathName() + " is not written");

    // A request to stop that arrives after the check above no longer holds this take back.
    if (auto result = writer.commit(); result.failed())
        return result;

    lastNotes = writer.notes();
    return juce::Result::ok();
}

// `result` is replaced only at the end and keeps its contents on failure. No stop callback is
// passed, so an interruption does not cut this short.
juce::Result processBuffer (const ConvertSettings& settings, const juce::AudioBuffer<float>& aFormat, double sampleRate, juce::AudioBuffer<float>& result)
{
    ConfiguredProcessor configured;
    if (auto r = configured.configure (settings, sampleRate); r.failed())
        return r;

    // For binaural this is 2, while runAligned() below is given the processor's nine channels.
    const int outputChannels = settings.outputChannels();
    juce::AudioBuffer<float> out;
    int written = 0;

    const int tail = configured.tail();
    out.setSize (outputChannels, (int) configured.outputLength (aFormat.getNumSamples()));

    runAligned (
        configured.processor,
        tail,
        settings.blockSize,
        settings.processorChannels(),
        aFormat.getNumSamples(),
        [&] (juce::AudioBuffer<float>& block, juce::int64 start, int n) {
            // `start` indexes the buffer directly here, whereas the file reader simply reads on
            // from where it stopped.
            for (int ch = 0; ch < numCapsules; ++ch)
                block.copyFrom (ch, 0, aFormat, ch, (int) start, n);
        },
        [&] (const juce::AudioBuffer<float>& block, int offset, int n) {
            int produced = n;
            const auto& rendered = settings.binaural ? configured.binaural.process (block, offset, n, produced) : block;
            const int from = settings.binaural ? 0 : offset;
            for (int ch = 0; ch < outputChannels && produced > 0; ++ch)
                out.copyFrom (ch, written, rendered, ch, from, produced);
            // Advances by what was produced, not by `n`, so that decoder blocks shortened by the
            // dropped delay still join without a gap.
            written += produced;
        },
        {});

    result = std::move (out);
    return juce::Result::ok();
}
} // namespace tessaphone::convert
