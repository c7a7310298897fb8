// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatrixConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// Responses at a rate other than the engine's (a custom filter set, a SOFA set) are resampled
// when their set is made. Measured through the engine, against the closed form of what the
// response stands for.
namespace
{
using tessaphone::MatrixConvolver;

// The engine's response (1 input, 1 row) to a set made from `taps` at `fromRate`, at `toRate`.
std::vector<double> engineResponse (const std::vector<float>& taps, double fromRate, double toRate, int length)
{
    MatrixConvolver engine (1, 1);
    engine.prepare (toRate, 512);
    juce::AudioBuffer<float> set (1, (int) taps.size());
    for (int i = 0; i < (int) taps.size(); ++i)
        set.setSample (0, i, taps[(size_t) i]);
    auto built = engine.makeFilterSet (set, fromRate, 0.0);
    if (built == nullptr)
        return {};
    engine.install (std::move (built));

    std::vector<float> input ((size_t) length, 0.0f), output ((size_t) length, 0.0f);
    input[0] = 1.0f;
    for (int start = 0; start < length; start += 512)
    {
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        engine.process (in, 1, out, juce::jmin (512, length - start));
    }
    return { output.begin(), output.end() };
}

// H(f) of a response at `rate`, straight from the definition.
std::complex<double> responseAt (const std::vector<double>& h, double rate, double frequency)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * (double) n / rate);
    return sum;
}

struct RatePair
{
    double from, to;
};

const RatePair ratePairs[] = {
    { 44100.0, 48000.0 },
    { 48000.0, 44100.0 },
    { 96000.0, 48000.0 },
    { 384000.0, 48000.0 },
    { 352800.0, 44100.0 },
    { 8000.0, 48000.0 },
    { 22050.0, 96000.0 },
    { 48000.0, 192000.0 },
    { 192000.0, 44100.0 },
    { 32000.0, 32000.0 },
};

// A unit impulse at tap n0 of the source stands for a flat response delayed by n0 / from
// seconds, band-limited to the source's Nyquist frequency: at the engine's rate it must stay
// flat in level and in delay up to near the lower Nyquist frequency, and pass nothing of the
// images above the source's Nyquist frequency. The impulse has room on both sides for the
// interpolation's ringing (20 ms at 8 kHz), which a response cut short would lose.
TEST (ResponseResampler, ADelayKeepsItsLevelAndItsTimeAtEveryPairOfRates)
{
    for (const auto& pair : ratePairs)
    {
        SCOPED_TRACE (juce::String (pair.from) + " Hz -> " + juce::String (pair.to) + " Hz");
        const int n0 = (int) (0.025 * pair.from) + 3;
        std::vector<float> taps ((size_t) (0.05 * pair.from), 0.0f);
        taps[(size_t) n0] = 1.0f;

        const auto h = engineResponse (taps, pair.from, pair.to, (int) (0.06 * pair.to));
        ASSERT_FALSE (h.empty());

        const double delay = n0 / pair.from;
        const double top = 0.45 * juce::jmin (pair.from, pair.to);
        double worstDb = 0.0, worstDegrees = 0.0;
        for (double f = 50.0; f <= top; f *= std::pow (2.0, 1.0 / 24.0))
        {
            const auto value = responseAt (h, pair.to, f) * std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * f * delay);
            worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (std::abs (value))));
            worstDegrees = std::max (worstDegrees, std::abs (std::arg (value)) * 180.0 / juce::MathConstants<double>::pi);
        }
        EXPECT_LT (worstDb, 0.01) << "level up to " << top << " Hz";
        EXPECT_LT (worstDegrees, 0.1) << "phase of the delay up to " << top << " Hz";

        if (pair.to > pair.from)
        {
            double image = 0.0;
            for (double f = 0.55 * pair.from; f < 0.5 * pair.to; f *= std::pow (2.0, 1.0 / 24.0))
                image = std::max (image, std::abs (responseAt (h, pair.to, f)));
            EXPECT_LT (20.0 * std::log10 (image), -90.0) << "images above the source's Nyquist frequency";
        }
    }
}

// A tone above the engine's Nyquist frequency in a response at a higher rate is left out, not
// folded back into the band: compared with a tone of the same level within the band.
TEST (ResponseResampler, NothingAboveTheNewNyquistFrequencyFoldsBack)
{
    const struct
    {
        double from, to, outside, inside;
    } cases[] = {
        { 48000.0, 44100.0, 23000.0, 15000.0 },
        { 96000.0, 48000.0, 30000.0, 15000.0 },
        { 384000.0, 48000.0, 100000.0, 15000.0 },
        { 192000.0, 44100.0, 40000.0, 10000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " Hz -> " + juce::String (c.to) + " Hz");
        auto tone = [&] (double frequency) {
            const int length = (int) (0.02 * c.from);
            std::vector<float> taps ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
                taps[(size_t) i] = (float) (0.01 * window * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / c.from));
            }
            const auto h = engineResponse (taps, c.from, c.to, (int) (0.04 * c.to));
            double energy = 0.0;
            for (double v : h)
                energy += v * v;
            return energy;
        };
        const double inside = tone (c.inside), outside = tone (c.outside);
        ASSERT_GT (inside, 0.0);
        EXPECT_LT (10.0 * std::log10 (outside / inside), -90.0);
    }
}
// A response of a tap or a few (a gain matrix) at another rate is not lost. As no delay is
// added, the part of the interpolation before the first tap is left out, and the response keeps
// as many taps as its length at the new rate: its gain is what those taps of the ideal
// band-limited interpolation sum to (up to half of it when a short response is taken to a much
// higher rate), compared here with that sum written from the definition. The converter's band
// ends a little below the Nyquist frequency (it passes 97 % of it), which takes 0.3 dB from a
// lone tap brought to a lower rate.
TEST (ResponseResampler, ResponsesOfAFewTapsKeepWhatTheirTapsCarry)
{
    const RatePair pairs[] = { { 96000.0, 48000.0 }, { 192000.0, 44100.0 }, { 384000.0, 8000.0 }, { 44100.0, 48000.0 }, { 48000.0, 96000.0 }, { 8000.0, 384000.0 } };
    auto sinc = [] (double x) { return x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x); };
    for (const auto& pair : pairs)
        for (int taps = 1; taps <= 4; ++taps)
        {
            SCOPED_TRACE (juce::String (pair.from) + " Hz -> " + juce::String (pair.to) + " Hz, " + juce::String (taps) + " taps");
            std::vector<float> response ((size_t) taps, 0.0f);
            response[0] = 0.5f;
            const auto h = engineResponse (response, pair.from, pair.to, 4096);
            ASSERT_FALSE (h.empty());
            double gain = 0.0;
            for (double v : h)
                gain += v;

            // The ideal: band-limited to the lower Nyquist frequency, sampled at the new rate
            // over the taps kept, scaled by from / to.
            const double band = std::min (pair.from, pair.to);
            const int kept = std::max (1, (int) std::lround (taps * pair.to / pair.from));
            double expected = 0.0;
            for (int m = 0; m < kept; ++m)
                expected += 0.5 * (band / pair.to) * sinc (band * (double) m / pair.to);

            EXPECT_NEAR (20.0 * std::log10 (std::abs (gain) / expected), 0.0, 0.4) << "gain " << gain << ", expected " << expected;
        }
}
} // namespace
