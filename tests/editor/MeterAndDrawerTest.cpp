// SPDX-License-Identifier: GPL-3.0-or-later
// Level meters, clip lights and the polar display, read from what they render.
#include "DirectivityPatternDrawer.h"
#include "Meter.h"
#include "PeakLight.h"
#include "Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
const juce::Colour barColour { 0xFF00AB71 }, white { 0xFFFFFFFF };

float dB (float linear) { return linear > 0.0f ? juce::jmax (20.0f * std::log10 (linear), -100.0f) : -100.0f; }

// The columns of the meter's middle row that show the bar colour.
std::vector<int> barColumns (const juce::Image& image, juce::Colour colour)
{
    std::vector<int> xs;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, image.getHeight() / 2) == colour)
            xs.push_back (x);
    return xs;
}
} // namespace

TEST (MeterTest, BarFillsSixtyDecibelsOverItsWidth)
{
    // RMS (linear) -> filled pixels of the editor's 312-pixel meters.
    const struct
    {
        float rms;
        int pixels;
    } table[] = {
        { 1.0f, 312 },         // 0 dB fills it
        { 0.5f, 281 },         // -6.02 dB: 0.8997 of it
        { 0.031622776f, 156 }, // -30 dB: half
        { 0.001f, 0 },         // -60 dB: empty
        { 0.0f, 0 },
        { 2.0f, 312 }, // above 0 dB the component's clipping cuts the bar
    };

    for (bool leftToRight : { true, false })
        for (const auto& row : table)
        {
            SCOPED_TRACE (juce::String (row.rms) + (leftToRight ? " left to right" : " right to left"));
            Meter meter;
            meter.setMeterColour (barColour);
            if (! leftToRight)
                meter.setRightToLeft();
            meter.setBounds (0, 0, 312, 9);
            meter.setLevel (dB (row.rms));
            meter.setPeakLevel (-100.0f); // marker at the -60 dB end

            const auto image = test::render (meter);

            // The marker covers the pixel at the empty end; count the bar without it.
            const auto xs = barColumns (image, barColour);
            const int markerPixel = leftToRight ? 0 : 311;
            EXPECT_EQ ((int) xs.size(), juce::jmax (row.pixels - 1, 0));
            EXPECT_LE (test::colourDistance (image.getPixelAt (markerPixel, 4), white), 3);

            if (! xs.empty())
            {
                // Left to right from pixel 0 (after the marker); right to left up to the last pixel.
                if (leftToRight)
                {
                    EXPECT_EQ (xs.back(), row.pixels - 1);
                }
                else
                {
                    EXPECT_EQ (xs.front(), 312 - row.pixels);
                }
            }
        }
}

TEST (MeterTest, PeakMarkerIsCappedAtZeroDecibels)
{
    // Peak level -> marker centre, for both directions.
    const struct
    {
        float peakDb;
        float stored;
        float markerLeftToRight;
    } table[] = {
        { 6.02f, 0.0f, 312.0f }, // a peak of 2.0 shows at 0 dB, the full width
        { -30.0f, -30.0f, 156.0f },
        { -6.0206f, -6.0206f, 280.69f },
    };

    for (const auto& row : table)
        for (bool leftToRight : { true, false })
        {
            SCOPED_TRACE (juce::String (row.peakDb) + (leftToRight ? " ltr" : " rtl"));
            Meter meter;
            meter.setMeterColour (juce::Colour (0x00000000));
            if (! leftToRight)
                meter.setRightToLeft();
            meter.setBounds (0, 0, 312, 9);
            meter.setPeakLevel (row.peakDb);
            EXPECT_FLOAT_EQ (meter.getPeakLevel(), row.stored);

            const auto image = test::render (meter);
            const auto x = leftToRight ? row.markerLeftToRight : 312.0f - row.markerLeftToRight;

            // A 2-pixel white line centred on x: the white columns span x - 1 ... x + 1.
            float first = -1.0f, weight = 0.0f, sum = 0.0f;
            for (int px = 0; px < 312; ++px)
            {
                const auto a = (float) image.getPixelAt (px, 4).getAlpha() / 255.0f;
                if (a > 0.0f)
                {
                    if (first < 0.0f)
                        first = (float) px;
                    weight += a;
                    sum += a * ((float) px + 0.5f);
                }
            }
            ASSERT_GE (first, 0.0f);
            const auto visibleFrom = juce::jmax (0.0f, x - 1.0f), visibleTo = juce::jmin (312.0f, x + 1.0f);
            EXPECT_NEAR (sum / weight, (visibleFrom + visibleTo) * 0.5f, 0.05f);
            EXPECT_NEAR (weight, visibleTo - visibleFrom, 0.05f);
        }
}

TEST (MeterTest, RoundsTiesToEven)
{
    // At -45 dB a quarter of the width is filled: exact halves for these widths.
    const std::pair<int, int> table[] = { { 312, 78 }, { 2, 0 }, { 6, 2 }, { 10, 2 }, { 14, 4 } };
    for (const auto& [width, pixels] : table)
        EXPECT_EQ (Meter::fillPixels (-45.0f, -60.0f, width), pixels) << width;
    EXPECT_EQ (Meter::fillPixels (-100.0f, -60.0f, 312), 0);
}

TEST (MeterTest, NonFiniteLevelsShowFullScaleAndSilenceShowsEmpty)
{
    // Level (dB) -> filled pixels of 312 and the peak marker's stored level; NaN and +infinity
    // fill the bar (the conversion was undefined before), -infinity leaves it empty, and
    // absurdly high levels stay within twice the width.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float level;
        int pixels;
        float storedPeak;
    } table[] = {
        { inf, 312, 0.0f },
        { nan, 312, 0.0f },
        { -inf, 0, -inf },
        { 1.0e30f, 624, 0.0f },
        { 6.0f, 343, 0.0f },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.level);
        EXPECT_EQ (Meter::fillPixels (row.level, -60.0f, 312), row.pixels);

        Meter meter;
        meter.setMeterColour (barColour);
        meter.setBounds (0, 0, 312, 9);
        meter.setLevel (row.level);
        meter.setPeakLevel (row.level);
        EXPECT_EQ (meter.getPeakLevel(), row.storedPeak);

        const auto xs = barColumns (test::render (meter), barColour);
        // The marker covers one pixel of a full bar (at its right end) or of an empty one.
        EXPECT_EQ ((int) xs.size(), row.pixels == 0 ? 0 : 311);
    }
}

TEST (PeakLightTest, RedWhenLitDarkOtherwise)
{
    PeakLight light;
    light.setBounds (0, 0, 7, 7);
    EXPECT_EQ (test::render (light).getPixelAt (3, 3), juce::Colour (0xFF3F3F3F));
    light.setLit (true);
    const auto image = test::render (light);
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xFFC82B54));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // round: the corners stay empty
}

//==============================================================================
namespace
{
juce::dsp::Matrix<float> pattern (const std::function<float (int degree)>& f)
{
    juce::dsp::Matrix<float> m (360, 1);
    for (int j = 0; j < 360; ++j)
        m ((size_t) j, 0) = f (j);
    return m;
}

std::vector<juce::Point<float>> outlinePoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

float radians (int degree) { return (float) degree * juce::MathConstants<float>::pi / 180.0f; }
} // namespace

TEST (DirectivityPatternDrawerTest, OutlinesOfKnownPatterns)
{
    // In the editor's 99 x 99 square: centre (48.5, 49), unit radius 47.025 pixels.
    const juce::Point<float> centre (48.5f, 49.0f);
    const float unit = 47.025f;

    const struct
    {
        const char* name;
        std::function<float (int)> value;
    } table[] = {
        { "omnidirectional", [] (int) { return 1.0f; } },
        { "cardioid facing direction 0", [] (int j) { return 0.5f + 0.5f * std::cos (radians (j)); } },
        { "figure of eight (rear lobe negative)", [] (int j) { return std::cos (radians (j)); } },
        { "a single spike at 90 degrees", [] (int j) { return j == 90 ? 1.0f : 0.0f; } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        DirectivityPatternDrawer drawer (360, juce::Colour (0xFF00AB71));
        drawer.setBounds (0, 0, 99, 99);
        drawer.setPatternValues (pattern (row.value));
        const auto image = test::render (drawer);

        const auto points = outlinePoints (drawer.getOutlinePath());
        ASSERT_EQ (points.size(), 361u); // 360 directions and the closing point
        EXPECT_EQ (points.front(), points.back());

        for (int j = 0; j < 360; ++j)
        {
            // Direction 0 straight up, clockwise on screen, at |value| x 47.025.
            const auto rho = std::abs (row.value (j)) * unit;
            const juce::Point<float> expected (centre.x + std::sin (radians (j)) * rho, centre.y - std::cos (radians (j)) * rho);
            ASSERT_NEAR (points[(size_t) j].x, expected.x, 1e-3) << j;
            ASSERT_NEAR (points[(size_t) j].y, expected.y, 1e-3) << j;
        }

        // And in the picture: the outline's colour where the outline passes, away from the centre.
        for (int j : { 0, 45, 90, 135, 180, 270 })
        {
            const auto rho = std::abs (row.value (j)) * unit;
            if (rho < 3.0f)
                continue;
            const juce::Point<float> p (centre.x + std::sin (radians (j)) * rho, centre.y - std::cos (radians (j)) * rho);
            EXPECT_GT (image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y)).getAlpha(), 100) << j;
        }
    }
}

TEST (DirectivityPatternDrawerTest, OmniIsACircleAndRearLobesAreDrawn)
{
    DirectivityPatternDrawer drawer (360, juce::Colour (0xFF4F94D2));
    drawer.setBounds (0, 0, 99, 99);

    drawer.setPatternValues (pattern ([] (int) { return 1.0f; }));
    test::render (drawer);
    const auto circle = drawer.getOutlinePath().getBounds();
    EXPECT_NEAR (circle.getCentreX(), 48.5f, 1e-3);
    EXPECT_NEAR (circle.getCentreY(), 49.0f, 1e-3);
    EXPECT_NEAR (circle.getWidth(), 2.0f * 47.025f, 1e-3);
    EXPECT_NEAR (circle.getHeight(), 2.0f * 47.025f, 1e-3);

    // Cardioid: touches the top at 47.025 and shrinks to the centre at the bottom.
    drawer.setPatternValues (pattern ([] (int j) { return 0.5f + 0.5f * std::cos (radians (j)); }));
    test::render (drawer);
    auto b = drawer.getOutlinePath().getBounds();
    EXPECT_NEAR (b.getY(), 49.0f - 47.025f, 1e-3);
    // Its lowest reach is at 120 and 240 degrees, an eighth of the unit radius below the centre;
    // straight down it is at the centre.
    EXPECT_NEAR (b.getBottom(), 49.0f + 0.125f * 47.025f, 1e-3);
    const auto rear = outlinePoints (drawer.getOutlinePath())[180];
    EXPECT_NEAR (rear.x, 48.5f, 1e-4);
    EXPECT_NEAR (rear.y, 49.0f, 1e-4);

    // Figure of eight: two equal circles above and below the centre.
    drawer.setPatternValues (pattern ([] (int j) { return std::cos (radians (j)); }));
    const auto image = test::render (drawer);
    b = drawer.getOutlinePath().getBounds();
    EXPECT_NEAR (b.getY(), 49.0f - 47.025f, 1e-3);
    EXPECT_NEAR (b.getBottom(), 49.0f + 47.025f, 1e-3);
    EXPECT_NEAR (b.getWidth(), 47.025f, 0.05f);            // each lobe is a circle of diameter 47.025
    EXPECT_GT (image.getPixelAt (48, 95).getAlpha(), 100); // the negative rear lobe's far end
}

TEST (DirectivityPatternDrawerTest, ZerosDrawADegenerateOutlineAtTheCentre)
{
    DirectivityPatternDrawer drawer (360, juce::Colour (0xFF00AB71));
    drawer.setBounds (0, 0, 99, 99);
    test::render (drawer);
    const auto b = drawer.getOutlinePath().getBounds();
    EXPECT_FLOAT_EQ (b.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (b.getCentreX(), 48.5f);
    EXPECT_FLOAT_EQ (b.getCentreY(), 49.0f);

    // Fewer rows than directions: the missing ones draw as 0, nothing is read beyond the matrix.
    juce::dsp::Matrix<float> shortPattern (10, 1);
    for (size_t i = 0; i < 10; ++i)
        shortPattern (i, 0) = 1.0f;
    drawer.setPatternValues (shortPattern);
    test::render (drawer);
    EXPECT_EQ (outlinePoints (drawer.getOutlinePath()).size(), 361u);
}
