// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <complex>
#include <vector>

// What a listener's ears tell apart, measured on two ear signals straight from their spectra:
// level and time differences and smoothed spectra. Written independently of the code under test.
namespace test
{
// Spectrum of `n` samples, zero-padded to a power of two of at least `minimumSize`.
inline std::vector<std::complex<double>> spectrumOf (const float* x, int n, int minimumSize = 0)
{
    int order = 0;
    while ((1 << order) < std::max (n, minimumSize))
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = x[i];
    fft.perform (in.data(), out.data(), false);

    std::vector<std::complex<double>> bins ((size_t) size / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = out[k];
    return bins;
}

// Power between two frequencies; `binHz` apart.
inline double bandPower (const std::vector<std::complex<double>>& bins, double binHz, double fromHz, double toHz)
{
    double sum = 0.0;
    for (size_t k = 0; k < bins.size(); ++k)
        if (k * binHz >= fromHz && k * binHz <= toHz)
            sum += std::norm (bins[k]);
    return sum;
}

// Left over right level in dB between two frequencies.
inline double levelDifferenceDb (const float* left, const float* right, int n, double rate, double fromHz, double toHz)
{
    const auto l = spectrumOf (left, n), r = spectrumOf (right, n);
    const double binHz = rate / (2.0 * (double) (l.size() - 1));
    return 10.0 * std::log10 (bandPower (l, binHz, fromHz, toHz) / bandPower (r, binHz, fromHz, toHz));
}

// How much earlier the left ear hears than the right, in milliseconds: the peak of the cross
// correlation of the two signals below `belowHz`, within +-1.5 ms, interpolated between lags.
inline double timeDifferenceMs (const float* left, const float* right, int n, double rate, double belowHz)
{
    auto l = spectrumOf (left, n, 2 * n), r = spectrumOf (right, n, 2 * n);
    const int size = 2 * (int) (l.size() - 1);
    const double binHz = rate / size;

    // Cross spectrum L* R, band-limited: its inverse peaks at the lag by which R follows L.
    int order = 0;
    while ((1 << order) < size)
        ++order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> cross ((size_t) size), correlation ((size_t) size);
    for (size_t k = 0; k < l.size(); ++k)
    {
        const auto c = k * binHz <= belowHz ? std::conj (l[k]) * r[k] : std::complex<double>();
        cross[k] = std::complex<float> ((float) c.real(), (float) c.imag());
        if (k > 0 && (int) k < size / 2)
            cross[(size_t) size - k] = std::conj (cross[k]);
    }
    fft.perform (cross.data(), correlation.data(), true);

    const int reach = (int) std::ceil (0.0015 * rate);
    auto at = [&] (int lag) { return (double) correlation[(size_t) ((lag + size) % size)].real(); };
    int best = 0;
    for (int lag = -reach; lag <= reach; ++lag)
        if (at (lag) > at (best))
            best = lag;

    const double a = at (best - 1), b = at (best), c = at (best + 1);
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return 1000.0 * (best + offset) / rate;
}

// Power spectrum smoothed over a third of an octave, in dB, at `frequency`.
inline double smoothedLevelDb (const std::vector<std::complex<double>>& bins, double binHz, double frequency)
{
    const double half = std::pow (2.0, 1.0 / 6.0);
    double sum = 0.0;
    int count = 0;
    for (size_t k = 0; k < bins.size(); ++k)
        if (k * binHz >= frequency / half && k * binHz <= frequency * half)
        {
            sum += std::norm (bins[k]);
            ++count;
        }
    return 10.0 * std::log10 (sum / std::max (1, count));
}
// `length` samples of uniform white noise between -amplitude and +amplitude, the same for a seed.
inline std::vector<float> whiteNoise (int length, unsigned seed, float amplitude)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = uniform (random);
    return x;
}
} // namespace test
