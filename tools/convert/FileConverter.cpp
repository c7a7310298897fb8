// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileConverter.h"

#include "FilterSetData.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace tessaphone::convert
{
namespace
{
    using namespace tessaphone::params;

    // Pushes an eight-channel capsule recording through the plugin's own processor block by block
    // and returns the converted signal lined up in time with the input. ConfiguredProcessor sets
    // the processor up, and runAligned then drives it through two callbacks, one that fills a
    // block and one that takes the finished samples. The two entry points share that path and
    // differ in the callbacks: convert streams between files, processBuffer stays in memory.
    // Configuring has to succeed first, because runAligned asks the processor for its latency and
    // loaded filter length. Failures travel back as juce::Result messages.
    constexpr int numCapsules = 8;
    // Feeds only the text of the error message. Whether a rate is accepted is decided in
    // configure, by the processor's filter load count.
    constexpr int supportedRates[] = { 44100, 48000, 88200, 96000, 192000 };

    // An ambisonic signal of order n has (n + 1) squared channels, so 9 means order 2 and 4 means
    // order 1. Any other count falls through to stereo.
    juce::AudioChannelSet outputSetFor (int channels)
    {
        if (channels == 9)
            return juce::AudioChannelSet::ambisonic (2);
        if (channels == 4)
            return juce::AudioChannelSet::ambisonic (1);
        return juce::AudioChannelSet::stereo();
    }

    // A processor configured like a host would: bus layout, then parameters through the
    // parameter tree, then preparation.
    class ConfiguredProcessor
    {
    public:
        juce::Result configure (const ConvertSettings& settings, double sampleRate)
        {
            juce::AudioProcessor::BusesLayout layout;
            // Both choices carry eight channels; they differ in how the bus is labelled, and the
            // processor sees that label in its layout.
            layout.inputBuses.add (settings.sevenPointOneInput ? juce::AudioChannelSet::create7point1()
                                                               : juce::AudioChannelSet::discreteChannels (numCapsules));
            layout.outputBuses.add (outputSetFor (settings.outputChannels()));
            if (! processor.setBusesLayout (layout))
                return juce::Result::fail ("the converter refused the bus layout");

            // The settings hold values in the parameter's own units, while the host interface
            // takes 0 to 1, hence the conversion. An ID the processor does not know is skipped.
            for (const auto& [parameterID, value] : settings.parameters)
                if (auto* parameter = processor.parameters.getParameter (parameterID))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

            if (settings.customFilter != juce::File())
                processor.setCustomFilterFile (settings.customFilter);

            // prepareToPlay does not itself record the rate and block size in the AudioProcessor
            // base class, so they are set here first, as a host would do.
            processor.setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
            processor.prepareToPlay (sampleRate, settings.blockSize);

            // A load count still at zero after preparation is how a missing or unreadable filter
            // set shows up. The message depends on whether the user supplied the filter file or
            // the sample rate had to select one.
            if (processor.getFilterSetLoadCount() == 0)
                return juce::Result::fail (settings.customFilter != juce::File()
                                               ? "the custom filter file " + settings.customFilter.getFullPathName()
                                                     + " is not a readable 64-channel audio file"
                                               : "no filter set for " + juce::String (sampleRate, 0) + " Hz; supported rates: "
                                                     + FileConverter::supportedRatesText());

            return juce::Result::ok();
        }

        V2edoviverudAudioProcessor processor;
    };

    // Runs the processor over `length` samples pulled from `source` (which fills a block of
    // eight capsule channels) and hands every aligned output block to `sink`.
    void runAligned (V2edoviverudAudioProcessor& processor,
                     int blockSize,
                     int outputChannels,
                     juce::int64 inputLength,
                     const std::function<void (juce::AudioBuffer<float>&, juce::int64 start, int n)>& source,
                     const std::function<void (const juce::AudioBuffer<float>&, int offset, int n)>& sink,
                     const std::function<void (double)>& progress)
    {
        // Filtering N samples with L taps yields N + L - 1 samples, and the first `latency` of
        // them are dropped. With a latency of 512 and 2049 taps the tail is 1536, so 48000 input
        // samples give 49536 output samples from 50048 processed ones. The tail is held at zero
        // when the latency exceeds the filter's length.
        const int latency = processor.getLatencySamples();
        const int tail = juce::jmax (0, processor.getLoadedFilterLength() - 1 - latency);
        const juce::int64 outputLength = inputLength + tail;
        const juce::int64 total = outputLength + latency;

        // The processor works in place, so one buffer must hold the eight capsule inputs as well
        // as up to nine outputs.
        const int channels = juce::jmax (numCapsules + 1, outputChannels);
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 start = 0; start < total; start += blockSize)
        {
            const int n = (int) juce::jmin ((juce::int64) blockSize, total - start);
            // The last block may be shorter: 50048 samples in blocks of 1024 end with one of 896.
            // The final argument keeps the existing allocation when the buffer shrinks.
            block.setSize (channels, n, false, false, true);
            // The buffer still holds the previous block's output. Clearing it also supplies the
            // silence that pushes the latency and tail out once the input has ended.
            block.clear();

            // In the block where the input ends, the source is asked only for the samples that
            // remain, and the rest stay zero.
            if (start < inputLength)
                source (block, start, (int) juce::jmin ((juce::int64) n, inputLength - start));

            processor.processBlock (block, midi);

            // Drop the first `latency` samples of the stream.
            const juce::int64 from = juce::jmax (start, (juce::int64) latency);
            const juce::int64 to = start + n;
            // With a latency of 2000 and blocks of 1024, the first block is dropped whole; the
            // second covers 1024 to 2048 and passes on 48 samples from offset 976. Later blocks
            // pass whole, from offset 0.
            if (to > from)
                sink (block, (int) (from - start), (int) (to - from));

            if (progress)
                progress ((double) (start + n) / (double) total);
        }
    }
} // namespace

juce::String FileConverter::supportedRatesText()
{
    juce::StringArray rates;
    for (int rate : supportedRates)
        rates.add (juce::String (rate));
    return rates.joinIntoString (", ") + " Hz";
}

FileConverter::FileConverter (const ConvertSettings& s) : settings (s) {}

// The input's sample rate configures the processor and is also written to the output, so nothing
// is resampled. Arguments, format and filter set are checked before the output folder or any file
// is created.
juce::Result FileConverter::convert (const juce::File& input, const juce::File& output, const std::function<void (double)>& progress)
{
    if (! input.existsAsFile())
        return juce::Result::fail (input.getFullPathName() + ": no such file");

    if (output.exists() && ! settings.force)
        return juce::Result::fail (output.getFullPathName() + " exists; use --force to overwrite it");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr)
        return juce::Result::fail (input.getFullPathName() + ": not a readable WAV, AIFF or FLAC file");

    if (reader->numChannels != numCapsules)
        return juce::Result::fail (input.getFullPathName() + ": has " + juce::String (reader->numChannels)
                                   + " channels; an A-format recording has 8 (one per capsule)");

    ConfiguredProcessor configured;
    if (auto result = configured.configure (settings, reader->sampleRate); result.failed())
        return juce::Result::fail (input.getFullPathName() + ": " + result.getErrorMessage());

    if (! output.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create the folder " + output.getParentDirectory().getFullPathName());

    // Written beside the destination and renamed at the end: no partial file is ever left
    // under the output's name.
    juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    const int outputChannels = settings.outputChannels();

    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream().release());
        if (stream == nullptr)
            return juce::Result::fail ("cannot write " + output.getFullPathName());

        juce::WavAudioFormat wav;
        // The writer takes over the stream only if it is created. On failure `stream` still owns
        // it and closes it on return.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), reader->sampleRate, juce::AudioChannelSet::discreteChannels (outputChannels),
                                 settings.bits, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot write " + output.getFullPathName());
        stream.release(); // the writer owns it now

        bool writeFailed = false;
        runAligned (
            configured.processor,
            settings.blockSize,
            outputChannels,
            reader->lengthInSamples,
            [&] (juce::AudioBuffer<float>& block, juce::int64 start, int n) {
                reader->read (&block, 0, n, start, true, true);
                // JUCE's read fills buffer channels beyond the file's own with copies, so
                // everything after the eight capsules is silenced again.
                if (block.getNumChannels() > numCapsules)
                    block.clear (numCapsules, 0, n);
            },
            [&] (const juce::AudioBuffer<float>& block, int offset, int n) {
                // Nine pointers cover the largest output, and each is already advanced by `offset`
                // to skip the latency samples.
                const float* channels[9] {};
                for (int ch = 0; ch < outputChannels; ++ch)
                    channels[ch] = block.getReadPointer (ch, offset);
                // One failed write marks the whole run as failed. The remaining blocks are still
                // processed, and the error is reported after the loop.
                writeFailed |= ! writer->writeFromFloatArrays (channels, outputChannels, n);
            },
            progress);

        // Destroying the writer completes the WAV header and closes the file, which must happen
        // before the file is moved. If a write failed, returning here lets TemporaryFile delete
        // its file.
        writer.reset();
        if (writeFailed)
            return juce::Result::fail ("writing " + output.getFullPathName() + " failed (disk full?)");
    }

    if (settings.force)
        output.deleteFile();

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the result to " + output.getFullPathName());

    return juce::Result::ok();
}

// Needs at least eight channels in `aFormat`, since the source copies channels 0 to 7. `result` is
// assigned only at the end, so a failed configuration leaves it untouched.
juce::Result processBuffer (const ConvertSettings& settings, const juce::AudioBuffer<float>& aFormat, double sampleRate, juce::AudioBuffer<float>& result)
{
    ConfiguredProcessor configured;
    if (auto r = configured.configure (settings, sampleRate); r.failed())
        return r;

    const int outputChannels = settings.outputChannels();
    juce::AudioBuffer<float> out;
    int written = 0;

    const int latency = configured.processor.getLatencySamples();
    const int tail = juce::jmax (0, configured.processor.getLoadedFilterLength() - 1 - latency);
    // Must match the output length that runAligned works out with the same formula, because the
    // sink copies exactly that many samples into this buffer.
    out.setSize (outputChannels, aFormat.getNumSamples() + tail);

    runAligned (
        configured.processor,
        settings.blockSize,
        outputChannels,
        aFormat.getNumSamples(),
        [&] (juce::AudioBuffer<float>& block, juce::int64 start, int n) {
            for (int ch = 0; ch < numCapsules; ++ch)
                block.copyFrom (ch, 0, aFormat, ch, (int) start, n);
        },
        [&] (const juce::AudioBuffer<float>& block, int offset, int n) {
            for (int ch = 0; ch < outputChannels; ++ch)
                out.copyFrom (ch, written, block, ch, offset, n);
            // The sink is told an offset within the block, not a position in the output, so the
            // position is counted here.
            written += n;
        },
        {});

    result = std::move (out);
    return juce::Result::ok();
}
} // namespace tessaphone::convert
