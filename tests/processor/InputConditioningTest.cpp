// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"
#include "InputConditioning.h"
#include "LevelMeters.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tessaphone::HighPassStage;
using tessaphone::TrimStage;
using namespace tessaphone::params;

constexpr double pi = juce::MathConstants<double>::pi;

double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Amplitude of the component at frequency f in samples [start, start + length) of a channel,
// by correlation with a sine and a cosine; length spans whole periods.
double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double f, double rate, int start, int length)
{
    // For a component A sin(phase + p), the two sums come to A * length / 2 times cos p and sin p,
    // so the root of their squares times 2 / length gives A whatever the phase. Over whole periods
    // the cross terms cancel; a fraction of a period would leave an error.
    double s = 0.0, c = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double phase = 2.0 * pi * f * i / rate;
        s += buffer.getSample (channel, i) * std::sin (phase);
        c += buffer.getSample (channel, i) * std::cos (phase);
    }
    return 2.0 * std::sqrt (s * s + c * c) / length;
}

// Magnitude of the second-order Butterworth high-pass at f after the bilinear transform
// that keeps its -3 dB point at fc.
double butterworthHighPassDb (double f, double fc, double rate)
{
    // The tangents map both frequencies the way the bilinear transform does. At f = fc the ratio
    // is 1 and the result 1 / sqrt(2), or -3.01 dB; a ratio of about 1/4 (20 Hz against 80 Hz)
    // gives about -24.1 dB.
    const double ratio = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
    return toDb (ratio * ratio / std::sqrt (1.0 + std::pow (ratio, 4.0)));
}

// Channel ch is shifted by ch radians, so the channels share frequency and amplitude (0.5) but
// differ sample by sample.
juce::AudioBuffer<float> sines (int channels, double f, double rate, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (2.0 * pi * f * i / rate + ch)));
    return buffer;
}

//==============================================================================
struct HighPassCase
{
    int choice;
    double cutoff;
    double rate;
};

class HighPassMagnitude : public ::testing::TestWithParam<HighPassCase>
{
};

// Two seconds of sine through all eight filters; the second second is measured.
TEST_P (HighPassMagnitude, IsButterworthAtTwentyHertzAndThreeDecibelsDownAtTheCutoff)
{
    const auto c = GetParam();
    const int rate = (int) c.rate;
    constexpr int block = 512;

    // All these frequencies are whole numbers of hertz, so the measured second holds whole
    // periods, as amplitudeAt requires.
    for (const double f : { 20.0, c.cutoff, 1000.0 })
    {
        // A new stage for each frequency keeps the filter memory of the last one out of the
        // measurement.
        HighPassStage stage;
        stage.prepare (c.rate, block, c.choice);

        auto signal = sines (8, f, c.rate, 2 * rate);
        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            // Two seconds at 44100 Hz are 172 blocks of 512 and a last one of 136, so a block
            // shorter than the prepared size is covered too; at 96000 Hz the 375 blocks come out
            // even.
            const int n = std::min (block, signal.getNumSamples() - start);
            // The view refers to the samples of `signal` without copying, so the stage filters
            // them in place and `signal` ends up holding the output.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 8, start, n);
            stage.process (view, n);
        }

        const double expected = butterworthHighPassDb (f, c.cutoff, c.rate);
        for (int ch = 0; ch < 8; ++ch)
        {
            // Measuring starts at sample `rate`, after the filter's onset has died away; dividing
            // by the input amplitude 0.5 turns the result into a gain.
            const double measured = toDb (amplitudeAt (signal, ch, f, c.rate, rate, rate) / 0.5);
            // Single-precision coefficients move the deep stop band by a few hundredths of a dB.
            EXPECT_NEAR (measured, expected, 0.05) << f << " Hz, channel " << ch;
            if (ch == 0)
                RecordProperty ((std::to_string ((int) f) + "Hz_dB").c_str(), juce::String (measured, 3).toStdString());
        }
    }
}

// Choice 7 lies outside the three cut-offs and is expected to act like the highest one, 160 Hz.
INSTANTIATE_TEST_SUITE_P (ChoicesAndRates, HighPassMagnitude,
                          ::testing::Values (HighPassCase { 0, 80.0, 44100.0 }, HighPassCase { 1, 120.0, 44100.0 },
                                             HighPassCase { 2, 160.0, 44100.0 }, HighPassCase { 0, 80.0, 96000.0 },
                                             HighPassCase { 1, 120.0, 96000.0 }, HighPassCase { 2, 160.0, 96000.0 },
                                             HighPassCase { 7, 160.0, 96000.0 }),
                          [] (const auto& info) {
                              // GoogleTest accepts only letters, digits and underscores here, so
                              // the rate is cast to int: "Choice0At44100", without the decimal
                              // point a double would bring.
                              return "Choice" + std::to_string (info.param.choice) + "At" + std::to_string ((int) info.param.rate);
                          });

// A transposed direct form II biquad with double-precision state, on the framework's
// single-precision high-pass coefficients (the response near the poles is too sensitive to
// compare filters whose coefficients differ in the last bit). Its state carries over a change
// of coefficients the way a filter that is not cleared does.
struct ReferenceHighPass
{
    // With all coefficients at zero the filter puts out silence, so setCutoff has to come before
    // the first sample.
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

    void setCutoff (float fc, double rate)
    {
        // The array holds b0, b1, b2, a0, a1, a2. Dividing by c[3] scales a0 to 1, which process()
        // relies on by leaving it out. The Q of 1 / sqrt(2) makes the response Butterworth.
        const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, fc, 0.70710677f);
        b0 = c[0] / c[3];
        b1 = c[1] / c[3];
        b2 = c[2] / c[3];
        a1 = c[4] / c[3];
        a2 = c[5] / c[3];
    }

    double process (double x)
    {
        // The order matters: the output needs s1 from the previous sample, and the new s1 needs
        // the old s2, so s2 is updated last.
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

TEST (HighPass, CutoffChangeSwitchesAllFiltersAtTheNextBlockKeepingTheirState)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    HighPassStage stage;
    stage.prepare (rate, block, 0);

    // Eight different signals, each with a reference filter that follows the same switch.
    auto signal = sines (8, 50.0, rate, 4 * block);
    // The added sine has its own frequency in each channel, so filters that mixed up their states
    // would show. The highest step, 0.37 * 8 = 2.96 radians per sample, still lies below the
    // Nyquist limit of pi.
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (ch, i, signal.getSample (ch, i) + 0.25f * (float) std::sin (0.37 * i * (ch + 1)));

    std::vector<ReferenceHighPass> reference (8);
    for (auto& r : reference)
        r.setCutoff (80.0f, rate);

    // The stage overwrites `signal`, so the reference filters need this copy of the unfiltered
    // samples.
    const auto input = signal;
    for (int b = 0; b < 4; ++b)
    {
        // Samples 0 to 511 run at 80 Hz and 512 to 1023 at 160 Hz. Neither side is cleared at the
        // switch, so a stage that reset its memory would part from the reference at sample 512.
        if (b == 2)
        {
            stage.setCutoffChoice (2);
            for (auto& r : reference)
                r.setCutoff (160.0f, rate);
        }

        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 8, b * block, block);
        stage.process (view, block);

        // Each comparison also advances the channel's reference filter by one sample, so every
        // sample has to be visited once and in order.
        for (int ch = 0; ch < 8; ++ch)
            for (int i = b * block; i < (b + 1) * block; ++i)
                ASSERT_NEAR (signal.getSample (ch, i), reference[(size_t) ch].process (input.getSample (ch, i)), 2e-4)
                    << "channel " << ch << " sample " << i;
    }
    EXPECT_EQ (stage.getCutoffChoice(), 2);
}

TEST (InputStages, CutoffChangesTrimRampsAndMeteringAllocateNothing)
{
    HighPassStage highPass;
    highPass.prepare (48000.0, 64, 0);
    TrimStage trim;
    tessaphone::LevelMeters meters;
    meters.prepare (48000.0, 64);
    meters.reset (48000.0);

    auto buffer = sines (9, 440.0, 48000.0, 64);
    const std::array<int, 8> map { 0, 1, 2, 3, 4, 5, 6, 7 };

    // Counting begins after the buffers are built and the stages prepared, as those may allocate;
    // the loop below stands for the work of the audio thread.
    test::ScopedAllocationCount allocations;
    // Each choice differs from the one before it, starting from the prepared 0, so every pass
    // changes the cut-off. The trim follows with 2, 4, 0 and 2 dB, a new target each time.
    for (const int choice : { 1, 2, 0, 1 })
    {
        highPass.setCutoffChoice (choice);
        highPass.process (buffer, 64);
        trim.process (buffer, 64, 2.0f * (float) choice);
        meters.meterInputs (buffer, map, 8, 64);
        meters.meterOutputs (buffer, 9, 64);
    }
    EXPECT_EQ (allocations.count(), 0u);
}

//==============================================================================
struct TrimCase
{
    // The gains are 10^(dB / 20), written out so that the test does not repeat the stage's own
    // conversion: -20 dB is 0.1 and 20 dB is 10.
    float fromDb, toDb;
    double fromGain, toGain;
};

class Trim : public ::testing::TestWithParam<TrimCase>
{
};

TEST_P (Trim, RampsAcrossOneBlockThenHolds)
{
    const auto c = GetParam();
    constexpr int n = 80;

    TrimStage trim;
    juce::AudioBuffer<float> ones (9, n);

    // The stage works in place, so the ones are written anew for each block; afterwards every
    // sample equals the gain applied to it.
    auto runBlock = [&] (float db) {
        for (int ch = 0; ch < 9; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, n);
        trim.process (ones, n, db);
    };

    // The first block takes up any ramp from the stage's starting gain, the second shows the
    // settled value.
    runBlock (c.fromDb);
    runBlock (c.fromDb);
    for (int ch = 0; ch < 9; ++ch)
        EXPECT_NEAR (ones.getSample (ch, n - 1), c.fromGain, 1e-6 * c.fromGain);

    // The ramp is linear in gain, not in decibels. Sample 0 still has the old gain and sample 79
    // is 79/80 of the way: from 0.1 to 10 it reaches 9.876, and the target itself comes with the
    // next block.
    runBlock (c.toDb);
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (ones.getSample (ch, i), c.fromGain + i * (c.toGain - c.fromGain) / n, 1e-5 * c.toGain) << ch << " " << i;

    runBlock (c.toDb);
    for (int ch = 0; ch < 9; ++ch)
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (ones.getSample (ch, i), c.toGain, 1e-6 * c.toGain) << ch << " " << i;
}

INSTANTIATE_TEST_SUITE_P (Steps, Trim,
                          ::testing::Values (TrimCase { 0.0f, 1.0f, 1.0, 1.1220185 }, TrimCase { -20.0f, 20.0f, 0.1, 10.0 },
                                             TrimCase { 6.0f, -3.5f, 1.9952623, 0.6683439 }));

//==============================================================================
// Through the processor: one active capsule passes its conditioned input to output 0.
constexpr int blockSize = 256;

juce::AudioBuffer<float> capsuleOneSine (double f, double rate, int length)
{
    juce::AudioBuffer<float> input (9, length);
    input.clear();
    for (int i = 0; i < length; ++i)
        input.setSample (0, i, (float) (0.5 * std::sin (2.0 * pi * f * i / rate)));
    return input;
}

double passedDb (V2edoviverudAudioProcessor& processor, double f, double rate)
{
    // The processor keeps its state between calls, so the first of the two seconds absorbs what
    // earlier settings left behind and only the second is measured. A delay in the output would
    // not matter, as amplitudeAt ignores phase.
    const int length = 2 * (int) rate;
    const auto out = test::run (processor, capsuleOneSine (f, rate, length), blockSize);
    return toDb (amplitudeAt (out, 0, f, rate, length / 2, length / 2) / 0.5);
}

TEST (HighPass, ParametersReachTheCapsuleFilters)
{
    constexpr double rate = test::bareRate;

    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    EXPECT_NEAR (passedDb (processor, 20.0, rate), 0.0, 0.01) << "off";

    test::setParameter (processor, id::highPass, 1.0f);
    test::setParameter (processor, id::hpCutoff, 0.0f);
    EXPECT_NEAR (passedDb (processor, 20.0, rate), butterworthHighPassDb (20.0, 80.0, rate), 0.01) << "80 Hz";

    // 160 Hz is measured at the cut-off itself, where the gain is 10 log10(1/2) = -3.0103 dB at
    // any sample rate.
    test::setParameter (processor, id::hpCutoff, 2.0f);
    EXPECT_NEAR (passedDb (processor, 160.0, rate), -3.0103, 0.01) << "160 Hz";

    // A new rate recomputes the coefficients for the selected cut-off.
    test::setParameter (processor, id::hpCutoff, 1.0f);
    constexpr double newRate = 22050.0;
    processor.prepareToPlay (newRate, blockSize);
    EXPECT_NEAR (passedDb (processor, 120.0, newRate), -3.0103, 0.01) << "120 Hz at the new rate";

    // Now the choice changes and the rate stays, so a preparation that kept the earlier
    // coefficients because the rate is the same would fail here.
    test::setParameter (processor, id::hpCutoff, 0.0f);
    processor.prepareToPlay (newRate, blockSize);
    EXPECT_NEAR (passedDb (processor, 80.0, newRate), -3.0103, 0.01) << "80 Hz after preparing again";
}

TEST (Trim, ParameterRampsTheCapsuleInputs)
{
    V2edoviverudAudioProcessor processor;
    processor.prepareToPlay (test::bareRate, blockSize);

    juce::AudioBuffer<float> input (9, blockSize);
    input.clear();
    // A constant input makes the output trace the gain directly. It gets through because the
    // high-pass is off in a new processor.
    for (int i = 0; i < blockSize; ++i)
        input.setSample (0, i, 0.25f);

    // This run settles the trim at its default of 0 dB, so that the next one ramps from a gain of
    // 1.
    test::run (processor, input, blockSize);
    test::setParameter (processor, id::trim, -20.0f);
    const auto ramp = test::run (processor, input, blockSize);
    const auto held = test::run (processor, input, blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        // Halfway, at i = 128, the gain is 1 - 0.45 = 0.55 and the output 0.1375; the last sample
        // still lies slightly above the final 0.025.
        EXPECT_NEAR (ramp.getSample (0, i), 0.25 * (1.0 + i * (0.1 - 1.0) / blockSize), 1e-6) << i;
        EXPECT_NEAR (held.getSample (0, i), 0.025, 1e-7) << i;
    }
}
} // namespace
