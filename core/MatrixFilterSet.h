// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AlignedFloats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tessaphone
{
// One filter matrix made ready for MatrixConvolver: the responses cut into the
// engine's partitions and transformed, built off the audio thread and then handed over.
// It also keeps the responses it was made from, so that the engine can rebuild it for
// another block size or sample rate.
struct MatrixFilterSet
{
    // As given: inputs x rows channels, channel rows x input + row, at sourceRate.
    juce::AudioBuffer<float> sourceResponses;
    double sourceRate = 0.0;

    // The delay the set puts on the signal, in samples at sourceRate.
    double sourceDelay = 0.0;

    // The engine configuration this was built for (MatrixConvolver::getLayoutId).
    int layoutId = 0;

    // The built-in choice it was made from (shared between instances), or -1.
    int builtInChoice = -1;

    // Length of the responses at the processing rate.
    int length = 0;

    // Partitions of the engine's partition size: [partition][row][input][bins], split
    // complex, scaled for the unnormalised inverse transform.
    int numPartitions = 0;
    AlignedFloats partitionRe, partitionIm;

    // The first partition again, cut finer for blocks shorter than a partition: per level,
    // [row][input][bins]; levels beyond the responses' length are unused.
    std::vector<AlignedFloats> levelRe, levelIm;
    std::vector<char> levelUsed;

    // The first taps, applied directly: [input][tap][row].
    AlignedFloats headTaps;
};
} // namespace tessaphone
