// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded panel images: the sizes the panel places them at, and art that lines up with the
// layout (dial faces under the dials, dark value fields under the value boxes, the selector on the
// dark meter bar) and shows each state as described.
#include "PanelLayout.h"

#include <TessaphoneControlImages.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
namespace L = tessaphone::panel;
namespace images = TessaphoneControlImages;

juce::Image load (const char* data, int size) { return juce::ImageFileFormat::loadFrom (data, (size_t) size); }

float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }

// Average colour of the pixels that are at least half opaque.
juce::Colour averageOpaqueColour (const juce::Image& image)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() >= 128)
            {
                r += c.getFloatRed();
                g += c.getFloatGreen();
                b += c.getFloatBlue();
                ++n;
            }
    return n == 0 ? juce::Colours::transparentBlack : juce::Colour::fromFloatRGBA ((float) (r / n), (float) (g / n), (float) (b / n), 1.0f);
}

TEST (ControlArtwork, EveryImageDecodesWithItsSizeAndAlpha)
{
    const struct
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
    } cases[] = {
        { "TPCTRL_bg", images::TPCTRL_bg_png, images::TPCTRL_bg_pngSize, 576, 360 },
        { "TPCTRL_OL_mic", images::TPCTRL_OL_mic_png, images::TPCTRL_OL_mic_pngSize, 132, 132 },
        { "TPCTRL_OL_mix", images::TPCTRL_OL_mix_png, images::TPCTRL_OL_mix_pngSize, 132, 132 },
        { "TPCTRL_OL_hp", images::TPCTRL_OL_hp_png, images::TPCTRL_OL_hp_pngSize, 132, 132 },
        { "TPCTRL_mute_0", images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize, 54, 54 },
        { "TPCTRL_mute_1", images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize, 54, 54 },
        { "TPCTRL_off_0", images::TPCTRL_off_0_png, images::TPCTRL_off_0_pngSize, 53, 20 },
        { "TPCTRL_off_1", images::TPCTRL_off_1_png, images::TPCTRL_off_1_pngSize, 53, 20 },
        { "TPCTRL_caps_0", images::TPCTRL_caps_0_png, images::TPCTRL_caps_0_pngSize, 53, 20 },
        { "TPCTRL_caps_1", images::TPCTRL_caps_1_png, images::TPCTRL_caps_1_pngSize, 53, 20 },
        { "TPCTRL_mon_0", images::TPCTRL_mon_0_png, images::TPCTRL_mon_0_pngSize, 53, 20 },
        { "TPCTRL_mon_1", images::TPCTRL_mon_1_png, images::TPCTRL_mon_1_pngSize, 53, 20 },
        { "TPCTRL_preview", images::TPCTRL_preview_png, images::TPCTRL_preview_pngSize, 576, 360 },
        { "Brindlecot", images::Brindlecot_png, images::Brindlecot_pngSize, 1024, 1024 },
    };

    for (const auto& c : cases)
    {
        const auto image = load (c.data, c.size);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
        EXPECT_TRUE (image.hasAlphaChannel()) << c.name;
    }
}

TEST (ControlArtwork, TheBackgroundLinesUpWithTheLayout)
{
    const auto bg = load (images::TPCTRL_bg_png, images::TPCTRL_bg_pngSize);

    for (const auto* dial : { &L::micGainDial, &L::mixDial, &L::headphoneDial })
    {
        // A light dial face in the middle; the ring's groove around it.
        EXPECT_GT (brightness (bg.getPixelAt ((int) dial->centreX(), (int) dial->centreY())), 0.85f);
    }

    for (const auto* box : { &L::micGainBox, &L::mixBox, &L::headphoneBox })
    {
        // A dark field for the white number, on the light panel.
        EXPECT_LT (brightness (bg.getPixelAt ((int) box->centreX(), (int) box->centreY())), 0.25f);
        EXPECT_LT (brightness (bg.getPixelAt (box->x + 4, box->y + 4)), 0.25f);
        EXPECT_GT (brightness (bg.getPixelAt (box->x - 6, (int) box->centreY())), 0.7f);
    }

    // The selector and the version label: the selector on the dark bar, the version on the light panel.
    for (const auto* pill : { &L::meterOff, &L::meterCapsule, &L::meterMonitor })
        EXPECT_LT (brightness (bg.getPixelAt (pill->x - 1, pill->y - 4)), 0.2f);
    EXPECT_GT (brightness (bg.getPixelAt (L::versionLabel.x + 30, (int) L::versionLabel.centreY())), 0.8f);

    // Every pixel is opaque: the panel's fill shows only outside the design.
    for (int y = 0; y < bg.getHeight(); y += 7)
        for (int x = 0; x < bg.getWidth(); x += 7)
            ASSERT_EQ (bg.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}

TEST (ControlArtwork, IconsAndStatesShowTheirColours)
{
    const auto hue = [] (juce::Colour c) { return c.getHue() * 360.0f; };

    const struct
    {
        const char* name;
        const char* data;
        int size;
        float hueDegrees;
    } icons[] = {
        { "mic icon, green", images::TPCTRL_OL_mic_png, images::TPCTRL_OL_mic_pngSize, juce::Colour (0xff00ab71).getHue() * 360.0f },
        { "mix icon, teal", images::TPCTRL_OL_mix_png, images::TPCTRL_OL_mix_pngSize, juce::Colour (0xff009f98).getHue() * 360.0f },
        { "headphone icon, blue", images::TPCTRL_OL_hp_png, images::TPCTRL_OL_hp_pngSize, juce::Colour (0xff42a2c8).getHue() * 360.0f },
        { "mute, red", images::TPCTRL_mute_1_png, images::TPCTRL_mute_1_pngSize, 2.0f },
        { "capsule selected, blue", images::TPCTRL_caps_1_png, images::TPCTRL_caps_1_pngSize, juce::Colour (0xff42a2c8).getHue() * 360.0f },
        { "monitor selected, blue", images::TPCTRL_mon_1_png, images::TPCTRL_mon_1_pngSize, juce::Colour (0xff42a2c8).getHue() * 360.0f },
    };
    for (const auto& icon : icons)
    {
        const auto image = load (icon.data, icon.size);
        const auto average = averageOpaqueColour (image);
        EXPECT_NEAR (hue (average), icon.hueDegrees, 12.0f) << icon.name;
        EXPECT_GT (average.getSaturation(), 0.3f) << icon.name;
    }

    // The icons leave their corners clear, so that the dial face shows around them.
    for (const auto& [data, size] : { std::pair { images::TPCTRL_OL_mic_png, images::TPCTRL_OL_mic_pngSize },
                                      std::pair { images::TPCTRL_OL_mix_png, images::TPCTRL_OL_mix_pngSize },
                                      std::pair { images::TPCTRL_OL_hp_png, images::TPCTRL_OL_hp_pngSize } })
    {
        const auto image = load (data, size);
        for (const auto& corner : { juce::Point<int> (2, 2), { 129, 2 }, { 2, 129 }, { 129, 129 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);
    }

    // Not selected: grey. "off" selected: a blue outline around a grey middle.
    for (const auto& [data, size] : { std::pair { images::TPCTRL_mute_0_png, images::TPCTRL_mute_0_pngSize },
                                      std::pair { images::TPCTRL_off_0_png, images::TPCTRL_off_0_pngSize },
                                      std::pair { images::TPCTRL_caps_0_png, images::TPCTRL_caps_0_pngSize },
                                      std::pair { images::TPCTRL_mon_0_png, images::TPCTRL_mon_0_pngSize } })
        EXPECT_LT (averageOpaqueColour (load (data, size)).getSaturation(), 0.12f);

    const auto off = load (images::TPCTRL_off_1_png, images::TPCTRL_off_1_pngSize);
    EXPECT_GT (off.getPixelAt (26, 1).getSaturation(), 0.4f);
    EXPECT_LT (off.getPixelAt (6, 10).getSaturation(), 0.12f);
}
} // namespace
