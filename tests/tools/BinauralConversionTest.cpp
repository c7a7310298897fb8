// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain to headphones: plane waves at the array model's eight capsules, converted
// with --output binaural, reach the ears the way a head hears them.
#include "ArrayModel.h"
#include "ConvertSettings.h"
#include "EarMeasures.h"
#include "FileConverter.h"
#include "Harmonics.h"
#include "SofaSets.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace tessaphone::convert;

constexpr double rate = 48000.0;

// The eight capsule signals of a plane wave carrying `signal` from a direction, made in the
// frequency domain from the array model's responses. `delay` samples keep the capsules that
// hear the wave before the centre causal.
juce::AudioBuffer<float> aFormatPlaneWave (const std::vector<float>& signal, double azimuth, double elevation, int delay = 64)
{
    const tessaphone::filterdesign::ArrayModel array;
    int order = 0;
    while ((1 << order) < (int) signal.size() + 2 * delay)
        ++order;
    const int size = 1 << order;

    Eigen::Matrix3Xd direction (3, 1);
    const auto d = test::fromAzimuthElevation (azimuth, elevation);
    direction.col (0) = Eigen::Vector3d (d.x, d.y, d.z);
    const auto cosines = array.axisCosines (direction);

    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> source ((size_t) size), spectrum ((size_t) size), capsule ((size_t) size), time ((size_t) size);
    for (size_t i = 0; i < signal.size(); ++i)
        source[i] = signal[i];
    fft.perform (source.data(), spectrum.data(), false);

    juce::AudioBuffer<float> capsules (8, size);
    for (int q = 0; q < 8; ++q)
    {
        std::fill (capsule.begin(), capsule.end(), std::complex<float>());
        for (int k = 0; k <= size / 2; ++k)
        {
            const double f = k * rate / size;
            const auto h = array.planeWaveResponse (f, cosines) (q, 0) * std::polar (1.0, -2.0 * M_PI * k * delay / size);
            capsule[(size_t) k] = spectrum[(size_t) k] * std::complex<float> ((float) h.real(), (float) h.imag());
            if (k > 0 && k < size / 2)
                capsule[(size_t) (size - k)] = std::conj (capsule[(size_t) k]);
        }
        capsule[(size_t) size / 2] = capsule[(size_t) size / 2].real();
        fft.perform (capsule.data(), time.data(), true);
        for (int i = 0; i < size; ++i)
            capsules.setSample (q, i, time[(size_t) i].real());
    }
    return capsules;
}

std::vector<float> whiteNoise (int length, unsigned seed) { return test::whiteNoise (length, seed, 0.3f); }

juce::AudioBuffer<float> convertToEars (const juce::StringArray& options, const juce::AudioBuffer<float>& aFormat)
{
    juce::StringArray arguments { "take.wav", "--output", "binaural" };
    arguments.addArray (options);
    const auto parsed = parseCommandLine (arguments);
    EXPECT_EQ (parsed.action, ParseResult::Action::convert) << parsed.message;

    juce::AudioBuffer<float> ears;
    const auto result = processBuffer (parsed.settings, aFormat, rate, ears);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (ears.getNumChannels(), 2);
    return ears;
}

struct EarCase
{
    const char* name;
    double azimuth;
    juce::StringArray options;
    double minimumLevelDifferenceDb, maximumLevelDifferenceDb; // left over right, above 1 kHz
    double minimumTimeDifferenceMs, maximumTimeDifferenceMs;   // left ahead of right, below 1.5 kHz
};

TEST (BinauralConversion, PlaneWavesReachTheEarsWithTheLevelAndTimeDifferencesOfAHead)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";

    // +90 degrees is to the left; the rotation options turn the scene before the ears hear it.
    const EarCase cases[] = {
        { "left (+90)", 90.0, {}, 6.0, 100.0, 0.5, 0.8 },
        { "right (-90)", -90.0, {}, -100.0, -6.0, -0.8, -0.5 },
        { "front (0)", 0.0, {}, -1.0, 1.0, -0.05, 0.05 },
        { "back (180)", 180.0, {}, -1.0, 1.0, -0.05, 0.05 },
        { "front turned by --yaw 90", 0.0, { "--yaw", "90" }, 6.0, 100.0, 0.5, 0.8 },
        { "left turned by --yaw -90", 90.0, { "--yaw", "-90" }, -1.0, 1.0, -0.05, 0.05 },
    };

    // The processor glides to a new rotation: the ears are measured once it has settled.
    const int settled = (int) (0.1 * rate);
    const auto source = whiteNoise ((int) (0.35 * rate), 7);
    for (const auto& c : cases)
    {
        const auto ears = convertToEars (c.options, aFormatPlaneWave (source, c.azimuth, 0.0));
        const int n = ears.getNumSamples() - settled;
        const float* left = ears.getReadPointer (0, settled);
        const float* right = ears.getReadPointer (1, settled);
        const double ild = test::levelDifferenceDb (left, right, n, rate, 1000.0, 16000.0);
        const double itd = test::timeDifferenceMs (left, right, n, rate, 1500.0);
        EXPECT_GE (ild, c.minimumLevelDifferenceDb) << c.name;
        EXPECT_LE (ild, c.maximumLevelDifferenceDb) << c.name;
        EXPECT_GE (itd, c.minimumTimeDifferenceMs) << c.name;
        EXPECT_LE (itd, c.maximumTimeDifferenceMs) << c.name;
    }
}

TEST (BinauralConversion, FrontalSourceKeepsTheSetsEqualisedFrontalSpectrum)
{
    const auto file = test::defaultSofaSet();
    if (file == juce::File())
        GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";
    const auto reference = test::SofaReference::read (file);
    ASSERT_TRUE (reference.loaded);

    // An impulse from the front: the ears' responses of the whole chain, up to where the
    // array's second order holds (5 kHz, docs/filter-accuracy.md). Above it the array's spatial
    // aliasing adds its own error to the decoder's, most beside the set's pinna notch at 7-9 kHz;
    // the decoder alone is held to the set up to 8 kHz in its own test.
    const auto ears = convertToEars ({}, aFormatPlaneWave ({ 1.0f }, 0.0, 0.0));
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto bins = test::spectrumOf (ears.getReadPointer (ear), ears.getNumSamples(), 16384);
        const double binHz = rate / (2.0 * (double) (bins.size() - 1));
        for (double f = 200.0; f <= 5000.0; f *= std::pow (2.0, 1.0 / 6.0))
            EXPECT_NEAR (test::smoothedLevelDb (bins, binHz, f), reference.equalisedFrontDb (ear, f), 3.0)
                << (ear == 0 ? "left" : "right") << " ear at " << f << " Hz";
    }
}
} // namespace
