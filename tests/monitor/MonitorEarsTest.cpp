// SPDX-License-Identifier: GPL-3.0-or-later
// What the ears hear through the monitor: the level and time differences of a head, the
// head's orientation turning the scene as a source encoded where it should then be heard,
// FuMa and first-order input, and the host's block sizes.
#include "EarMeasures.h"
#include "MonitorFixture.h"
#include "SofaSets.h"

namespace
{
using namespace monitor_test;
using test::Direction;
namespace id = tessaphone::monitor::params::id;

class MonitorEars : public testing::Test
{
protected:
    void SetUp() override
    {
        if (test::defaultSofaSet() == juce::File())
            GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";
    }

    DesignKeeper designs;
};

struct EarCase
{
    const char* name;
    int order;
    double azimuth;
    Settings settings;
    double minimumLevelDifferenceDb, maximumLevelDifferenceDb; // left over right, above 1 kHz
    double minimumTimeDifferenceMs, maximumTimeDifferenceMs;   // left ahead of right, below timeBelowHz
    double timeBelowHz = 1500.0;
};

// The converter's figures (its binaural conversion test), for plane waves encoded in closed
// form: +90 degrees is to the left, and a head turned right hears a frontal source on the left.
// First order holds the time difference where its order reaches (below about 700 Hz for a
// head); up to 1.5 kHz it comes out short (0.47 ms for the 0.63 ms of second order).
TEST_F (MonitorEars, PlaneWavesReachTheEarsWithTheConvertersLevelAndTimeDifferences)
{
    const EarCase cases[] = {
        { "left (+90)", 2, 90.0, {}, 6.0, 100.0, 0.5, 0.8 },
        { "right (-90)", 2, -90.0, {}, -100.0, -6.0, -0.8, -0.5 },
        { "front (0)", 2, 0.0, {}, -1.0, 1.0, -0.05, 0.05 },
        { "back (180)", 2, 180.0, {}, -1.0, 1.0, -0.05, 0.05 },
        { "front, head turned right (yaw 90)", 2, 0.0, { { id::yaw, 90.0f } }, 6.0, 100.0, 0.5, 0.8 },
        { "left, head turned left (yaw -90)", 2, 90.0, { { id::yaw, -90.0f } }, -1.0, 1.0, -0.05, 0.05 },
        { "first order, left (+90)", 1, 90.0, {}, 6.0, 100.0, 0.5, 0.8, 700.0 },
        { "first order, right (-90)", 1, -90.0, {}, -100.0, -6.0, -0.8, -0.5, 700.0 },
        { "first order, front (0)", 1, 0.0, {}, -1.0, 1.0, -0.05, 0.05, 700.0 },
    };

    const auto source = test::whiteNoise ((int) (0.35 * rate), 7, 0.3f);
    for (const auto& c : cases)
    {
        auto monitor = makeMonitor (c.order, 512, c.settings);
        EXPECT_EQ (monitor->getInputOrder(), c.order) << c.name;
        const int latency = monitor->getLatencySamples();
        EXPECT_GT (latency, 0) << c.name << ": the design's delay is reported";

        const int channels = (c.order + 1) * (c.order + 1);
        const auto ears = render (*monitor, planeWave (ambiXGains (test::fromAzimuthElevation (c.azimuth, 0.0), channels), source, latency), { 512 });

        // Measured once the filters are full, up to the end of the wave.
        const int from = latency + (int) (0.05 * rate), n = (int) source.size() - (int) (0.05 * rate);
        const float* left = ears.getReadPointer (0, from);
        const float* right = ears.getReadPointer (1, from);
        const double ild = test::levelDifferenceDb (left, right, n, rate, 1000.0, 16000.0);
        const double itd = test::timeDifferenceMs (left, right, n, rate, c.timeBelowHz);
        EXPECT_GE (ild, c.minimumLevelDifferenceDb) << c.name;
        EXPECT_LE (ild, c.maximumLevelDifferenceDb) << c.name;
        EXPECT_GE (itd, c.minimumTimeDifferenceMs) << c.name;
        EXPECT_LE (itd, c.maximumTimeDifferenceMs) << c.name;
        std::printf ("%-36s ILD %7.2f dB  ITD %6.3f ms  latency %d\n", c.name, ild, itd, latency);
    }
}

// The latency the monitor reports is the delay its audio has: a click from straight ahead
// peaks in both ears at the reported sample (within one), at the set's rate and at others, for
// both orders. With the host's delay compensation the monitor then lines up with the rest.
TEST_F (MonitorEars, AFrontalClickPeaksInBothEarsAtTheReportedLatency)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const int order : { 1, 2 })
        {
            SCOPED_TRACE (std::to_string ((int) sampleRate) + " Hz, order " + std::to_string (order));
            auto monitor = std::make_unique<BinauralMonitorProcessor>();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::ambisonic (order));
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            ASSERT_TRUE (monitor->setBusesLayout (layout));
            monitor->setRateAndBufferSizeDetails (sampleRate, 256);
            monitor->prepareToPlay (sampleRate, 256);
            ASSERT_TRUE (monitor->waitForSet (30000));
            const int latency = monitor->getLatencySamples();

            const int channels = (order + 1) * (order + 1);
            const auto ears = render (*monitor, planeWave (ambiXGains (test::fromAzimuthElevation (0.0, 0.0), channels), { 1.0f }, 4096), { 256 });
            for (int ear = 0; ear < 2; ++ear)
            {
                int peak = 0;
                for (int i = 1; i < ears.getNumSamples(); ++i)
                    if (std::abs (ears.getSample (ear, i)) > std::abs (ears.getSample (ear, peak)))
                        peak = i;
                EXPECT_NEAR (peak, latency, 1) << "ear " << ear;
            }
        }
}

struct TurnCase
{
    const char* name;
    Settings settings;
    Direction source;
    bool fuMa;          // the source comes in FuMa
    Direction expected; // where the ears hear it: encoded there in ambiX with the head ahead
};

Direction at (double azimuth, double elevation) { return test::fromAzimuthElevation (azimuth, elevation); }

// The head's angles turn the scene the converter's way (yaw, then pitch and roll with their
// signs reversed, see HeadOrientation): the ears hear what a source encoded at the turned
// direction gives with the head straight ahead.
TEST_F (MonitorEars, TheHeadTurnsTheSceneAsTheClosedFormTurnedSource)
{
    const auto front = at (0, 0), left = at (90, 0), raised = at (60, 10);
    const TurnCase cases[] = {
        { "yaw 90: a frontal source is heard at +90 (left)", { { id::yaw, 90.0f } }, front, false, test::yawed (front, 90) },
        { "yaw -45 on a raised source", { { id::yaw, -45.0f } }, at (90, 20), false, test::yawed (at (90, 20), -45) },
        { "pitch 30: a frontal source is heard lower", { { id::pitch, 30.0f } }, front, false, test::pitched (front, -30) },
        { "roll 20: a source on the left is heard lower", { { id::roll, 20.0f } }, left, false, test::rolled (left, -20) },
        { "yaw, pitch and roll together", { { id::yaw, 30.0f }, { id::pitch, -20.0f }, { id::roll, 10.0f } }, raised, false, test::rolled (test::pitched (test::yawed (raised, 30), 20), -10) },
        { "flipped yaw turns the other way", { { id::yaw, 90.0f }, { id::flipYaw, 1.0f } }, front, false, test::yawed (front, -90) },
        { "flipped pitch", { { id::pitch, 30.0f }, { id::flipPitch, 1.0f } }, front, false, test::pitched (front, 30) },
        { "flipped roll", { { id::roll, 20.0f }, { id::flipRoll, 1.0f } }, left, false, test::rolled (left, 20) },
        { "a flip with its angle at zero changes nothing", { { id::flipYaw, 1.0f } }, raised, false, raised },
        { "FuMa in: the same field as ambiX", { { id::inputFormat, 1.0f } }, at (30, 35), true, at (30, 35) },
        { "FuMa in, head turned", { { id::inputFormat, 1.0f }, { id::yaw, 90.0f } }, at (-40, -25), true, test::yawed (at (-40, -25), 90) },
    };

    const auto source = test::whiteNoise (4800, 11, 0.3f);
    for (const auto& c : cases)
    {
        auto turned = makeMonitor (2, 512, c.settings);
        auto straight = makeMonitor (2, 512);
        const int tail = turned->getLatencySamples() + 2048;
        const auto heard = render (*turned, planeWave (c.fuMa ? fuMaGains (c.source) : ambiXGains (c.source), source, tail), { 512 });
        const auto expected = render (*straight, planeWave (ambiXGains (c.expected), source, tail), { 512 });

        const float difference = maximumDifference (heard, expected);
        EXPECT_LT (difference, 1.0e-4f * peak (expected)) << c.name;
        EXPECT_GT (peak (expected), 0.01f) << c.name;
        std::printf ("%-52s peak %.4f, largest difference %.2e\n", c.name, peak (expected), difference);
    }
}

// The host's blocks, of every size from 1 to 600 and larger than prepared, give what one
// block size gives.
TEST_F (MonitorEars, EveryBlockSizeGivesTheSameEars)
{
    const Settings turned { { id::yaw, 30.0f }, { id::pitch, 10.0f } };
    std::vector<int> sizes;
    for (int n = 1; n <= 600; ++n)
        sizes.push_back (n);
    for (int n : { 700, 1500, 4096, 513, 1024 })
        sizes.push_back (n);
    int length = 0;
    for (int n : sizes)
        length += n;

    const auto source = test::whiteNoise (length, 3, 0.3f);
    juce::AudioBuffer<float> field (9, length);
    for (int c = 0; c < 9; ++c)
        for (int i = 0; i < length; ++i)
            field.setSample (c, i, source[(size_t) ((i * 7 + c * 977) % length)]);

    for (int order : { 1, 2 })
    {
        juce::AudioBuffer<float> input (order == 1 ? 4 : 9, length);
        for (int c = 0; c < input.getNumChannels(); ++c)
            input.copyFrom (c, 0, field, c, 0, length);

        auto swept = makeMonitor (order, 512, turned);
        auto steady = makeMonitor (order, 512, turned);
        const auto ears = render (*swept, input, sizes);
        const auto reference = render (*steady, input, { 512 });
        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (ears.getSample (ear, i))) << "order " << order << " ear " << ear << " sample " << i;
                ASSERT_NEAR (ears.getSample (ear, i), reference.getSample (ear, i), 2e-5f)
                    << "order " << order << " ear " << ear << " sample " << i;
            }
    }
}
} // namespace
