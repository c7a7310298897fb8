// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef TESSAPHONE_CONTROL_VARIANT
 #define TESSAPHONE_CONTROL_VARIANT 0
#endif

// The widget style of the converter's editor and of the control application. Painted
// background images supply the frames, so boxes, buttons and text boxes are transparent;
// knobs are a ring with a dot that can grow their value arc from the middle ("fromCentre"),
// and linear sliders with "halfCircleLeft" / "halfCircleRight" are drawn and operated as a
// quarter-circle arc beside a polar display. Constructing one makes OSP-DIN the default
// sans-serif typeface of the process.
//
// The control application compiles this with TESSAPHONE_CONTROL_VARIANT=1: a slightly more
// opaque popup menu, the framework's slider track colour and no half-circle sliders.
class BC_LookAndFeel : public juce::LookAndFeel_V4
{
public:
    BC_LookAndFeel();
    ~BC_LookAndFeel() override;

    // Slider properties read by the drawing (a property counts as set when present).
    static const juce::Identifier fromCentreProperty; // "fromCentre"
#if ! TESSAPHONE_CONTROL_VARIANT
    static const juce::Identifier halfCircleLeftProperty;  // "halfCircleLeft"
    static const juce::Identifier halfCircleRightProperty; // "halfCircleRight"
#endif

    // The process-wide typeface made from the embedded OSP-DIN font; created on first use
    // and kept until the process ends.
    static juce::Typeface::Ptr getDefaultTypeface();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Geometry shared by the drawing and its users (all angles in radians, clockwise from
    // 12 o'clock).
    static constexpr float knobStrokeWidth = 5.0f;
    static constexpr float thumbDiameter = 13.0f;
    static constexpr float thumbDotDiameter = 5.0f;

    // Radius of a knob's ring in a w x h area: half the smaller side less 6.5.
    static float knobRadius (float width, float height) noexcept;

#if ! TESSAPHONE_CONTROL_VARIANT
    // The arc of a half-circle slider of the given size: centre, radius and the angles of
    // its minimum (start) and maximum (end). Returns false when the slider is no half circle.
    struct HalfCircleArc
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        float startAngle = 0.0f; // value minimum
        float endAngle = 0.0f;   // value maximum
    };
    static bool getHalfCircleArc (const juce::Slider&, HalfCircleArc& result);
#endif

private:
    void drawThumb (juce::Graphics&, juce::Point<float> centre, const juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BC_LookAndFeel)
};
