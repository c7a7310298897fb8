// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace tessaphone
{
// Rates that responses may come at (SOFA sets, custom filter files): what is below or above is
// no real measurement or design, and would take the resampling far out of its range.
constexpr double lowestResponseRate = 8000.0;
constexpr double highestResponseRate = 384000.0;

// Whether two rates are the same, so that responses at one are taken at the other as they are.
inline bool isSameRate (double a, double b) noexcept { return std::abs (a - b) < 1.0e-6; }

// The number of taps that `length` taps at fromRate become at toRate (at least one), as a
// double so that callers can refuse a result too long before making it.
double resampledLength (int length, double fromRate, double toRate);

// Impulse responses measured or designed at one rate, brought to another: band-limited
// resampling (libsamplerate's best sinc converter), flat to near the lower of the two Nyquist
// frequencies, with no delay added and nothing above the new Nyquist folded back. Each channel
// is scaled by fromRate / toRate, so that a response keeps its gain: at a higher rate the same
// response sums more taps per second. The result has resampledLength() taps; the responses
// come back as they are when the rates agree, and an empty buffer when a rate is not positive
// or the ratio is beyond what the converter takes (1/256 to 256). As no delay is added, the
// part of the interpolation that falls before the first tap is left out: a response whose
// energy sits in its very first taps loses a little of its level.
// Allocates: never on the audio thread.
juce::AudioBuffer<float> resampleResponses (const juce::AudioBuffer<float>& responses, double fromRate, double toRate);
} // namespace tessaphone
