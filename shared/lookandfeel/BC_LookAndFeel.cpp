// SPDX-License-Identifier: GPL-3.0-or-later
#include "BC_LookAndFeel.h"
#include "Palette.h"

#include <TessaphoneFonts.h>

using namespace juce;
namespace palette = tessaphone::palette;

const Identifier BC_LookAndFeel::fromCentreProperty { "fromCentre" };
#if ! TESSAPHONE_CONTROL_VARIANT
const Identifier BC_LookAndFeel::halfCircleLeftProperty { "halfCircleLeft" };
const Identifier BC_LookAndFeel::halfCircleRightProperty { "halfCircleRight" };
#endif

namespace
{
// Both cap styles reach half a stroke, 2.5 pixels, past the ends of the path.
PathStrokeType arcStroke (PathStrokeType::EndCapStyle ends = PathStrokeType::rounded)
{
    return { BC_LookAndFeel::knobStrokeWidth, PathStrokeType::curved, ends };
}

// A point on a circle at an angle measured clockwise from 12 o'clock.
Point<float> pointOnCircle (Point<float> centre, float radius, float angle)
{
    // cos and sin count from 3 o'clock, hence the quarter turn; with y growing downwards, angle 0
    // gives (x, y - radius) and pi/2 gives (x + radius, y).
    return { centre.x + radius * std::cos (angle - MathConstants<float>::halfPi),
             centre.y + radius * std::sin (angle - MathConstants<float>::halfPi) };
}

bool hasProperty (const Component& c, const Identifier& name) { return c.getProperties().contains (name); }
} // namespace

//==============================================================================
namespace
{
// The embedded OSP-DIN face, glyph by glyph as the text asks for them, completed by the two
// signs that it lacks and the user interfaces draw: the degree sign of the angle read-outs
// and the minus sign. (The framework draws nothing for a character that its typeface lacks:
// on Linux it finds no fallback font.)
class EmbeddedDinTypeface : public CustomTypeface
{
public:
    EmbeddedDinTypeface()
        : face (Typeface::createSystemTypefaceFor (TessaphoneFonts::OSPDIN_ttf, (size_t) TessaphoneFonts::OSPDIN_ttfSize))
    {
        setCharacteristics (face->getName(), face->getStyle(), face->getAscent(), L' ');
    }

    // The base class calls this for a character that it has not stored yet. Returning true means
    // that addGlyph() has stored it, so later look-ups find it without coming here again.
    bool loadGlyphIfPossible (juce_wchar c) override
    {
        if (c == degreeSign)
            return addDegreeSign();

        // The hyphen's outline and advance are stored under the minus sign's own code, so text
        // keeps the real character.
        if (c == minusSign)
            return copyGlyph (c, L'-');

        return copyGlyph (c, c);
    }

    bool isUsable() const noexcept { return face != nullptr; }

private:
    static constexpr juce_wchar degreeSign = 0x00B0, minusSign = 0x2212;

    bool copyGlyph (juce_wchar c, juce_wchar from)
    {
        Array<int> glyphs;
        Array<float> offsets;
        face->getGlyphPositions (String::charToString (from), glyphs, offsets);

        // Nothing is stored unless there is a usable glyph and a second offset. The first offset
        // is the start of the character and the second its end, which makes offsets[1] the advance
        // width.
        if (glyphs.isEmpty() || glyphs.getFirst() < 0 || offsets.size() < 2)
            return false;

        Path outline;
        face->getOutlineForGlyph (glyphs.getFirst(), outline);
        addGlyph (c, outline, offsets[1]);
        return true;
    }

    // A ring as high as the top third of the digits, with their stroke weight.
    bool addDegreeSign()
    {
        Array<int> glyphs;
        Array<float> offsets;
        face->getGlyphPositions ("0", glyphs, offsets);

        Path zero;
        if (! glyphs.isEmpty() && glyphs.getFirst() >= 0)
            face->getOutlineForGlyph (glyphs.getFirst(), zero);

        const auto digit = zero.getBounds();
        // Outlines are in units of the font height with the baseline at y = 0 and up negative, so
        // the top of the zero, negated, is its height. The 0.7 stands in when the face yields no
        // zero.
        const auto capHeight = digit.isEmpty() ? 0.7f : -digit.getY();
        const auto diameter = capHeight * 0.42f;
        const auto stroke = capHeight * 0.12f;
        const auto side = capHeight * 0.08f;

        Path circle, ring;
        // The circle is the centre line of the stroke, so it is inset by half a stroke. With a
        // capHeight of 0.7 the stroke is 0.084 and the side 0.056; the centre line runs from x =
        // 0.098 to 0.308 and the ring's outer edge from 0.056 to 0.35.
        circle.addEllipse (side + stroke * 0.5f, -capHeight + stroke * 0.5f, diameter - stroke, diameter - stroke);
        // Glyphs are filled, not stroked, so the ring has to be turned into an outline of its own.
        PathStrokeType (stroke).createStrokedPath (ring, circle);

        // The advance adds the same margin on both sides: 0.294 + 2 x 0.056 = 0.406 for a
        // capHeight of 0.7.
        addGlyph (degreeSign, ring, diameter + 2.0f * side);
        return true;
    }

    Typeface::Ptr face;
};
} // namespace

Typeface::Ptr BC_LookAndFeel::getDefaultTypeface()
{
    // Thread-safe initialisation of a function-local static; the typeface lives until exit.
    static const Typeface::Ptr typeface = [] {
        auto embedded = std::make_unique<EmbeddedDinTypeface>();
        return embedded->isUsable() ? Typeface::Ptr (embedded.release()) : Typeface::Ptr();
    }();
    return typeface;
}

BC_LookAndFeel::BC_LookAndFeel()
{
    // The colours set here are fallbacks: findColour() on a widget prefers a colour set on that
    // widget, so a single one can be recoloured without touching this class.
    setColour (ComboBox::backgroundColourId, palette::transparent);
    setColour (ComboBox::outlineColourId, palette::transparent);
#if TESSAPHONE_CONTROL_VARIANT
    setColour (PopupMenu::backgroundColourId, palette::controlPopupBackground);
#else
    setColour (PopupMenu::backgroundColourId, palette::popupBackground);
#endif
    setColour (PopupMenu::textColourId, palette::greyText);
    setColour (Slider::backgroundColourId, palette::darkGrey);
    setColour (Slider::textBoxOutlineColourId, palette::transparent);
    setColour (Slider::textBoxBackgroundColourId, palette::transparent);
    setColour (TextButton::buttonColourId, palette::transparent);
    setColour (TextButton::buttonOnColourId, palette::transparent);
#if ! TESSAPHONE_CONTROL_VARIANT
    setColour (Slider::trackColourId, palette::teal);
#endif
    setColour (Slider::rotarySliderFillColourId, palette::teal);
    setColour (Slider::rotarySliderOutlineColourId, palette::darkGrey);
    setColour (Label::backgroundWhenEditingColourId, palette::transparent);
    setColour (Label::outlineWhenEditingColourId, palette::transparent);

    // Every text drawn with the default sans-serif font, anywhere in the process, goes
    // through the default look-and-feel's typeface; setting it there clears the framework's
    // typeface cache when it changes.
    LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (getDefaultTypeface());
}

// Destroying an instance does not undo the process-wide default typeface; the static pointer in
// getDefaultTypeface() keeps that typeface alive independently of any look-and-feel.
BC_LookAndFeel::~BC_LookAndFeel() = default;

// The 2.5 is half the ring's stroke; with the further 4 it makes 6.5, half of thumbDiameter, so
// the thumb just touches the edge of the area. A 60 x 80 area gives 23.5, and 23.5 + 6.5 = 30 is
// half its smaller side.
float BC_LookAndFeel::knobRadius (float width, float height) noexcept
{
    return jmin (width, height) * 0.5f - 2.5f - 4.0f;
}

//==============================================================================
void BC_LookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour, bool, bool)
{
    // Highlighted and pressed states look like the normal state: the buttons are flat click areas.
    const Rectangle<float> area (0.5f, 0.5f, (float) jmax (button.getWidth() - 1, 0), (float) jmax (button.getHeight() - 1, 0));

    // Focus on the button or on a child raises the saturation, and a disabled button is drawn at
    // half opacity. A transparent background stays invisible in every state, since the alpha is
    // only multiplied.
    const auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    const auto outline = button.findColour (ComboBox::outlineColourId);

    // Both branches fill the same area; they differ in the outline. strokePath() centres its line
    // on the edge of the area, while drawRect() keeps the line inside it.
    if (button.isConnectedOnLeft() || button.isConnectedOnRight())
    {
        Path path;
        path.addRectangle (area);
        g.setColour (colour);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, PathStrokeType (1.0f));
    }
    else
    {
        g.setColour (colour);
        g.fillRect (area);
        g.setColour (outline);
        g.drawRect (area, 1.0f);
    }
}

void BC_LookAndFeel::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

void BC_LookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // No arrow: the background art draws the box's field.
    g.setColour (box.findColour (ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (box.findColour (ComboBox::outlineColourId));
    // The half-pixel inset matches the button's area, and jmax keeps the size from going negative
    // for an empty box.
    g.drawRect (Rectangle<float> (0.5f, 0.5f, (float) jmax (width - 1, 0), (float) jmax (height - 1, 0)), 1.0f);
}

//==============================================================================
void BC_LookAndFeel::drawThumb (Graphics& g, Point<float> centre, const Slider& slider)
{
    // The disc goes first and the dot on top in the background colour, which leaves a ring (13 -
    // 5) / 2 = 4 pixels wide. Callers draw the thumb last so that it covers the end of the value
    // arc.
    g.setColour (slider.findColour (Slider::thumbColourId));
    g.fillEllipse (Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (centre));
    g.setColour (slider.findColour (Slider::backgroundColourId));
    g.fillEllipse (Rectangle<float> (thumbDotDiameter, thumbDotDiameter).withCentre (centre));
}

void BC_LookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float proportion,
                                       float startAngle, float endAngle, Slider& slider)
{
    const auto outline = slider.findColour (Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (Slider::rotarySliderFillColourId);

    const auto radius = knobRadius ((float) width, (float) height);
    const Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    // With angles from 2 to 6, a proportion of 0.25 gives 3.
    const auto valueAngle = startAngle + proportion * (endAngle - startAngle);

    Path ring;
    ring.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (outline);
    g.strokePath (ring, arcStroke());

    // A disabled knob shows only the empty ring, without value arc or thumb.
    if (! slider.isEnabled())
        return;

    // "fromCentre": the arc shows the distance from the middle of the travel.
    const auto arcStart = hasProperty (slider, fromCentreProperty) ? (startAngle + endAngle) * 0.5f : startAngle;

    // The arc may run backwards: with "fromCentre", angles from 2 to 6 and a value angle of 3, it
    // goes from 4 back to 3. At the middle of the travel it has no length and the thumb marks the
    // value.
    Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, arcStart, valueAngle, true);
    g.setColour (fill);
    g.strokePath (valueArc, arcStroke());

    drawThumb (g, pointOnCircle (centre, radius, valueAngle), slider);
}

#if ! TESSAPHONE_CONTROL_VARIANT
bool BC_LookAndFeel::getHalfCircleArc (const Slider& slider, HalfCircleArc& arc)
{
    const auto left = hasProperty (slider, halfCircleLeftProperty);
    const auto right = hasProperty (slider, halfCircleRightProperty);

    // arc is left untouched in this case, so callers must check the result before using it.
    if (! left && ! right)
        return false;

    const auto w = (float) slider.getWidth();
    const auto h = (float) slider.getHeight();
    constexpr auto pi = MathConstants<float>::pi;

    // The left half sits on the right edge of its slider, the right half on the left edge,
    // so that two sliders side by side form one ring around the shared edge.
    arc.centre = left ? Point<float> (w, h * 0.5f) : Point<float> (0.0f, h * 0.5f);
    // The 6.5 is half of thumbDiameter, as in knobRadius(): a slider 100 pixels high gets a radius
    // of 43.5.
    arc.radius = h * 0.5f - 6.5f;
    // The left arc runs clockwise from 225 to 315 degrees, the right one anticlockwise from 495
    // (the same point as 135) down to 405 (45). Both therefore have their minimum at the bottom
    // and their maximum at the top. The extra full turn changes no point on the circle.
    arc.startAngle = left ? 5.0f * pi / 4.0f : 11.0f * pi / 4.0f;
    arc.endAngle = left ? 7.0f * pi / 4.0f : 9.0f * pi / 4.0f;
    return true;
}
#endif

void BC_LookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                       Slider::SliderStyle style, Slider& slider)
{
    // Bars are a plain fill without track or thumb: from the left edge to the value, or from the
    // value down to the bottom. They return before the half-circle test, so those properties have
    // no effect on them.
    if (style == Slider::LinearBar || style == Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (Slider::trackColourId));
        g.fillRect (style == Slider::LinearBar
                        ? Rectangle<float> ((float) x, (float) y + 0.5f, sliderPos - (float) x, (float) height - 1.0f)
                        : Rectangle<float> ((float) x + 0.5f, sliderPos, (float) width - 1.0f, (float) y + (float) height - sliderPos));
        return;
    }

#if ! TESSAPHONE_CONTROL_VARIANT
    HalfCircleArc arc;

    if (getHalfCircleArc (slider, arc))
    {
        // The angle comes from the value and not from sliderPos, which is a pixel position along a
        // straight line. Halfway, the left arc gives 3 pi / 2 (9 o'clock) and the right one 5 pi /
        // 2 (3 o'clock).
        const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
        const auto valueAngle = arc.startAngle + proportion * (arc.endAngle - arc.startAngle);

        Path ring;
        ring.addCentredArc (arc.centre.x, arc.centre.y, arc.radius, arc.radius, 0.0f, arc.startAngle, arc.endAngle, true);
        g.setColour (slider.findColour (Slider::rotarySliderOutlineColourId));
        g.strokePath (ring, arcStroke());

        // As with the knobs, a disabled slider keeps only its ring.
        if (slider.isEnabled())
        {
            Path valueArc;
            valueArc.addCentredArc (arc.centre.x, arc.centre.y, arc.radius, arc.radius, 0.0f, arc.startAngle, valueAngle, true);
            g.setColour (slider.findColour (Slider::rotarySliderFillColourId));
            g.strokePath (valueArc, arcStroke());

            drawThumb (g, pointOnCircle (arc.centre, arc.radius, valueAngle), slider);
        }
        // Without this return the straight track would be drawn over the arc.
        return;
    }
#endif

    const bool horizontal = style == Slider::LinearHorizontal || style == Slider::LinearBar
        || style == Slider::TwoValueHorizontal || style == Slider::ThreeValueHorizontal;
    const bool twoValue = style == Slider::TwoValueHorizontal || style == Slider::TwoValueVertical;
    const bool threeValue = style == Slider::ThreeValueHorizontal || style == Slider::ThreeValueVertical;

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    Path backgroundTrack;
    if (horizontal)
    {
        backgroundTrack.startNewSubPath (fx, fy + fh * 0.5f);
        backgroundTrack.lineTo (fx + fw, fy + fh * 0.5f);
    }
    else
    {
        backgroundTrack.startNewSubPath (fx + fw * 0.5f, fy + fh);
        backgroundTrack.lineTo (fx + fw * 0.5f, fy);
    }
    g.setColour (slider.findColour (Slider::backgroundColourId));
    g.strokePath (backgroundTrack, arcStroke());

    Point<float> trackStart, trackEnd, thumb;

    if (twoValue || threeValue)
    {
        trackStart = horizontal ? Point<float> (minSliderPos, fh * 0.5f) : Point<float> (fw * 0.5f, minSliderPos);
        // With three values the filled track ends at the current value and the pointers mark the
        // limits; with two values it spans from minimum to maximum.
        trackEnd = threeValue ? (horizontal ? Point<float> (sliderPos, fh * 0.5f) : Point<float> (fw * 0.5f, sliderPos))
                              : (horizontal ? Point<float> (maxSliderPos, fh * 0.5f) : Point<float> (fw * 0.5f, maxSliderPos));
        thumb = trackEnd;
    }
    else if (horizontal)
    {
        // The value track grows from the centre of the track towards the thumb, starting
        // half a stroke beyond the centre on the thumb's side.
        const auto centreX = fx + fw * 0.5f;
        // The square cap reaches back over that half stroke, so the fill begins exactly at the
        // centre. On a track from 0 to 200, a thumb at 150 gives a start of 102.5 and a thumb at
        // 50 a start of 97.5; both caps end at 100.
        trackStart = { sliderPos >= centreX ? centreX + 2.5f : centreX - 2.5f, fy + fh * 0.5f };
        trackEnd = thumb = { sliderPos, fy + fh * 0.5f };
    }
    else
    {
        // A vertical slider fills from the bottom up, not from the centre.
        trackStart = { fx + fw * 0.5f, fy + fh };
        trackEnd = thumb = { fx + fw * 0.5f, sliderPos };
    }

    Path valueTrack;
    valueTrack.startNewSubPath (trackStart);
    valueTrack.lineTo (trackEnd);
    g.setColour (slider.findColour (Slider::trackColourId));
    g.strokePath (valueTrack, arcStroke (PathStrokeType::square));

    // A two-value slider has no current value to mark, so it gets only the pointers below.
    if (! twoValue)
    {
        g.setColour (slider.findColour (Slider::thumbColourId));
        // A 5-pixel line centred on a 6.5-pixel circle covers diameters from 1.5 to 11.5. The
        // 5-pixel dot drawn next hides the small hole left in the middle.
        g.drawEllipse (Rectangle<float> (6.5f, 6.5f).withCentre (thumb), 5.0f);
        g.setColour (slider.findColour (Slider::backgroundColourId));
        g.fillEllipse (Rectangle<float> (thumbDotDiameter, thumbDotDiameter).withCentre (thumb));
    }

    if (twoValue || threeValue)
    {
        // The minimum and maximum pointers as the framework draws them, for a 5-pixel track.
        constexpr auto trackWidth = 5.0f;
        // Capped at 5 pixels: a horizontal slider 10 pixels high gives 4, and from 12.5 pixels
        // upwards the cap applies. The pointers are 10 pixels wide, so a shift of 5 centres them
        // on their value.
        const auto sr = jmin (trackWidth, (horizontal ? fh : fw) * 0.4f);
        const auto pointerColour = slider.findColour (Slider::thumbColourId);

        if (horizontal)
        {
            // The minimum pointer sits above the track and the maximum below it, so they stay
            // apart when the two values meet. In a slider 30 pixels high at y = 0 they cover 5 to
            // 15 and 15 to 25; the limits hold them at the edges of a lower one.
            drawPointer (g, minSliderPos - sr, jmax (0.0f, fy + fh * 0.5f - trackWidth * 2.0f), trackWidth * 2.0f, pointerColour, 2);
            drawPointer (g, maxSliderPos - trackWidth, jmin (fy + fh - trackWidth * 2.0f, fy + fh * 0.5f), trackWidth * 2.0f, pointerColour, 4);
        }
        else
        {
            // The same arrangement turned upright: minimum to the left of the track, maximum to
            // the right.
            drawPointer (g, jmax (0.0f, fx + fw * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth, trackWidth * 2.0f, pointerColour, 1);
            drawPointer (g, jmin (fx + fw - trackWidth * 2.0f, fx + fw * 0.5f), maxSliderPos - sr, trackWidth * 2.0f, pointerColour, 3);
        }
    }
}

Slider::SliderLayout BC_LookAndFeel::getSliderLayout (Slider& slider)
{
    // The framework's layout is kept, including the text box; only the slider area of a
    // half-circle slider is replaced.
    auto layout = LookAndFeel_V4::getSliderLayout (slider);

#if ! TESSAPHONE_CONTROL_VARIANT
    if (hasProperty (slider, halfCircleLeftProperty) || hasProperty (slider, halfCircleRightProperty))
    {
        // The band between the upper and lower ends of the 90-degree arc (centre line
        // +/- H/2 sin 45): the framework maps the vertical mouse position over it to the value.
        const auto w = slider.getWidth();
        const auto h = (double) slider.getHeight();
        // For a height of 200 the band starts at 29 and is 141 high, so it ends at 170, nearly
        // symmetrical about the centre line at 100. It takes the full width because only the
        // vertical position counts.
        layout.sliderBounds = { 0, roundToInt (0.29289323 * h * 0.5), w, roundToInt (h / 1.4142135) };
    }
#endif

    return layout;
}
