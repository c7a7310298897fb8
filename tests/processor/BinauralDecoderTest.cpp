// SPDX-License-Identifier: GPL-3.0-or-later
// The binaural decoder from the installed SOFA set: plane waves encoded in closed form reach
// the ears with the level and time differences a head gives, a frontal source keeps the set's
// own (diffuse-field equalised) spectrum, and sets that cannot make a decoder are refused.
#include "BinauralDecoder.h"
#include "BinauralDesign.h"
#include "EarMeasures.h"
#include "Harmonics.h"
#include "HrtfSet.h"
#include "SofaSets.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace tessaphone;

// A plane wave of `signal` from a direction, encoded to ambiX (ACN/SN3D) in closed form, then
// decoded; the ears in channels 0 and 1, as long as the input plus the filters.
juce::AudioBuffer<float> renderPlaneWave (const BinauralFilters& filters, double rate, const std::vector<float>& signal,
                                          double azimuth, double elevation)
{
    const int channels = filters.numInputs();
    const auto gains = test::sn3d (test::fromAzimuthElevation (azimuth, elevation));

    BinauralDecoder decoder (filters.order);
    const int block = 512;
    EXPECT_TRUE (decoder.prepare (filters, rate, block));
    const int total = (int) signal.size() + decoder.getFilterLength();

    juce::AudioBuffer<float> ambiX (channels, total), ears (2, total);
    ambiX.clear();
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < signal.size(); ++i)
            ambiX.setSample (c, (int) i, (float) gains[(size_t) c] * signal[i]);

    for (int start = 0; start < total; start += block)
    {
        const int n = juce::jmin (block, total - start);
        const float* in[9];
        for (int c = 0; c < channels; ++c)
            in[c] = ambiX.getReadPointer (c, start);
        decoder.process (in, ears.getWritePointer (0, start), ears.getWritePointer (1, start), n);
    }
    return ears;
}

std::vector<float> whiteNoise (int length, unsigned seed) { return test::whiteNoise (length, seed, 0.5f); }

class BinauralDecoderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        file = test::defaultSofaSet();
        if (file == juce::File())
            GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";
        ASSERT_TRUE (HrtfSet::load (file, set).wasOk());
    }

    BinauralFilters design (int order)
    {
        BinauralFilters filters;
        const auto result = BinauralDesign::design (set, order, filters);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return filters;
    }

    juce::File file;
    HrtfSet set;
};

struct EarCase
{
    const char* name;
    double azimuth;
    double minimumLevelDifferenceDb, maximumLevelDifferenceDb; // left over right, above 1 kHz
    double minimumTimeDifferenceMs, maximumTimeDifferenceMs;   // left ahead of right, below 1.5 kHz
};

// Left is +90 degrees (counter-clockwise from the front); front and back are heard alike by
// both ears.
const EarCase earCases[] = {
    { "left (+90)", 90.0, 6.0, 100.0, 0.5, 0.8 },
    { "right (-90)", -90.0, -100.0, -6.0, -0.8, -0.5 },
    { "front (0)", 0.0, -1.0, 1.0, -0.05, 0.05 },
    { "back (180)", 180.0, -1.0, 1.0, -0.05, 0.05 },
};

TEST_F (BinauralDecoderTest, PlaneWavesReachTheEarsWithTheLevelAndTimeDifferencesOfAHead)
{
    const auto filters = design (2);
    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto source = whiteNoise ((int) rate / 4, 5);
        for (const auto& c : earCases)
        {
            const auto ears = renderPlaneWave (filters, rate, source, c.azimuth, 0.0);
            const int n = ears.getNumSamples();
            const double ild = test::levelDifferenceDb (ears.getReadPointer (0), ears.getReadPointer (1), n, rate, 1000.0, 16000.0);
            const double itd = test::timeDifferenceMs (ears.getReadPointer (0), ears.getReadPointer (1), n, rate, 1500.0);
            EXPECT_GE (ild, c.minimumLevelDifferenceDb) << c.name << " at " << rate;
            EXPECT_LE (ild, c.maximumLevelDifferenceDb) << c.name << " at " << rate;
            EXPECT_GE (itd, c.minimumTimeDifferenceMs) << c.name << " at " << rate;
            EXPECT_LE (itd, c.maximumTimeDifferenceMs) << c.name << " at " << rate;
        }
    }
}

TEST_F (BinauralDecoderTest, FirstOrderDecoderStillTellsLeftFromRight)
{
    const auto filters = design (1);
    ASSERT_EQ (filters.responses.getNumChannels(), 8);
    const double rate = 48000.0;
    const auto source = whiteNoise (24000, 6);
    const auto left = renderPlaneWave (filters, rate, source, 90.0, 0.0);
    const int n = left.getNumSamples();
    // First order carries less of the head's time difference than second: a looser bound.
    EXPECT_GT (test::levelDifferenceDb (left.getReadPointer (0), left.getReadPointer (1), n, rate, 1000.0, 16000.0), 6.0);
    EXPECT_GT (test::timeDifferenceMs (left.getReadPointer (0), left.getReadPointer (1), n, rate, 1500.0), 0.3);
}

TEST_F (BinauralDecoderTest, FrontalSourceKeepsTheSetsEqualisedFrontalSpectrum)
{
    const auto reference = test::SofaReference::read (file);
    ASSERT_TRUE (reference.loaded);
    const auto filters = design (2);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // A unit impulse from the front: the ears' responses.
        std::vector<float> impulse (1, 1.0f);
        const auto ears = renderPlaneWave (filters, rate, impulse, 0.0, 0.0);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto bins = test::spectrumOf (ears.getReadPointer (ear), ears.getNumSamples(), 16384);
            const double binHz = rate / (2.0 * (double) (bins.size() - 1));
            for (double f = 200.0; f <= 8000.0; f *= std::pow (2.0, 1.0 / 6.0))
            {
                const double rendered = test::smoothedLevelDb (bins, binHz, f);
                const double expected = reference.equalisedFrontDb (ear, f);
                EXPECT_NEAR (rendered, expected, 3.0) << (ear == 0 ? "left" : "right") << " ear at " << f << " Hz, " << rate << " Hz";
            }
        }
    }
}

TEST_F (BinauralDecoderTest, UnusableSetsAreRefusedWithTheReason)
{
    const auto folder = juce::File::createTempFile ("sofa");
    folder.createDirectory();

    for (const auto& bad : test::spoiltSofaSets())
    {
        const auto spoiled = test::writeSpoiltSet (bad, file, folder);
        if (spoiled == juce::File())
        {
            ADD_FAILURE() << bad.name << ": the default set's layout did not allow making this file";
            continue;
        }

        HrtfSet loaded;
        const auto result = HrtfSet::load (spoiled, loaded);
        EXPECT_TRUE (result.failed()) << bad.name;
        EXPECT_TRUE (result.getErrorMessage().contains (spoiled.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (bad.expectedReason)) << bad.name << ": " << result.getErrorMessage();
        EXPECT_EQ (loaded.getNumMeasurements(), 0) << bad.name;
    }
    folder.deleteRecursively();
}

// Files that pass libmysofa's own check but declare sizes no set needs: refused with the reason
// before anything is allocated for them (a quarter of a million measurements, or delays that
// would make every response 16,392 taps: 26 GB and 1 GB of floats), not thrown out of the load.
TEST (HrtfSetLimits, SizesBeyondTheLimitsAreRefusedBeforeAllocating)
{
    const auto folder = juce::File::createTempFile ("sofa-limits");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const struct
    {
        const char* name;
        int measurements, taps, delay;
        const char* reason;
    } cases[] = {
        { "many measurements", 200000, 8, 16384, "measurements; at most" },
        { "long delays", 4000, 8, 16384, "samples" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = test::writeGeneratedSofa (folder, c.name, c.measurements, c.taps, c.delay);
        ASSERT_NE (file, juce::File()) << "ncgen (netcdf-bin) could not write the file";
        HrtfSet loaded;
        const auto result = HrtfSet::load (file, loaded);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_EQ (loaded.getNumMeasurements(), 0);
    }
    folder.deleteRecursively();
}

TEST (HrtfSetDefault, IsTheFirstInstalledCandidate)
{
    const auto folder = juce::File::createTempFile ("sofa-default");
    folder.createDirectory();
    const auto second = folder.getChildFile ("b.sofa");
    ASSERT_TRUE (second.create().wasOk());

    EXPECT_EQ (HrtfSet::findDefault ({ folder.getChildFile ("a.sofa").getFullPathName(), second.getFullPathName() }), second);
    EXPECT_EQ (HrtfSet::findDefault ({ folder.getChildFile ("a.sofa").getFullPathName() }), juce::File());
    folder.deleteRecursively();
}
} // namespace
