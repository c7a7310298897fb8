// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterSet.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tessaphone::filterdesign
{

namespace
{
// Stores the taps of a set one channel after another as doubles and converts them to and from
// interleaved 32-bit PCM. Both directions use this one scale, so they have to change together.
constexpr double fullScale = 2147483648.0; // 2^31
}

FilterSet::FilterSet (Family family, int sampleRate, int length)
    : family_ (family), sampleRate_ (sampleRate), length_ (length), taps_ (static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (length), 0.0)
{
}

PcmAudio FilterSet::toPcm() const
{
    PcmAudio audio;
    audio.sampleRate = sampleRate_;
    audio.channels = numChannels;
    audio.frames = length_;
    audio.samples.resize (taps_.size());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* taps = channel (ch);
        for (int n = 0; n < length_; ++n)
        {
            const double scaled = std::round (taps[n] * fullScale);
            // Full scale is asymmetric: -1.0 fits, but +1.0 scales to 2^31, one above the largest
            // int32. The negated test also rejects NaN, which fails both comparisons.
            if (! (scaled >= -fullScale && scaled <= fullScale - 1.0))
                throw std::range_error ("filter tap would clip: channel " + std::to_string (ch) + ", frame " + std::to_string (n) + ", value " + std::to_string (taps[n]));
            // Frames are the outer index here, while taps_ has channels outermost.
            audio.samples[static_cast<std::size_t> (n) * numChannels + static_cast<std::size_t> (ch)] =
                static_cast<std::int32_t> (scaled);
        }
    }
    return audio;
}

FilterSet FilterSet::fromPcm (Family family, const PcmAudio& audio)
{
    if (audio.channels != numChannels)
        throw std::runtime_error ("filter file must have 64 channels, has " + std::to_string (audio.channels));
    FilterSet set (family, audio.sampleRate, audio.frames);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double* taps = set.channel (ch);
        for (int n = 0; n < audio.frames; ++n)
            taps[n] = audio.at (n, ch) / fullScale;
    }
    return set;
}

} // namespace tessaphone::filterdesign
