// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelMeters.h"

#include <cmath>

namespace tessaphone
{
namespace
{
// Measures each channel's level per block, smooths it and publishes it through atomics.
// meterInputs and meterOutputs choose the buffer channel and hand update references to that
// meter's atomics and smoothing state. prepare sets the smoothing coefficient and reset sets the
// clip hold limit; both are 0 until then, so both calls belong before metering.
constexpr auto relaxed = std::memory_order_relaxed;
}

void LevelMeters::prepare (double sampleRate, int maximumBlockSize) noexcept
{
    // With 512 samples at 48000 Hz this is 1 - exp(-512 / 12000), about 0.042. Shorter blocks use
    // the same coefficient, so the meters then move faster in real time.
    meterCoefficient = 1.0f - std::exp (-(float) maximumBlockSize / (0.25f * (float) sampleRate));
}

void LevelMeters::reset (double sampleRate) noexcept
{
    // The smoothing state below is plain floats, which clearPublished leaves alone so that it can
    // run beside the audio thread; this method must not overlap metering.
    clearPublished();

    smoothedInputRms.fill (0.0f);
    smoothedInputPeak.fill (0.0f);
    smoothedOutputRms.fill (0.0f);
    smoothedOutputPeak.fill (0.0f);

    clipHoldLimit = 5 * (int) sampleRate;
}

void LevelMeters::clearPublished() noexcept
{
    for (int i = 0; i < numInputs; ++i)
    {
        inputRms[(size_t) i].store (0.0f, relaxed);
        inputPeak[(size_t) i].store (0.0f, relaxed);
        inputClipHold[(size_t) i].store (0, relaxed);
    }

    for (int k = 0; k < numOutputs; ++k)
    {
        outputRms[(size_t) k].store (0.0f, relaxed);
        outputPeak[(size_t) k].store (0.0f, relaxed);
        outputClipHold[(size_t) k].store (0, relaxed);
    }
}

float LevelMeters::update (const juce::AudioBuffer<float>& buffer, int channel, int n, Channel meter) noexcept
{
    const float alpha = meterCoefficient;
    // A capsule mapped to a channel the buffer lacks is metered as silence, so its level decays
    // instead of reading out of bounds.
    const bool exists = channel >= 0 && channel < buffer.getNumChannels() && n > 0;

    float r = exists ? buffer.getRMSLevel (channel, 0, n) : 0.0f;
    float p = exists ? buffer.getMagnitude (channel, 0, n) : 0.0f;

    // A block with NaN or infinity in it shows as full scale and clips. The smoothing state
    // stays finite, so the meter falls back as soon as finite audio returns.
    if (! std::isfinite (r) || ! std::isfinite (p))
    {
        r = 1.0f;
        // A finite peak above full scale is kept, so 3.0 stays 3.0 while 0.5 becomes 1.0; either
        // way the clip test below fires.
        p = std::isfinite (p) ? std::max (p, 1.0f) : 1.0f;
    }

    meter.smoothedRms = (1.0f - alpha) * meter.smoothedRms + alpha * r;
    meter.rms.store (meter.smoothedRms, relaxed);

    // Instant rise, exponential fall.
    meter.smoothedPeak = std::max ((1.0f - alpha) * meter.smoothedPeak + alpha * p, p);
    meter.peak.store (meter.smoothedPeak, relaxed);

    // A clipping block restarts the hold; the hold then counts up in samples and ends once
    // it has reached the limit.
    const int counter = meter.clipHold.load (relaxed);
    // At 48000 Hz the limit is 240000. With 512-sample blocks a clip stores 512, the 468th clean
    // block after it reaches 240128, and the next one clears the counter. Any non-zero count means
    // the hold is running.
    if (p >= 1.0f)
        meter.clipHold.store (n, relaxed);
    else if (counter > 0 && counter < clipHoldLimit)
        meter.clipHold.store (counter + n, relaxed);
    else if (counter >= clipHoldLimit)
        meter.clipHold.store (0, relaxed);

    return p;
}

int LevelMeters::meterInputs (const juce::AudioBuffer<float>& buffer, const std::array<int, numInputs>& channelOfCapsule,
                              int numCapsules, int n) noexcept
{
    const int count = juce::jlimit (0, numInputs, numCapsules);
    int active = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto s = (size_t) i;
        const float p = update (buffer, channelOfCapsule[s], n,
                                { inputRms[s], inputPeak[s], inputClipHold[s], smoothedInputRms[s], smoothedInputPeak[s] });
        // Tests the raw block peak, not the smoothed one, so a capsule stops counting in the first
        // silent block.
        if (p > silenceThreshold)
            ++active;
    }

    for (int i = count; i < numInputs; ++i)
    {
        // The smoothed peak is zeroed too, so a capsule that comes back into use does not resume
        // from an old level.
        smoothedInputPeak[(size_t) i] = 0.0f;
        inputPeak[(size_t) i].store (0.0f, relaxed);
    }

    return active;
}

void LevelMeters::meterOutputs (const juce::AudioBuffer<float>& buffer, int count, int n) noexcept
{
    const int metered = juce::jlimit (0, numOutputs, count);

    for (int k = 0; k < metered; ++k)
    {
        const auto s = (size_t) k;
        // Outputs need no channel map: meter k reads buffer channel k, and the returned peak is
        // not needed.
        update (buffer, k, n, { outputRms[s], outputPeak[s], outputClipHold[s], smoothedOutputRms[s], smoothedOutputPeak[s] });
    }

    for (int k = metered; k < numOutputs; ++k)
    {
        smoothedOutputPeak[(size_t) k] = 0.0f;
        outputPeak[(size_t) k].store (0.0f, relaxed);
    }
}
} // namespace tessaphone
