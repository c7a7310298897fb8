// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FilterFamily.h"
#include "WavFile.h"

#include <vector>

namespace tessaphone::filterdesign
{

// One 8x8 FIR matrix: 64 impulse responses, channel index = 8 x capsule + row.
class FilterSet
{
public:
    static constexpr int numChannels = 64;

    FilterSet (Family family, int sampleRate, int length);

    static constexpr int channelIndex (int capsule, int row) { return 8 * capsule + row; }

    Family family() const { return family_; }
    int sampleRate() const { return sampleRate_; }
    int length() const { return length_; }

    double* channel (int index) { return &taps_[static_cast<std::size_t> (index) * static_cast<std::size_t> (length_)]; }
    const double* channel (int index) const
    {
        return &taps_[static_cast<std::size_t> (index) * static_cast<std::size_t> (length_)];
    }
    double tap (int capsule, int row, int n) const { return channel (channelIndex (capsule, row))[n]; }

    // Quantises to 32-bit PCM with full scale 1.0 (round(x * 2^31)); throws if a tap
    // would clip.
    PcmAudio toPcm() const;

    // Decodes PCM as a reader would (int32 / 2^31).
    static FilterSet fromPcm (Family family, const PcmAudio& audio);

private:
    Family family_;
    int sampleRate_;
    int length_;
    std::vector<double> taps_;
};

} // namespace tessaphone::filterdesign
