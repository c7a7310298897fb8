// SPDX-License-Identifier: GPL-3.0-or-later
// Compares two audio files sample for sample: same channel count, rate and length, and no sample
// differing by more than a tolerance. Prints the largest difference. Built for the build machine
// by scripts/test-windows.sh, to hold the Windows converter's output against the Linux one's.
//
//   compare-audio EXPECTED ACTUAL TOLERANCE

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Audio
{
    SF_INFO info {};
    std::vector<float> samples; // interleaved
};

bool load (const char* path, Audio& audio)
{
    SNDFILE* file = sf_open (path, SFM_READ, &audio.info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", path, sf_strerror (nullptr));
        return false;
    }
    audio.samples.resize ((std::size_t) (audio.info.frames * audio.info.channels));
    const auto read = sf_readf_float (file, audio.samples.data(), audio.info.frames);
    sf_close (file);
    return read == audio.info.frames;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: compare-audio EXPECTED ACTUAL TOLERANCE\n");
        return 2;
    }

    Audio expected, actual;
    if (! load (argv[1], expected) || ! load (argv[2], actual))
        return 2;

    const double tolerance = std::atof (argv[3]);
    if (expected.info.channels != actual.info.channels || expected.info.samplerate != actual.info.samplerate
        || expected.info.frames != actual.info.frames)
    {
        std::printf ("differ in shape: %d channels, %d Hz, %lld frames against %d channels, %d Hz, %lld frames\n", expected.info.channels,
                     expected.info.samplerate, (long long) expected.info.frames, actual.info.channels, actual.info.samplerate,
                     (long long) actual.info.frames);
        return 1;
    }

    double largest = 0.0, peak = 0.0;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < expected.samples.size(); ++i)
    {
        const double difference = std::fabs ((double) expected.samples[i] - (double) actual.samples[i]);
        peak = std::fmax (peak, std::fabs ((double) expected.samples[i]));
        if (! (difference <= largest))
        {
            largest = difference;
            worst = i;
        }
    }

    const auto channels = (std::size_t) expected.info.channels;
    std::printf ("%d channels x %lld frames, peak %.6f, largest difference %.3g (frame %zu, channel %zu)\n", expected.info.channels,
                 (long long) expected.info.frames, peak, largest, worst / channels, worst % channels);
    return largest <= tolerance && peak > 0.0 ? 0 : 1;
}
