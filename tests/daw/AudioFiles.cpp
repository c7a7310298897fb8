// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace test
{
// When the file cannot be opened the result is empty and `sampleRate` is left untouched, so a
// caller's variable keeps the value it had.
Channels readAudioFile (const std::string& path, int* sampleRate)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};

    std::vector<float> interleaved ((std::size_t) (info.frames * info.channels));
    // The count actually read sizes the channels, so a file shorter than its header says yields
    // shorter channels, not a tail of zeros.
    const auto frames = sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);

    Channels channels ((std::size_t) info.channels, std::vector<float> ((std::size_t) frames));
    // Samples lie frame by frame: in a stereo file, frame 3 of channel 1 is at index 3 * 2 + 1 =
    // 7.
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            channels[(std::size_t) c][(std::size_t) i] = interleaved[(std::size_t) (i * info.channels + c)];
    if (sampleRate != nullptr)
        *sampleRate = info.samplerate;
    return channels;
}

bool writeAudioFile (const std::string& path, const Channels& channels, int sampleRate)
{
    if (channels.empty())
        return false;
    SF_INFO info {};
    info.channels = (int) channels.size();
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;

    // The first channel sets the length for all; the others are indexed without a check and must
    // be at least as long.
    const auto frames = channels[0].size();
    std::vector<float> interleaved (frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const bool ok = sf_writef_float (file, interleaved.data(), (sf_count_t) frames) == (sf_count_t) frames;
    // The close comes first in the condition so that it also happens after a short write; success
    // needs both.
    return sf_close (file) == 0 && ok;
}

Channels makeCapsuleTake (int samples, unsigned seed)
{
    Channels take (8, std::vector<float> ((std::size_t) samples));
    // A xorshift generator stays at zero once its state is zero; the added 1 makes seed 0 start
    // from 1. The same seed always gives the same take.
    std::uint32_t state = seed * 2654435761u + 1u;
    for (int i = 0; i < samples; ++i)
        for (auto& channel : take)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The remainder 0 to 20000 maps to -0.25 to 0.25, with 10000 giving 0. One state runs
            // through all the channels, so each gets different values.
            channel[(std::size_t) i] = ((float) (state % 20001u) / 20000.0f - 0.5f) * 0.5f;
        }
    return take;
}

double energy (const std::vector<float>& channel, std::size_t samples)
{
    double sum = 0;
    for (std::size_t i = 0; i < std::min (samples, channel.size()); ++i)
        sum += (double) channel[i] * channel[i];
    return sum;
}

double residualDb (const std::vector<float>& got, const std::vector<float>& wanted, std::size_t samples)
{
    // A result that is too short counts as the worst match, so a truncated bounce fails an upper
    // limit instead of being compared on the part it has.
    if (got.size() < samples || wanted.size() < samples)
        return 400.0;
    double difference = 0;
    for (std::size_t i = 0; i < samples; ++i)
        difference += ((double) got[i] - wanted[i]) * ((double) got[i] - wanted[i]);
    const double reference = energy (wanted, samples);
    if (reference == 0.0)
        return difference == 0.0 ? -400.0 : 400.0;
    // Identical signals skip the logarithm of zero. The ratio is one of energies: an error of 1e-5
    // of the amplitude is 1e-10 here, or -100 dB.
    return difference == 0.0 ? -400.0 : 10.0 * std::log10 (difference / reference);
}
} // namespace test
