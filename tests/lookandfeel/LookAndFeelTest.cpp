// SPDX-License-Identifier: GPL-3.0-or-later
// The shared look-and-feel, checked on what it renders. Compiled twice: into the converter's
// tests (the plug-in's variant) and into lookandfeel_control_tests (the control application's
// variant, TESSAPHONE_CONTROL_VARIANT=1).
#include "BC_LookAndFeel.h"
#include "Rendering.h"
#include "Slider_reverse.h"

#include <gtest/gtest.h>

using juce::Colour;
using juce::MathConstants;
using juce::Point;

namespace
{
// Angles are multiples of pi in the convention that test::onCircle uses, so an angle from a table
// can be turned straight into the pixel to look at. Whole turns don't matter there: 9 pi / 4 and
// pi / 4 give the same point.
constexpr float pi = MathConstants<float>::pi;

// Any two of these four differ by 255 in at least one channel, so even the loose tolerance of 60
// used below can't mistake one for another. They are opaque, and isColour compares alpha too, so
// an unpainted pixel matches none of them. Keep both properties when changing a colour.
const Colour ringColour { 0xFFFF0000 };
const Colour arcColour { 0xFF00FF00 };
const Colour thumbColour { 0xFF0000FF };
const Colour dotColour { 0xFFFFFF00 };

// A slider with easily told-apart colours, drawn by the look-and-feel.
struct TestSlider
{
    // Keeps only references, so the look-and-feel and the slider must both outlive this object.
    // Declare it after them, as the tests do.
    explicit TestSlider (BC_LookAndFeel& lf, juce::Slider& s) : slider (s)
    {
        slider.setLookAndFeel (&lf);
        // Without a text box the drawing gets the whole component, which the pixel positions in
        // the tests rely on.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 75, 25);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, ringColour);
        slider.setColour (juce::Slider::rotarySliderFillColourId, arcColour);
        slider.setColour (juce::Slider::thumbColourId, thumbColour);
        slider.setColour (juce::Slider::backgroundColourId, dotColour);
        // Same colour as the rotary fill, so the value part is expected in arcColour for linear
        // and rotary sliders alike.
        slider.setColour (juce::Slider::trackColourId, arcColour);
    }
    // A component doesn't own its look-and-feel. The link is cut here, while both still exist, so
    // neither is left pointing at the other whichever goes first.
    ~TestSlider() { slider.setLookAndFeel (nullptr); }

    juce::Slider& slider;
};

enum class Expect
{
    ring,
    arc,
    // The pixel must have alpha 0: neither ring nor arc reaches this angle.
    nothing
};

// Whatever isn't ring becomes arcColour, Expect::nothing included, so callers have to deal with
// nothing before calling this.
Colour colourOf (Expect e) { return e == Expect::ring ? ringColour : arcColour; }

struct KnobCase
{
    const char* name;
    int size;
    // The end must be given as larger than the start, even across 12 o'clock: 7 pi / 4 to 9 pi / 4
    // is the quarter turn from upper left to upper right.
    float start, end;        // rotary arc
    double minimum, maximum; // range
    double value;
    bool fromCentre;
    bool enabled;
    // Written out by hand instead of computed from the value, so the drawing is checked against an
    // independent number. Only looked at when the knob is enabled.
    float thumbAngle;                           // where the dot must be
    // Choose angles well away from the thumb. It is wider than the stroke, so near it the checks
    // for empty pixels on both sides of the stroke would fail.
    std::vector<std::pair<float, Expect>> ring; // what the ring shows at these angles
};
} // namespace

// Each case sets up a fresh slider, renders it once and samples the image at known angles. For +90
// in -180 ... 180 the proportion is 270 / 360 = 0.75, so the thumb stands at pi + 0.75 * 2 pi = 5
// pi / 2, which is 3 o'clock. With fromCentre the arc starts at proportion 0.5, which is 2 pi or
// 12 o'clock, so pi / 4 shows the arc and 3 pi / 4 the bare ring.
TEST (LookAndFeelKnob, RingArcAndThumbFollowTheValue)
{
    // Angles in radians clockwise from 12 o'clock.
    const std::vector<KnobCase> cases {
        { "rotation knob at 0: thumb at 12 o'clock, no arc from the centre", 204, pi, 3 * pi, -180, 180, 0, true, true, 0, { { pi / 6, Expect::ring }, { -pi / 6, Expect::ring }, { pi, Expect::ring }, { pi / 2, Expect::ring } } },
        { "rotation knob at +90: arc from 12 to 3 o'clock", 204, pi, 3 * pi, -180, 180, 90, true, true, pi / 2, { { pi / 8, Expect::arc }, { pi / 4, Expect::arc }, { 3 * pi / 8, Expect::arc }, { 3 * pi / 4, Expect::ring }, { -pi / 4, Expect::ring } } },
        { "rotation knob at 0 without fromCentre: arc from 6 o'clock round by 9", 204, pi, 3 * pi, -180, 180, 0, false, true, 0, { { 5 * pi / 4, Expect::arc }, { 3 * pi / 2, Expect::arc }, { 7 * pi / 4, Expect::arc }, { pi / 2, Expect::ring } } },
        { "roll knob at its minimum: arc from the middle back to the start", 164, 7 * pi / 4, 9 * pi / 4, -45, 45, -45, true, true, 7 * pi / 4, { { -pi / 8, Expect::arc }, { pi / 8, Expect::ring } } },
        { "roll knob at its maximum without fromCentre: the whole arc", 164, 7 * pi / 4, 9 * pi / 4, -45, 45, 45, false, true, pi / 4, { { -pi / 8, Expect::arc }, { 0, Expect::arc }, { pi / 8, Expect::arc }, { pi, Expect::nothing }, { pi / 2, Expect::nothing } } },
        { "disabled knob: ring only", 164, 7 * pi / 4, 9 * pi / 4, -45, 45, 45, false, false, pi / 4, { { -pi / 8, Expect::ring }, { 0, Expect::ring }, { pi / 8, Expect::ring } } },
    };

    BC_LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
        TestSlider ts (lf, slider);
        slider.setBounds (0, 0, c.size, c.size);
        // The range has to come before the value: a slider starts out with 0 ... 10 and would
        // clamp a value such as 90 or -45 to that.
        slider.setRange (c.minimum, c.maximum);
        slider.setRotaryParameters (c.start, c.end, true);
        slider.setValue (c.value, juce::dontSendNotification);
        // The drawing takes this option from the component's property set. In the other cases the
        // property is left out altogether, not set to false.
        if (c.fromCentre)
            slider.getProperties().set ("fromCentre", true);
        slider.setEnabled (c.enabled);

        // Rendered at scale 1, so image pixels and component coordinates are the same. Everything
        // that affects the drawing must be set by now.
        const auto image = test::render (slider);
        const Point<float> centre (c.size * 0.5f, c.size * 0.5f);
        // 6.5 is half the thumb's width, so a thumb centred on the ring just touches the
        // component's edge. Side 204 gives radius 95.5, side 164 gives 75.5.
        const float radius = c.size * 0.5f - 6.5f; // half the side less 6.5

        for (const auto& [angle, expect] : c.ring)
        {
            const auto p = test::onCircle (centre, radius, angle);
            if (expect == Expect::nothing)
                EXPECT_EQ (image.getPixelAt ((int) p.x, (int) p.y).getAlpha(), 0) << "angle " << angle;
            else
                EXPECT_TRUE (test::isColour (image, p.x, p.y, colourOf (expect))) << "angle " << angle << " at " << p.toString();

            // The stroke is 5 pixels wide around the radius.
            const auto inside = test::onCircle (centre, radius - 4.5f, angle);
            // 4.5 is two pixels beyond the stroke's half width of 2.5, which leaves room for the
            // soft edge and for rounding to whole pixels. The outer point still lies inside the
            // image: for side 204 it is 100 from the centre, with 102 available.
            const auto outside = test::onCircle (centre, radius + 4.5f, angle);
            EXPECT_EQ (image.getPixelAt ((int) std::round (inside.x), (int) std::round (inside.y)).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt ((int) std::round (outside.x), (int) std::round (outside.y)).getAlpha(), 0);
        }

        const auto thumb = test::onCircle (centre, radius, c.thumbAngle);
        if (c.enabled)
        {
            // A 13-pixel thumb with a 5-pixel dot in the middle.
            EXPECT_TRUE (test::isColour (image, thumb.x, thumb.y, dotColour)) << thumb.toString();
            // 4.5 from the middle falls between the dot's edge at 2.5 and the thumb's edge at 6.5,
            // so a pixel there is plain thumb colour. One sample to the right and one above catch
            // a thumb that is off-centre.
            EXPECT_TRUE (test::isColour (image, thumb.x + 4.5f, thumb.y, thumbColour));
            EXPECT_TRUE (test::isColour (image, thumb.x, thumb.y - 4.5f, thumbColour));
            // A dot 5 pixels across covers about 20 pixels. More than 9 must be nearly pure, which
            // shows it is there; fewer than 40 may come even close to its colour, which shows it
            // hasn't grown.
            EXPECT_GT (test::countColour (image, dotColour), 9);
            EXPECT_LT (test::countColour (image, dotColour, 60), 40);
        }
        else
        {
            // The wide tolerance makes a count of zero stricter: pixels that are only roughly
            // thumb or arc colour count as well.
            EXPECT_EQ (test::countColour (image, thumbColour, 60), 0);
            EXPECT_EQ (test::countColour (image, arcColour, 60), 0);
        }
    }
}

// Only the thumb is checked here, as its place alone shows the direction. For 22.5 the plain
// proportion is 67.5 / 90 = 0.75, reversed 0.25, so the angle is pi / 4 + 0.25 * pi / 2 = 3 pi /
// 8.
TEST (LookAndFeelKnob, ReverseSliderPutsTheMaximumAtTheStartOfTheArc)
{
    // The tilt knob: -45 ... 45 over the arc from pi/4 (upper right) to 3 pi/4 (lower right).
    BC_LookAndFeel lf;
    Slider_reverse slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
    TestSlider ts (lf, slider);
    slider.setBounds (0, 0, 164, 164);
    slider.setRange (-45.0, 45.0);
    slider.setRotaryParameters (pi / 4, 3 * pi / 4, true);

    const Point<float> centre (82.0f, 82.0f);
    const struct
    {
        double value;
        float angle;
    } table[] = { { 45.0, pi / 4 }, { 0.0, pi / 2 }, { -45.0, 3 * pi / 4 }, { 22.5, 3 * pi / 8 } };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.value);
        slider.setValue (row.value, juce::dontSendNotification);
        const auto image = test::render (slider);
        // 75.5 is half of 164 less 6.5, the same ring radius as in the test above.
        const auto thumb = test::onCircle (centre, 75.5f, row.angle);
        EXPECT_TRUE (test::isColour (image, thumb.x, thumb.y, dotColour)) << thumb.toString();
    }
}

//==============================================================================
TEST (ReverseSlider, ProportionsRunTheOtherWay)
{
    // Both sliders get identical ranges and skews, so the framework's own slider supplies the
    // expected numbers for the reversed one.
    Slider_reverse reversed;
    juce::Slider plain;

    // Linear and skewed ranges: the reversed slider's proportion is one minus the plain one's.
    const struct
    {
        double minimum, maximum, skew;
    } ranges[] = { { -45.0, 45.0, 1.0 }, { 0.0, 100.0, 0.5 }, { 20.0, 20000.0, 0.25 } };

    for (const auto& r : ranges)
    {
        // The cast gives the list a single element type; with two different pointer types the loop
        // would not compile.
        for (auto* s : { (juce::Slider*) &reversed, &plain })
        {
            s->setRange (r.minimum, r.maximum);
            s->setSkewFactor (r.skew);
        }

        for (double p : { 0.0, 0.1, 0.25, 0.5, 0.8, 1.0 })
        {
            // Checked in both directions. In -45 ... 45 without skew, p = 0.25 gives v = -22.5;
            // the reversed slider must place -22.5 at 0.75 and turn 0.75 back into -22.5.
            const auto v = plain.proportionOfLengthToValue (p);
            EXPECT_NEAR (reversed.valueToProportionOfLength (v), 1.0 - p, 1e-9);
            // The tolerance grows with the range, since rounding errors do too: 4.5e-8 for 45, but
            // 2e-5 for 20000.
            EXPECT_NEAR (reversed.proportionOfLengthToValue (1.0 - p), v, 1e-9 * std::abs (r.maximum));
        }

        // Out-of-range proportions and values are clamped to the ends first.
        EXPECT_DOUBLE_EQ (reversed.proportionOfLengthToValue (-0.5), r.maximum);
        EXPECT_DOUBLE_EQ (reversed.proportionOfLengthToValue (1.5), r.minimum);
        // Doubling goes past the end only because each maximum in the table is positive.
        EXPECT_DOUBLE_EQ (reversed.valueToProportionOfLength (r.maximum * 2.0), 0.0);
    }

    // The skew of the last range is not set back. That doesn't matter here, because the two ends
    // stay at 0 and 1 under any skew.
    reversed.setRange (-45.0, 45.0);
    EXPECT_DOUBLE_EQ (reversed.valueToProportionOfLength (45.0), 0.0);
    EXPECT_DOUBLE_EQ (reversed.valueToProportionOfLength (-45.0), 1.0);
}

TEST (ReverseSlider, ReadsTypedTextAsAWrappedAngle)
{
    Slider_reverse slider;
    // The suffix must go through fromUTF8, because the degree sign is two bytes and a juce::String
    // built from a plain literal expects ASCII.
    slider.setTextValueSuffix (juce::String::fromUTF8 ("\xc2\xb0"));
    bool usedFunction = false;
    // The framework's slider would hand the text to this function if it is set. The reversed
    // slider has to parse the text itself, and 999 would stand out in any row where it didn't.
    slider.valueFromTextFunction = [&] (const juce::String&) { usedFunction = true; return 999.0; };

    // The wrapped rows follow fmod (v + 180, 360) - 180. For 200 that is fmod (380, 360) - 180 =
    // 20 - 180 = -160; for 540 it is fmod (720, 360) - 180 = -180.
    const struct
    {
        const char* text;
        double value;
    } table[] = {
        { "+ 30\xc2\xb0", 30.0 }, // a plus sign, a blank, 30 and the degree suffix
        { "  \t30", 30.0 },
        { "++ +12.5", 12.5 },
        { "-20\xc2\xb0", -20.0 },
        { "200", -160.0 },  // wrapped into -180 ... 180
        { "-200", -200.0 }, // the remainder keeps the sign of its first argument
        { "540", -180.0 },
        { "179.5", 179.5 },
        { "12abc", 12.0 },
        { "abc", 0.0 }, // nothing readable is 0
    };

    // The slider still has its default range of 0 ... 10, yet -160 is expected: reading the text
    // does not clamp to the range.
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ (slider.getValueFromText (juce::String::fromUTF8 (row.text)), row.value) << row.text;

    EXPECT_FALSE (usedFunction);
}

//==============================================================================
TEST (LookAndFeelLinear, HorizontalTrackGrowsFromTheCentre)
{
    // The trim slider: 334 x 13, no text box. The framework indents the track by the thumb
    // radius (6), so the track runs from x 6 to 328 with its centre at 167.
    BC_LookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    TestSlider ts (lf, slider);
    slider.setBounds (0, 0, 334, 13);
    slider.setRange (-20.0, 20.0);

    // Floored to row 6 by isColour, the middle one of the 13 rows.
    const float y = 6.5f;
    const struct
    {
        // The sample points keep clear of the thumb, which reaches 6.5 to either side of its
        // position. At 0 it covers about 160 to 174, so 150 and 184 show the track; at 20 it
        // starts near 321, so 315 still does.
        double value;
        std::vector<std::pair<float, Colour>> pixels;
    } table[] = {
        // At the centre the value track hides under the thumb: both sides show the background.
        { 0.0, { { 150.0f, dotColour }, { 184.0f, dotColour }, { 20.0f, dotColour }, { 310.0f, dotColour } } },
        { 20.0, { { 180.0f, arcColour }, { 250.0f, arcColour }, { 315.0f, arcColour }, { 150.0f, dotColour }, { 20.0f, dotColour } } },
        { -20.0, { { 150.0f, arcColour }, { 80.0f, arcColour }, { 20.0f, arcColour }, { 184.0f, dotColour }, { 310.0f, dotColour } } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.value);
        slider.setValue (row.value, juce::dontSendNotification);
        const auto image = test::render (slider);
        for (const auto& [x, colour] : row.pixels)
            EXPECT_TRUE (test::isColour (image, x, y, colour)) << "x " << x << " " << image.getPixelAt ((int) x, (int) y).toString();

        // The thumb: a ring in the thumb colour around a dot in the background colour.
        const auto thumbX = (float) slider.getPositionOfValue (row.value);
        EXPECT_TRUE (test::isColour (image, thumbX, y, dotColour));
        EXPECT_TRUE (test::isColour (image, thumbX + 4.5f, y, thumbColour));
    }
}

// Unlike the horizontal slider, the bar paints no background: above the fill the pixels stay
// empty.
TEST (LookAndFeelLinear, VerticalBarFillsBelowThePosition)
{
    BC_LookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    TestSlider ts (lf, slider);
    slider.setBounds (0, 0, 20, 102);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25, juce::dontSendNotification);

    const auto image = test::render (slider);
    // The bar's inner area is 100 pixels high (1-pixel border): a quarter filled from the bottom.
    EXPECT_TRUE (test::isColour (image, 10, 95, arcColour));
    // The inner area runs from y 1 to 101, so a quarter of it is filled from y 76 down. 80 and 95
    // lie in the fill, 70 and 10 above it.
    EXPECT_TRUE (test::isColour (image, 10, 80, arcColour));
    EXPECT_EQ (image.getPixelAt (10, 70).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

//==============================================================================
#if ! TESSAPHONE_CONTROL_VARIANT
TEST (LookAndFeelHalfCircle, LayoutBandAndArc)
{
    // The component is half as wide as it is high and shows one half of a circle of diameter 144.
    // The circle's centre therefore lies on the component's right edge for the left half and on
    // its left edge for the right half.
    BC_LookAndFeel lf;

    const struct
    {
        const char* property;
        Point<float> centre;
        // From minimum to maximum the left arc runs clockwise and the right one anticlockwise, so
        // the difference is negative on the right. Both climb from bottom to top, which the signed
        // arithmetic below depends on.
        float minimumAngle, maximumAngle;
    } table[] = {
        { "halfCircleLeft", { 72.0f, 72.0f }, 5 * pi / 4, 7 * pi / 4 },  // lower left to upper left
        { "halfCircleRight", { 0.0f, 72.0f }, 11 * pi / 4, 9 * pi / 4 }, // lower right to upper right
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.property);
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        TestSlider ts (lf, slider);
        slider.getProperties().set (row.property, true);
        slider.setBounds (0, 0, 72, 144);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.0, juce::dontSendNotification);
        slider.lookAndFeelChanged(); // re-read the layout now that the property is set

        // The slider band lies between the arc's upper and lower ends.
        EXPECT_EQ (lf.getSliderLayout (slider).sliderBounds, juce::Rectangle<int> (0, 21, 72, 102));
        // The framework maps that band to the value: the top is the maximum, the bottom the minimum.
        EXPECT_FLOAT_EQ (slider.getPositionOfValue (1.0), 21.0f);
        // 123 is the band's top of 21 plus its height of 102. Both ends match the height of a
        // point at 45 degrees on the full circle: 72 * cos (pi / 4) is 50.9, and 72 less or plus
        // that rounds to 21 and 123.
        EXPECT_FLOAT_EQ (slider.getPositionOfValue (0.0), 123.0f);

        const float radius = 65.5f; // 144 / 2 - 6.5
        for (double value : { 0.0, 0.5, 1.0 })
        {
            SCOPED_TRACE (value);
            slider.setValue (value, juce::dontSendNotification);
            const auto image = test::render (slider);
            // The thumb moves evenly in angle. At 0.5 the left arc gives 5 pi / 4 + pi / 4 = 3 pi
            // / 2, which is 9 o'clock, and the right one 11 pi / 4 - pi / 4 = 5 pi / 2, which is 3
            // o'clock.
            const auto angle = row.minimumAngle + (float) value * (row.maximumAngle - row.minimumAngle);

            const auto thumb = test::onCircle (row.centre, radius, angle);
            EXPECT_TRUE (test::isColour (image, thumb.x, thumb.y, dotColour)) << thumb.toString();

            // Before the thumb the value arc, after it the ring.
            const auto quarter = (row.maximumAngle - row.minimumAngle) / 8.0f;
            // The offset is an eighth of the arc, pi / 16, or about 13 pixels along the ring and
            // so clear of the thumb. It carries the arc's sign, so subtracting it leads towards
            // the minimum on either side. At value 0 there is no arc before the thumb to look at,
            // and at 1 no ring after it.
            if (value > 0.0)
            {
                const auto p = test::onCircle (row.centre, radius, angle - quarter);
                EXPECT_TRUE (test::isColour (image, p.x, p.y, arcColour)) << p.toString();
            }
            if (value < 1.0)
            {
                const auto p = test::onCircle (row.centre, radius, angle + quarter);
                EXPECT_TRUE (test::isColour (image, p.x, p.y, ringColour)) << p.toString();
            }
        }
    }
}
#else
// Two sliders that differ only in the property must get the same layout and the same pixels, which
// shows that this variant ignores it.
TEST (LookAndFeelHalfCircle, ControlVariantDrawsPlainLinearSliders)
{
    BC_LookAndFeel lf;
    juce::Slider withProperty (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    juce::Slider plain (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    TestSlider a (lf, withProperty), b (lf, plain);
    withProperty.getProperties().set ("halfCircleLeft", true);

    for (auto* s : { &withProperty, &plain })
    {
        s->setBounds (0, 0, 72, 144);
        s->setRange (0.0, 1.0);
        s->setValue (0.3, juce::dontSendNotification);
        // Lays the slider out again after the property is set. Without this, an effect of the
        // property on the layout could go unnoticed.
        s->lookAndFeelChanged();
    }

    EXPECT_EQ (lf.getSliderLayout (withProperty).sliderBounds, lf.getSliderLayout (plain).sliderBounds);
    // Equal layouts alone would also pass if both sliders got the half-circle band, so that band
    // is ruled out.
    EXPECT_NE (lf.getSliderLayout (withProperty).sliderBounds, juce::Rectangle<int> (0, 21, 72, 102));

    const auto image = test::render (withProperty);
    const auto reference = test::render (plain);
    // ASSERT ends the test at the first differing pixel; EXPECT could report as many as 72 * 144 =
    // 10368 of them.
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 72; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y;
}
#endif

//==============================================================================
TEST (LookAndFeelBoxes, ButtonsAndBoxesAreTransparentByDefault)
{
    BC_LookAndFeel lf;
    juce::TextButton button;
    juce::ComboBox box;
    // The list type is spelled out because the two pointers have different types and none could be
    // deduced.
    for (auto* c : std::initializer_list<juce::Component*> { &button, &box })
    {
        c->setLookAndFeel (&lf);
        c->setBounds (0, 0, 120, 20);
        // No colours are set on the component, so this checks what the look-and-feel itself
        // supplies. A single pixel with any alpha fails.
        EXPECT_TRUE (test::isFullyTransparent (test::render (*c)));
        c->setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelBoxes, TextButtonIsAFlatRectangle)
{
    BC_LookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 40, 20);
    const Colour colour (0xFF4070A0);
    button.setColour (juce::TextButton::buttonColourId, colour);
    // The button's frame takes its colour from the combo box's outline id.
    button.setColour (juce::ComboBox::outlineColourId, Colour (0xFFFF0000));

    // The fill is drawn slightly less saturated than the colour that was set. That lifts red from
    // 64 to about 74, so the frame check below asks for more than 114.
    const auto normal = colour.withMultipliedSaturation (0.9f);

    const auto image = test::render (button);
    EXPECT_TRUE (test::isColour (image, 20, 10, normal, 2));
    // Framed in the outline colour along every edge, with square corners (a rounded frame
    // would leave the corner pixels empty).
    for (auto [x, y] : { std::pair (0, 10), std::pair (39, 10), std::pair (20, 0), std::pair (20, 19), std::pair (0, 0), std::pair (39, 19) })
    {
        const auto pixel = image.getPixelAt (x, y);
        // Asks only for clearly more red than the fill, so a frame line blended with the fill
        // passes too.
        EXPECT_GT (pixel.getRed(), normal.getRed() + 40) << x << ", " << y << " " << pixel.toString();
        // Pixels are read back unpremultiplied, so a faint trace of the frame could still look
        // fully red. The alpha check makes sure there is real paint, in the corners above all.
        EXPECT_GT (pixel.getAlpha(), 60) << x << ", " << y;
    }

    // Pressed looks the same; disabled is half transparent.
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (test::isColour (test::render (button), 20, 10, normal, 2));
    // Back to the normal state first, so that the next check sees the effect of disabling alone.
    button.setState (juce::Button::buttonNormal);
    button.setEnabled (false);
    EXPECT_TRUE (test::isColour (test::render (button), 20, 10, normal.withMultipliedAlpha (0.5f), 2));

    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelBoxes, PopupMenuBackgroundIsTranslucentGrey)
{
    BC_LookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        // The inner block ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, 8, 8);
    }
    const auto pixel = image.getPixelAt (4, 4);
#if TESSAPHONE_CONTROL_VARIANT
    // The variants differ by one step, on either side of 0.7 * 255 = 178.5.
    EXPECT_EQ (pixel.getAlpha(), 179);
#else
    EXPECT_EQ (pixel.getAlpha(), 178);
#endif
    // Alpha is made opaque first, so only the grey is compared. One step is allowed for rounding,
    // as the image stores colours multiplied by their alpha.
    EXPECT_TRUE (test::colourDistance (pixel.withAlpha ((juce::uint8) 255), Colour (0xFF3F3F3F)) <= 1);
    // No border: the corner is the same as the middle.
    EXPECT_EQ (image.getPixelAt (0, 0), pixel);
}

TEST (LookAndFeelBoxes, TrackColourOfTheVariant)
{
    BC_LookAndFeel lf;
    const auto track = lf.findColour (juce::Slider::trackColourId);
#if TESSAPHONE_CONTROL_VARIANT
    // Compared with a fresh framework look-and-feel instead of a fixed number, so the test follows
    // the framework's default.
    EXPECT_EQ (track, juce::LookAndFeel_V4().findColour (juce::Slider::trackColourId));
#else
    EXPECT_EQ (track, Colour (0xFF009F98));
#endif
}

//==============================================================================
TEST (LookAndFeelFont, DefaultSansSerifIsTheEmbeddedFont)
{
    // The look-and-feel is only constructed, not installed as the default one, and a plain
    // juce::Font must still come out in the embedded face.
    BC_LookAndFeel lf;
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE (BC_LookAndFeel::getDefaultTypeface(), nullptr);
    EXPECT_EQ (BC_LookAndFeel::getDefaultTypeface()->getName(), "OSP-DIN");

    juce::ComboBox box;
    juce::Label label;
    juce::TextButton button ("x");

    // Everything that draws with the default sans-serif font: plain fonts, labels, combo
    // boxes and the items of their popup menus, buttons.
    const std::pair<const char*, juce::Font> fonts[] = {
        { "plain font", juce::Font (12.0f) },
        { "label", lf.getLabelFont (label) },
        { "combo box", lf.getComboBoxFont (box) },
        { "popup menu", lf.getPopupMenuFont() },
        { "text button", lf.getTextButtonFont (button, 20) },
    };

    for (const auto& [what, font] : fonts)
        EXPECT_EQ (font.getTypefacePtr()->getName(), "OSP-DIN") << what;

    // A second instance reuses the one typeface.
    BC_LookAndFeel second;
    // Compares the typeface objects themselves; equal names would not show that the instance is
    // shared.
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr().get(), BC_LookAndFeel::getDefaultTypeface().get());
}

TEST (LookAndFeelFont, TextRendersInTheEmbeddedFont)
{
    BC_LookAndFeel lf;

    // The same text drawn with the default font and with the embedded typeface explicitly
    // gives the same pixels; the framework's fallback font would not.
    auto draw = [] (const juce::Font& font) {
        // Starts out cleared, so any alpha found later comes from the text.
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawText ("Rotation 45 dB", 0, 0, 200, 30, juce::Justification::centredLeft, false);
        return image;
    };

    const auto viaDefault = draw (juce::Font (18.0f));
    // A font made from a typeface has a default height, so it is set to the same 18 as the other
    // two; otherwise the pixels could not match.
    const auto explicitFont = draw (juce::Font (BC_LookAndFeel::getDefaultTypeface()).withHeight (18.0f));
    const auto fallback = draw (juce::Font (juce::Font::getFallbackFontName(), 18.0f, juce::Font::plain));

    // Three counts that only mean something together: equality alone would also hold for two blank
    // images, which the ink count rules out, or if both had fallen back to the same other font,
    // which the comparison with the fallback rules out.
    int same = 0, differentFromFallback = 0, inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
        {
            same += viaDefault.getPixelAt (x, y) == explicitFont.getPixelAt (x, y) ? 1 : 0;
            differentFromFallback += viaDefault.getPixelAt (x, y) != fallback.getPixelAt (x, y) ? 1 : 0;
            inked += viaDefault.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        }

    EXPECT_EQ (same, 200 * 30);
    EXPECT_GT (inked, 100);
    EXPECT_GT (differentFromFallback, 50);
}

TEST (LookAndFeelFont, EveryCharacterTheInterfacesShowHasInk)
{
    // The embedded face lacks a few signs; the ones the interfaces draw (among them the degree
    // sign of the angle read-outs) must not come out blank.
    BC_LookAndFeel lf;
    // The literal with the minus sign is split before "20" because a hex escape takes in all hex
    // digits that follow, and the digits would become part of the last byte.
    const juce::String texts[] = {
        juce::String::fromUTF8 ("-180.0\xc2\xb0 +45\xc2\xb0 90.5\xc2\xb0 \xe2\x88\x92"
                                "20"),
        "-20.0 dB",
        "v1.2.0",
        "ambiX 2nd Order",
        "ambiX 1st Order",
        "FuMa 2nd Order",
        "FuMa 1st Order",
        "Virtual Mic",
        "Mid-Side",
        "Type 1",
        "Type 2",
        "Type 1 LN",
        "Type 2 LN",
        "none",
        "Custom",
        "Basic",
        "Max rE",
        "In-Phase",
        "Figure 8",
        "L-R",
        "M-S",
        "W Y Z X V T R S U",
        "0123456789",
        "Tessaphone Control: (100%)",
    };

    const juce::Font font (20.0f);
    for (const auto& text : texts)
        for (auto c : text)
        {
            // A space has no ink by nature and would fail the check.
            if (c == ' ')
                continue;
            // A new image for each character, so the ink of one can't hide that the next is blank.
            juce::Image image (juce::Image::ARGB, 40, 40, true);
            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::black);
                g.setFont (font);
                // 28 is the baseline, not the top: a 20-pixel font then has room above and below
                // it in the 40 rows.
                g.drawSingleLineText (juce::String::charToString (c), 5, 28);
            }
            EXPECT_FALSE (test::isFullyTransparent (image)) << "character " << (int) c << " of \"" << text << "\"";
            // The advance width is checked as well, because a character with ink but no width
            // would be overprinted by the next one.
            EXPECT_GT (font.getStringWidthFloat (juce::String::charToString (c)), 1.0f) << (int) c;
        }
}
