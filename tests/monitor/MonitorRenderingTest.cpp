// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor renders a plane wave, encoded in closed form, to the ears a head gives it.
#include "BinauralMonitorProcessor.h"
#include "Harmonics.h"
#include "SofaSets.h"

#include <gtest/gtest.h>

namespace
{
// Energy of one ear's samples.
double energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0.0;
    // Casting one factor makes the product double, so the squares are not rounded to float before
    // they are summed.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return sum;
}

TEST (MonitorRendering, ASourceOnTheLeftIsLouderInTheLeftEar)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    BinauralMonitorProcessor monitor;
    monitor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (monitor.waitForSet (20000));

    const auto gains = test::sn3d (test::fromAzimuthElevation (90.0, 0.0));
    juce::AudioBuffer<float> buffer (9, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> out (2, 4096);
    for (int block = 0; block < 8; ++block)
    {
        // The ears come back in channels 0 and 1 of this same buffer, so without clearing they
        // would be fed in again as input.
        buffer.clear();
        // A single-sample click; the seven silent blocks after it collect the delayed response and
        // its tail.
        if (block == 0)
            for (int c = 0; c < 9; ++c)
                buffer.setSample (c, 0, (float) gains[(size_t) c]);
        monitor.processBlock (buffer, midi);
        for (int ear = 0; ear < 2; ++ear)
            out.copyFrom (ear, block * 512, buffer, ear, 0, 512);
    }
    // Four times the energy is twice the amplitude, about 6 dB; two silent ears fail too, as 0 is
    // not greater than 0.
    EXPECT_GT (energy (out, 0), 4.0 * energy (out, 1));
}
} // namespace
