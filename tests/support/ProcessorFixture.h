// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PluginProcessor.h"

#include <array>
#include <functional>

// Helpers for driving the processor like a host, without one.
namespace test
{
// A rate with no embedded filter set, so that only the test's own responses are loaded.
inline constexpr double bareRate = 32000.0;

// A 64-channel set (channel 8 x capsule + row) of the given length built from f(row, capsule, sample).
juce::AudioBuffer<float> makeFilterSet (int length, const std::function<float (int row, int capsule, int sample)>& f);

// A set in which capsule 1 alone feeds every row with that row's gain in `sn3dGains` (by ACN):
// a constant on capsule 1 then comes out as a plane wave with those gains.
juce::AudioBuffer<float> sourceFilterSet (const std::array<double, 9>& sn3dGains);

// Prepares the processor so that the given set is live from the first block: responses
// queued before the engines are prepared are in place when preparation returns.
void prepareWithResponses (V2edoviverudAudioProcessor& processor, const juce::AudioBuffer<float>& set, double rate, int blockSize);

void setParameter (V2edoviverudAudioProcessor& processor, const char* id, float denormalisedValue);
float getParameter (V2edoviverudAudioProcessor& processor, const char* id);

bool setLayout (V2edoviverudAudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);

// Writes a WAV file of the given channels (float samples written as 32-bit PCM).
juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& content, double rate);

// Processes `blocks` blocks of `blockSize` samples from `input` (host channel layout) and
// returns the concatenated output, numChannels wide.
juce::AudioBuffer<float> run (V2edoviverudAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize);
} // namespace test
