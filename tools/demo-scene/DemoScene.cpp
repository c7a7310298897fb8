// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoScene.h"

#include "ArrayModel.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace tessaphone::demo
{
namespace
{
// Synthesises an eight-capsule recording of noise bursts from known directions, then measures how
// far an ambisonic conversion of it points away from them. Both halves read the same source list:
// synthesiseScene renders each entry through addSource, and estimateDirections looks for it again
// in the same time span. The converted signal must therefore be aligned with the scene and come
// with its own sample rate.
constexpr double lowEdgeHz = 300.0;
constexpr double highEdgeHz = 4000.0;
constexpr double level = 0.1; // RMS of each source at the array centre
constexpr double degrees = M_PI / 180.0;

// Azimuth turns from +x towards +y and elevation rises towards +z, so azimuth 90 at elevation 0
// gives (0, 1, 0).
Eigen::Vector3d unitVector (double azimuthDegrees, double elevationDegrees)
{
    const double a = azimuthDegrees * degrees, e = elevationDegrees * degrees;
    return { std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e) };
}

// Returns the smallest order whose power of two is at least n: 72256 gives 17, since 65536 is too
// small and 131072 is enough.
int nextPowerOfTwoOrder (int n)
{
    int order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

// Adds one source's eight capsule signals into the scene.
void addSource (juce::AudioBuffer<float>& scene, const Source& source, double sampleRate, juce::Random& random)
{
    const filterdesign::ArrayModel array;
    const int length = (int) std::round (source.lengthSeconds * sampleRate);
    const int start = (int) std::round (source.startSeconds * sampleRate);
    // Multiplying spectra filters circularly. At least 256 zeros after the noise leave room for
    // delayed samples that would otherwise wrap round to the start.
    const int order = nextPowerOfTwoOrder (length + 256);
    const int size = 1 << order;

    // White noise, band-limited and shaped per capsule in one FFT.
    std::vector<std::complex<float>> noise ((size_t) size), spectrum ((size_t) size), time ((size_t) size);
    for (int i = 0; i < length; ++i)
        noise[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

    juce::dsp::FFT fft (order);
    fft.perform (noise.data(), spectrum.data(), false);

    Eigen::Matrix3Xd direction (3, 1);
    direction.col (0) = unitVector (source.azimuthDegrees, source.elevationDegrees);
    const auto cosines = array.axisCosines (direction);

    std::vector<std::vector<std::complex<float>>> capsules (8, std::vector<std::complex<float>> ((size_t) size));
    for (int k = 0; k <= size / 2; ++k)
    {
        const double f = (double) k * sampleRate / size;
        // Bins outside the band stay zero. At 48000 Hz with 131072 points, bins 820 to 10922 are
        // kept.
        if (f < lowEdgeHz || f > highEdgeHz)
            continue;

        const auto response = array.planeWaveResponse (f, cosines);
        for (int q = 0; q < 8; ++q)
        {
            const auto h = std::complex<float> ((float) response (q, 0).real(), (float) response (q, 0).imag());
            capsules[(size_t) q][(size_t) k] = spectrum[(size_t) k] * h;
            // The mirrored conjugate bins make the inverse transform real. Bin 0 and bin size / 2
            // are their own mirrors.
            if (k > 0 && k < size / 2)
                capsules[(size_t) q][(size_t) (size - k)] = std::conj (capsules[(size_t) q][(size_t) k]);
        }
    }

    // The band-limited signal at the array centre sets the level.
    std::vector<std::complex<float>> centre ((size_t) size);
    for (int k = 0; k <= size / 2; ++k)
    {
        const double f = (double) k * sampleRate / size;
        if (f < lowEdgeHz || f > highEdgeHz)
            continue;
        centre[(size_t) k] = spectrum[(size_t) k];
        if (k > 0 && k < size / 2)
            centre[(size_t) (size - k)] = std::conj (spectrum[(size_t) k]);
    }
    fft.perform (centre.data(), time.data(), true);

    double power = 0.0;
    for (int i = 0; i < length; ++i)
        power += (double) time[(size_t) i].real() * time[(size_t) i].real();
    // All eight capsules get the same gain, which preserves the level differences between them. A
    // measured RMS of 0.05 gives a gain of 2; the lower bound avoids dividing by zero.
    const float gain = (float) (level / juce::jmax (std::sqrt (power / length), 1e-12));

    const int fade = (int) (0.05 * sampleRate);
    for (int q = 0; q < 8; ++q)
    {
        auto& bins = capsules[(size_t) q];
        fft.perform (bins.data(), time.data(), true);

        for (int i = 0; i < length && start + i < scene.getNumSamples(); ++i)
        {
            float envelope = 1.0f;
            // Raised-cosine fade over 50 ms, or 2400 samples at 48000 Hz, passing 0.5 at sample
            // 1200.
            if (i < fade)
                envelope = 0.5f - 0.5f * std::cos ((float) M_PI * (float) i / (float) fade);
            else if (i > length - fade)
                envelope = 0.5f - 0.5f * std::cos ((float) M_PI * (float) (length - i) / (float) fade);

            scene.addSample (q, start + i, gain * envelope * time[(size_t) i].real());
        }
    }
}
} // namespace

const std::vector<Source>& sources()
{
    static const std::vector<Source> list {
        { "front-left, on the horizon", 30.0, 0.0, 0.25, 1.5 },
        { "back-left, raised", 135.0, 20.0, 2.0, 1.5 },
        { "right, below", -100.0, -25.0, 3.75, 1.5 },
        { "front-right, high", -40.0, 40.0, 5.5, 1.5 },
    };
    return list;
}

juce::AudioBuffer<float> synthesiseScene (double sampleRate)
{
    const auto& list = sources();
    // Relies on the last entry also being the last to end: 5.5 + 1.5 + 0.25 gives 7.25 seconds.
    // addSource cuts off whatever runs past the buffer.
    const double seconds = list.back().startSeconds + list.back().lengthSeconds + 0.25;

    juce::AudioBuffer<float> scene (8, (int) std::round (seconds * sampleRate));
    scene.clear();

    // The fixed seed makes the scene repeatable. The sources draw from one generator in turn, so
    // changing one source's length changes the noise of those after it.
    juce::Random random (20261215);
    for (const auto& source : list)
        addSource (scene, source, sampleRate, random);

    return scene;
}

std::vector<Estimate> estimateDirections (const juce::AudioBuffer<float>& ambiX, double sampleRate)
{
    std::vector<Estimate> estimates;

    for (const auto& source : sources())
    {
        // The middle of the span, away from the fades.
        const int from = (int) std::round ((source.startSeconds + 0.2) * sampleRate);
        const int to = juce::jmin (ambiX.getNumSamples(), (int) std::round ((source.startSeconds + source.lengthSeconds - 0.2) * sampleRate));

        // For a single plane wave, channel 0 times each directional channel adds up in proportion
        // to the direction's components. Channels 1, 2 and 3 are read as y, z and x. Only ratios
        // of the sums are used, so they need no averaging.
        double ix = 0.0, iy = 0.0, iz = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double w = ambiX.getSample (0, i);
            iy += w * ambiX.getSample (1, i);
            iz += w * ambiX.getSample (2, i);
            ix += w * ambiX.getSample (3, i);
        }

        Estimate e;
        e.azimuthDegrees = std::atan2 (iy, ix) / degrees;
        e.elevationDegrees = std::atan2 (iz, std::hypot (ix, iy)) / degrees;

        const auto truth = unitVector (source.azimuthDegrees, source.elevationDegrees);
        const auto found = unitVector (e.azimuthDegrees, e.elevationDegrees);
        // This is the angle between the two directions, so 10 degrees of azimuth error at
        // elevation 40 counts as about 7.7. Rounding can push the dot product just past 1, where
        // acos would return NaN, hence the limit.
        e.errorDegrees = std::acos (juce::jlimit (-1.0, 1.0, truth.dot (found))) / degrees;
        estimates.push_back (e);
    }

    return estimates;
}
} // namespace tessaphone::demo
