// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>

namespace tessaphone
{
// The embedded filter sets, decoded straight from the plug-in's memory.
struct EmbeddedFilterSet
{
    const void* data = nullptr;
    size_t size = 0;

    explicit operator bool() const noexcept { return data != nullptr && size > 0; }
};

// Family 0-3 ("Type 1", "Type 2", "Type 1 LN", "Type 2 LN") at 44100, 48000, 88200, 96000
// or 192000 Hz; an empty result for anything else.
EmbeddedFilterSet findEmbeddedFilterSet (int family, int sampleRate);

// A reader over an embedded set's bytes (decoded in place), or nothing when there is no set.
std::unique_ptr<juce::AudioFormatReader> readEmbeddedFilterSet (int family, int sampleRate);

// The whole of an embedded set as 64 channels of float (empty when there is none).
juce::AudioBuffer<float> decodeEmbeddedFilterSet (int family, int sampleRate);

// The resource name of a set, or an empty string when there is none.
const char* embeddedFilterSetName (int family, int sampleRate);
} // namespace tessaphone
