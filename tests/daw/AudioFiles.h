// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files of the real-host tests, read and written through libsndfile, and the comparison of
// a host's result with the offline converter's.

#pragma once

#include <string>
#include <vector>

namespace test
{
using Channels = std::vector<std::vector<float>>;

// Every channel of a file, or nothing when it cannot be read.
Channels readAudioFile (const std::string& path, int* sampleRate = nullptr);

// 32-bit float WAV.
bool writeAudioFile (const std::string& path, const Channels& channels, int sampleRate);

// Eight capsule signals of `samples` samples: noise that differs per capsule, so that a channel
// that is swapped, lost or misplaced shows.
Channels makeCapsuleTake (int samples, unsigned seed);

// The energy of (got - wanted) relative to that of wanted over the first `samples` samples, in
// dB; -400 where both are silent, +400 where only wanted is.
double residualDb (const std::vector<float>& got, const std::vector<float>& wanted, std::size_t samples);
double energy (const std::vector<float>& channel, std::size_t samples);
} // namespace test
