// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ResponseResampler.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tessaphone
{
// A measured set of head-related impulse responses, read from a SOFA file of the
// SimpleFreeFieldHRIR convention through libmysofa: for each measurement the direction of the
// source as a unit vector in the converter's frame (x to the front, y to the left, z up, as
// seen by the listener of the set) and the responses of the left and the right ear.
//
// Loading checks what a binaural decoder needs: the convention, two ears, enough
// measurements, one sample rate that can be resampled, finite taps. Any thread; not meant for
// the audio thread (it reads the file and allocates).
class HrtfSet
{
public:
    struct Direction
    {
        double x = 1.0, y = 0.0, z = 0.0;
    };

    // Fewest measurements accepted: a decoder needs directions from all around.
    static constexpr int minimumMeasurements = 16;

    // Sample rates accepted: those the engine resamples from to the processing rate.
    static constexpr double lowestRate = lowestResponseRate;
    static constexpr double highestRate = highestResponseRate;

    // Longest response accepted, in samples (and longest delay before it).
    static constexpr int maximumLength = 16384;

    // Most measurements accepted: measured sets hold up to some thousands of directions.
    static constexpr int maximumMeasurements = 16384;

    // Most samples the responses may take in all (measurements x ears x (taps + longest
    // delay)): 256 MiB of floats. A file declares its sizes in its header; they are checked
    // against these before this class allocates anything for them.
    static constexpr std::int64_t maximumTotalSamples = std::int64_t (1) << 26;

    // Reads `file` (a regular file only: never a FIFO or a device); on failure the result says
    // why and `set` is left empty. Throws nothing: a set too large for the memory at hand fails
    // like any other.
    static juce::Result load (const juce::File& file, HrtfSet& set);

    // Where the default set is looked for, in order: on Windows default.sofa beside the running
    // EXE or DLL and in the Resources folder of a VST3 bundle holding the DLL; elsewhere where
    // libmysofa's packages install it.
    static juce::StringArray defaultLocations();

    // The first of `candidates` that exists, or an empty File.
    static juce::File findDefault (const juce::StringArray& candidates = defaultLocations());

    int getNumMeasurements() const noexcept { return (int) directions.size(); }
    int getLength() const noexcept { return length; }
    double getSampleRate() const noexcept { return sampleRate; }
    const juce::File& getFile() const noexcept { return file; }

    const Direction& getDirection (int measurement) const { return directions[(size_t) measurement]; }

    // ear 0: left, 1: right; getLength() taps.
    const float* getResponse (int measurement, int ear) const
    {
        return taps.data() + ((size_t) measurement * 2 + (size_t) ear) * (size_t) length;
    }

private:
    static juce::Result read (const juce::File& file, HrtfSet& set);

    juce::File file;
    double sampleRate = 0.0;
    int length = 0;
    std::vector<Direction> directions;
    std::vector<float> taps; // [measurement][ear][tap]
};
} // namespace tessaphone
