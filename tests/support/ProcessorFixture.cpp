// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorFixture.h"

#include "AmbisonicLayout.h"

namespace test
{
// Lets tests drive the processor as a host would: synthetic filter sets are built in memory,
// loaded around preparation, and audio is then pushed through in consecutive blocks. Preparation
// must come before run, which neither prepares nor resets the processor, so its state carries over
// from one run to the next. The parameter helpers work in plain units, not the host's 0 to 1
// range.
juce::AudioBuffer<float> makeFilterSet (int length, const std::function<float (int, int, int)>& f)
{
    using namespace tessaphone::ambisonic;
    juce::AudioBuffer<float> set (numCapsules * numFilterRows, length);
    for (int c = 0; c < numCapsules; ++c)
        for (int r = 0; r < numFilterRows; ++r)
            for (int i = 0; i < length; ++i)
                set.setSample (numFilterRows * c + r, i, f (r, c, i));
    return set;
}

juce::AudioBuffer<float> sourceFilterSet (const std::array<double, 9>& sn3dGains)
{
    return makeFilterSet (8, [&] (int r, int c, int i) {
        // A lone tap at sample 0 makes each filter a pure gain without delay; the table turns the
        // row into the ACN index of its gain.
        return c == 0 && i == 0 ? (float) sn3dGains[(size_t) tessaphone::ambisonic::acnOfFilterRow[(size_t) r]] : 0.0f;
    });
}

void prepareWithResponses (V2edoviverudAudioProcessor& processor, const juce::AudioBuffer<float>& set, double rate, int blockSize)
{
    processor.prepareToPlay (rate, blockSize);
    processor.loadFilterResponses (set, rate);
    // The set queued above goes live in this second preparation, so it must stay last.
    processor.prepareToPlay (rate, blockSize);
}

void setParameter (V2edoviverudAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float getParameter (V2edoviverudAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

bool setLayout (V2edoviverudAudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return processor.setBusesLayout (layout);
}

juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& content, double rate)
{
    // An output stream on an existing file appends, so old content has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) content.getNumChannels(), 32, {}, 0));
    if (writer != nullptr)
    {
        // A created writer owns the stream and deletes it; keeping it here too would free it
        // twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    }
    return file;
}

juce::AudioBuffer<float> run (V2edoviverudAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int channels = input.getNumChannels();
    // Processing is in place, so the input must be as wide as the larger of the processor's input
    // and output.
    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - start);
        // The last block may be short: 1000 samples in blocks of 512 give 512, then 488. Shrinking
        // reuses the memory.
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        processor.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    return output;
}
} // namespace test
