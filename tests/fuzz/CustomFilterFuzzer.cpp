// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a user's custom filter file: only a readable 64-channel file of sane
// length may load, and nothing crashes or allocates without bound (the fuzzer's allocation
// limit enforces the latter).
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the life of the process: the fuzzer exits without unwinding.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    // One file per process, removed when the process exits normally.
    struct ScratchFile
    {
        const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("tessaphone-fuzz", ".wav", false);
        ~ScratchFile() { file.deleteFile(); }
    };
    static const ScratchFile scratch;
    const auto& file = scratch.file;

    file.replaceWithData (data, size);

    // A rate without an embedded set, so that each run loads only the file under test.
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (32000.0, 64);
    const int before = processor.getFilterSetLoadCount();

    auto* filter = processor.parameters.getParameter ("filter");
    filter->setValueNotifyingHost (filter->convertTo0to1 (5.0f));
    processor.setCustomFilterFile (file);

    // The load the background worker would make within milliseconds, made here and now; the
    // block then takes the set up.
    processor.serviceFilterRequests();

    juce::AudioBuffer<float> block (9, 64);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    if (processor.getFilterSetLoadCount() > before)
    {
        // Loaded: it must have been a real 64-channel file within the length limit.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->numChannels != 64 || reader->lengthInSamples > V2edoviverudAudioProcessor::maximumFilterLength)
            std::abort();
    }

    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (block.getSample (ch, i)))
                std::abort();

    return 0;
}
