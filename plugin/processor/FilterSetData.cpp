// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSetData.h"

#if TESSAPHONE_HAS_FILTER_DATA
 #include "TessaphoneFilterData.h"
#endif

#include <cstring>

namespace tessaphone
{
namespace
{
    constexpr int rates[] = { 44100, 48000, 88200, 96000, 192000 };

    // [family][rate index]
    constexpr const char* names[4][5] = {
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
    if (family < 0 || family > 3)
        return "";

    for (int i = 0; i < 5; ++i)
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
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (set.data, set.size, false), true));
}

juce::AudioBuffer<float> decodeEmbeddedFilterSet (int family, int sampleRate)
{
    auto reader = readEmbeddedFilterSet (family, sampleRate);
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> set ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&set, 0, set.getNumSamples(), 0, true, true);
    return set;
}
} // namespace tessaphone
