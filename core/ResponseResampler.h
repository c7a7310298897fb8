// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaphone
{
// Impulse responses measured or designed at one rate, brought to another: band-limited
// resampling (libsamplerate's best sinc converter), flat to near the lower of the two Nyquist
// frequencies, with no delay added and nothing above the new Nyquist folded back. Each channel
// is scaled by fromRate / toRate, so that a response keeps its gain: at a higher rate the same
// response sums more taps per second. The result has round (length x toRate / fromRate) taps
// (at least one); the responses come back as they are when the rates agree, and an empty
// buffer when the ratio is beyond what the converter takes (1/256 to 256).
// Allocates: never on the audio thread.
juce::AudioBuffer<float> resampleResponses (const juce::AudioBuffer<float>& responses, double fromRate, double toRate);
} // namespace tessaphone
