// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HrtfSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace tessaphone
{
// The filters of a binaural decoder: (order + 1)^2 ambiX inputs (ACN order, SN3D) by two ears,
// laid out as MatrixConvolver takes them (channel 2 x input + ear, ear 0 left), at the rate
// of the set they were designed from.
struct BinauralFilters
{
    int order = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> responses;

    // Samples (at sampleRate) from the arrival of a sound at the centre of the head to where a
    // plane wave from straight ahead peaks in both ears as rendered: the delay of the audio,
    // reported to hosts and removed by a caller that keeps time.
    double delay = 0.0;

    int numInputs() const noexcept { return (order + 1) * (order + 1); }
};

// Designs the decoder from a measured set, off the audio thread.
//
// Method. Plain virtual loudspeakers (sampling the set at a few directions) smear the high
// frequencies at low orders: above about order x 343 m/s / (2 pi x 8.75 cm), some 1.25 kHz at
// second order, the head-related phase varies across directions faster than the spherical
// harmonics can follow, and any fit of the complex responses loses level to that phase
// mismatch, most at the front, the back and the far ear. So:
//  - Below the crossover (1.5 kHz at second order, 1 kHz at first) a regularised weighted
//    least-squares fit of the complex responses to the spherical harmonics over the
//    measurement grid. The weights are the grid's share of the sphere (each measurement
//    counts the points of a dense, even lattice of the sphere nearest to it), so that dense
//    parts of a grid do not dominate and a hole (measured sets usually lack the directions
//    below the listener) is left out rather than filled by its neighbours. The crossover sits
//    below the usual 2 kHz because with the MIT KEMAR set the complex fit already loses 3 to 8 dB
//    at the front between 1.5 and 2 kHz.
//  - Above it, magnitude least squares (MagLS): only the magnitudes are fitted. The phase of
//    each target is taken from the previous bin's solution evaluated at that direction, and
//    one least-squares solve with those phases gives the bin; the phase of the fit then runs
//    on smoothly, and the interaural time difference is carried by the low band, where the
//    ear uses it.
//  - A diffuse-field covariance constraint per bin: the 2 x 2 covariance of the two ear
//    signals in a diffuse field, as rendered, is brought to that of the set (the optimal
//    mixing of the ears that changes them least), so that level in a diffuse field and
//    interaural coherence match the measurements, which the order truncation lowers and
//    raises. Below coherenceFromHz only the ears' diffuse-field powers are corrected: there
//    the mixing that lowers the coherence takes out what both ears share, and attenuated
//    sources on the median plane (front, back, above) by over 3 dB around 2 kHz with the
//    MIT KEMAR set; higher up it keeps them within 2 dB, where the power correction alone left
//    the frontal notches 3 dB too shallow.
//  - The set is diffuse-field equalised first (a minimum-phase filter): its diffuse-field
//    power response (both ears, over the weighted grid, smoothed over a third of an octave)
//    is divided out. This removes what every direction shares, mostly the measurement chain's
//    loudspeaker and microphone, so the rendering suits headphones that are themselves
//    diffuse-field equalised, and the output level no longer depends on the scale of the file.
//  - The fit runs on the responses from their earliest onset on, so that the phase carried on
//    by the magnitude fit is the sound's and not a common delay's; the filters are then
//    delayed by preRingSeconds to keep what the fit spreads before the onset. The delay that
//    callers who keep time are given is measured on the result: where a plane wave from
//    straight ahead peaks in the ears.
class BinauralDesign
{
public:
    // Above this frequency the magnitude least-squares fit applies (second order; scaled by
    // order + 1 over 3 for other orders).
    static constexpr double crossoverHz = 1500.0;

    // From here up the covariance constraint corrects interaural coherence too.
    static constexpr double coherenceFromHz = 3000.0;

    // Room kept before the onset in the designed filters.
    static constexpr double preRingSeconds = 0.003;

    // The shortest spectrum the design works on, so that the equalisation's low-frequency
    // response and the fit's spread do not wrap around.
    static constexpr double designSeconds = 0.085;

    // Length of the designed filters, the last quarter faded out. What lies beyond it is the
    // crossover's narrow ringing and the equalisation's deepest bass: within 0.3 dB in every
    // third of an octave at every measured direction, for a quarter to a fifth of the
    // convolution's cost. A set of longer responses (a room measured with the head) keeps
    // them whole, the fade after their end.
    static constexpr double responseSeconds = 0.024;

    // Designs an order 1 or 2 decoder from `set` into `filters`; fails with a reason when the
    // measurements do not cover enough of the sphere for the order.
    static juce::Result design (const HrtfSet& set, int order, BinauralFilters& filters);

    // The most memory the fit may take for the measurements' spectra (both ears): sets beyond
    // it are refused with a reason rather than exhausting the host's memory.
    static constexpr std::int64_t maximumDesignBytes = std::int64_t (1) << 30;

private:
    static juce::Result designFilters (const HrtfSet& set, int order, BinauralFilters& filters);
};
} // namespace tessaphone
