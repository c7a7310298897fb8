// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary blobs as a host's stored state: a bad blob leaves the previous state in force, and
// whatever the processor accepts round-trips byte for byte.
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Created once and kept for the life of the process: the fuzzer exits without unwinding.
V2edoviverudAudioProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new V2edoviverudAudioProcessor();
    juce::ignoreUnused (juce);
    return *instance;
}

std::vector<float> values (V2edoviverudAudioProcessor& p)
{
    std::vector<float> result;
    for (const auto& spec : tessaphone::params::table)
        result.push_back (p.parameters.getRawParameterValue (spec.id)->load());
    return result;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();

    // Start from a known state that has been loaded before, so the first-load rule stays out.
    static juce::MemoryBlock known;
    if (known.isEmpty())
    {
        p.getStateInformation (known);
        p.setStateInformation (known.getData(), (int) known.getSize());
        known.reset();
        p.getStateInformation (known);
    }
    p.setStateInformation (known.getData(), (int) known.getSize());
    const auto before = values (p);

    p.setStateInformation (data, (int) size);

    const bool accepted = V2edoviverudAudioProcessor::parseStateBlob (data, (int) size).isValid();
    if (! accepted)
        check (values (p) == before, "a refused blob changed a parameter");

    // Whatever was restored, every value is a finite number inside its range.
    for (const auto& spec : tessaphone::params::table)
    {
        const auto& range = p.parameters.getParameter (spec.id)->getNormalisableRange();
        const auto value = p.parameters.getRawParameterValue (spec.id)->load();
        check (std::isfinite (value) && value >= range.start && value <= range.end, "a restored value is not finite or outside its range");
    }

    // Whatever is in force now saves and restores to the same bytes.
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    check (first == second, "a saved state did not round-trip byte for byte");
    return 0;
}
