// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSetData.h"

#include "AmbisonicLayout.h"

#if TESSAPHONE_HAS_FILTER_DATA
 #include "TessaphoneFilterData.h"
#endif

#include <cstring>

namespace tessaphone
{
namespace
{
// Maps a family and a sample rate to a WAV resource built into the plug-in, and opens or decodes
// it. Each function builds on the previous one: name, then bytes, then reader, then samples. A
// missing set passes down the same chain as an empty result, so a caller checks only what it asked
// for.
constexpr auto& rates = ambisonic::supportedSampleRates;
// This and rates give the table its dimensions. A choice or rate added without its names would
// leave null entries, which findEmbeddedFilterSet would dereference.
constexpr int numFamilies = params::previousCustom; // the choices before the custom ones

// Resource names, [family][index of the rate in `rates`].
constexpr const char* names[numFamilies][rates.size()] = {
    { "AnechoicCompFilterFromMeasuredIRs_1m_scalarMatrix_44100_wav", "AnechoicCompFilterFromMeasuredIRs_1m_scalarMatrix_48000_wav",
      "AnechoicCompFilterFromMeasuredIRs_1m_scalarMatrix_88200_wav", "AnechoicCompFilterFromMeasuredIRs_1m_scalarMatrix_96000_wav",
      "AnechoicCompFilterFromMeasuredIRs_1m_scalarMatrix_192000_wav" },
    { "AnechoicCompFilterFromMeasuredIRs_2m_scalarMatrix_44100_wav", "AnechoicCompFilterFromMeasuredIRs_2m_scalarMatrix_48000_wav",
      "AnechoicCompFilterFromMeasuredIRs_2m_scalarMatrix_88200_wav", "AnechoicCompFilterFromMeasuredIRs_2m_scalarMatrix_96000_wav",
      "AnechoicCompFilterFromMeasuredIRs_2m_scalarMatrix_192000_wav" },
    { "Type1LN_44100_wav", "Type1LN_48000_wav", "Type1LN_88200_wav", "Type1LN_96000_wav", "Type1LN_192000_wav" },
    { "Type2LN_44100_wav", "Type2LN_48000_wav", "Type2LN_88200_wav", "Type2LN_96000_wav", "Type2LN_192000_wav" },
};
} // namespace

const char* embeddedFilterSetName (int family, int sampleRate)
{
    if (family < 0 || family >= numFamilies)
        return "";

    // The rate's position is the table column, so both lists must keep the same order. Only exact
    // matches count: 50000 finds nothing and is not rounded to 48000.
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == sampleRate)
            return names[family][i];

    return "";
}

EmbeddedFilterSet findEmbeddedFilterSet (int family, int sampleRate)
{
    const char* name = embeddedFilterSetName (family, sampleRate);
    if (*name == 0)
        return {};

#if TESSAPHONE_HAS_FILTER_DATA
    int size = 0;
    if (const char* data = TessaphoneFilterData::getNamedResource (name, size))
        return { data, (size_t) size };
#endif

    return {};
}
std::unique_ptr<juce::AudioFormatReader> readEmbeddedFilterSet (int family, int sampleRate)
{
    const auto set = findEmbeddedFilterSet (family, sampleRate);
    if (! set)
        return {};

    juce::WavAudioFormat wav;
    // The stream refers to the embedded bytes without copying them (false). The reader owns the
    // stream once opened; if the bytes cannot be opened as WAV, the stream is deleted (true) and
    // the result is null.
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (set.data, set.size, false), true));
}

juce::AudioBuffer<float> decodeEmbeddedFilterSet (int family, int sampleRate)
{
    auto reader = readEmbeddedFilterSet (family, sampleRate);
    // Covers both a missing set and bytes that did not open as WAV.
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> set ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Integer samples are converted to float here. With more than two channels, all are read and
    // the two trailing flags have no effect.
    reader->read (&set, 0, set.getNumSamples(), 0, true, true);
    return set;
}
} // namespace tessaphone
