// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadView.h"

#include "Palette.h"

#include <cmath>

using namespace juce;
namespace artwork = tessaphone::palette::editorArtwork;
namespace palette = tessaphone::palette;

namespace
{
// Draws a round degree dial with a head in the middle, turned by the yaw, and one line of text for
// pitch and roll. setOrientation stores the angles and asks for a repaint; paint then works out
// centre and radius from the current bounds and passes them to paintDial and paintHead, so no
// geometry is kept between calls. The dial is drawn unrotated and first, the head over it under a
// rotation that is undone before the text.
constexpr float pi = MathConstants<float>::pi;

// A point at an angle clockwise from 12 o'clock.
Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Zero gets no sign and a negative number brings its own minus: 12.34 gives "+12.3°", 0 gives
// "0.0°".
String signedDegrees (float value)
{
    return (value > 0.0f ? "+" : "") + String (value, 1) + String::charToString (0x00B0);
}
} // namespace

// The view is display only, so clicks pass through to whatever lies behind it.
HeadView::HeadView() { setInterceptsMouseClicks (false, false); }

// Cheap to call at timer rate: an unchanged orientation returns before any repaint is asked for.
void HeadView::setOrientation (const tessaphone::monitor::HeadOrientation& orientation)
{
    if (orientation == shown)
        return;
    shown = orientation;
    repaint();
}

void HeadView::paint (Graphics& g)
{
    const auto dial = getLocalBounds().toFloat().withTrimmedBottom ((float) textHeight);
    const auto side = jmin (dial.getWidth(), dial.getHeight());
    const auto centre = dial.getCentre();
    // In a 240 by 262 view the text line leaves a square of 240, so ring is 120 - 26 = 94. The
    // ticks end at ring + 12 and the numbers are centred at ring + 21.
    const auto ring = side * 0.5f - 26.0f; // room for the scale's numbers outside

    paintDial (g, centre, ring);

    // The head turns clockwise on screen (y runs down) for a positive yaw.
    g.saveState();
    g.addTransform (AffineTransform::rotation (shown.yaw * pi / 180.0f, centre.x, centre.y));
    // The head is designed for a ring of 95 units, so this scale keeps its proportion to the dial
    // at any size.
    paintHead (g, centre, ring / 95.0f);
    g.restoreState();

    g.setColour (artwork::upperCaption);
    g.setFont (Font (13.0f));
    const auto line = getLocalBounds().removeFromBottom (textHeight).toFloat();
    g.drawText ("pitch " + signedDegrees (shown.pitch) + "     roll " + signedDegrees (shown.roll), line, Justification::centred,
                false);
}

void HeadView::paintDial (Graphics& g, Point<float> centre, float ring) const
{
    // A soft face with a groove, ticks every 15 degrees and numbers every 45, as on the
    // converter's rotation dial; the yaw runs from -180 to 180, so the bottom reads 180.
    g.setColour (Colours::black.withAlpha (0.06f));
    g.fillEllipse (Rectangle<float> (2.0f * (ring + 5.0f), 2.0f * (ring + 5.0f)).withCentre (centre.translated (0.0f, 1.5f)));
    g.setGradientFill (ColourGradient (artwork::knobFaceLight, centre.x, centre.y - ring, artwork::knobFaceDark, centre.x,
                                       centre.y + ring, false));
    g.fillEllipse (Rectangle<float> (2.0f * (ring + 4.0f), 2.0f * (ring + 4.0f)).withCentre (centre));
    g.setColour (artwork::upperFieldEdge);
    g.drawEllipse (Rectangle<float> (2.0f * (ring + 4.0f), 2.0f * (ring + 4.0f)).withCentre (centre), 1.0f);
    g.setColour (artwork::knobGroove);
    g.drawEllipse (Rectangle<float> (2.0f * (ring - 4.0f), 2.0f * (ring - 4.0f)).withCentre (centre), 1.0f);

    g.setFont (Font (12.0f));
    // Starts at -165 because -180 is the same point as 180 and would be drawn twice. The remainder
    // test also holds for negative angles: -135 % 45 is 0.
    for (int a = -165; a <= 180; a += 15)
    {
        const bool major = a % 45 == 0;
        const auto angle = (float) a * pi / 180.0f;
        g.setColour (major ? artwork::upperCaption : artwork::upperScale.withAlpha (0.7f));
        g.drawLine ({ onCircle (centre, ring + 6.0f, angle), onCircle (centre, ring + (major ? 12.0f : 9.0f), angle) },
                    major ? 1.5f : 1.0f);
        if (major)
        {
            g.setColour (artwork::upperCaption);
            g.drawText (String (a), Rectangle<float> (40.0f, 16.0f).withCentre (onCircle (centre, ring + 21.0f, angle)),
                        Justification::centred, false);
        }
    }
}

void HeadView::paintHead (Graphics& g, Point<float> c, float s) const
{
    // Drawn facing up at scale s: ears, head, hair over the crown and back, the nose in front.
    auto box = [c, s] (float w, float h, float dx, float dy) { return Rectangle<float> (w * s, h * s).withCentre (c.translated (dx * s, dy * s)); };

    for (auto side : { -1.0f, 1.0f })
    {
        // Ears go first because the head covers their inner edge: each spans 37 to 49 units from
        // the centre, and the head reaches 42.
        const auto ear = box (12.0f, 26.0f, side * 43.0f, 2.0f);
        g.setColour (artwork::skin.darker (0.08f));
        g.fillEllipse (ear);
        g.setColour (artwork::outline);
        g.drawEllipse (ear, 1.5f);
    }

    const auto head = box (84.0f, 100.0f, 0.0f, 0.0f);
    g.setColour (artwork::skin);
    g.fillEllipse (head);

    Path headPath, hairPath;
    headPath.addEllipse (head);
    // The hair reaches 52 units down while the head ends at 50, so it is clipped to the head's
    // outline; the outer strands are trimmed the same way.
    hairPath.addEllipse (box (80.0f, 90.0f, 0.0f, 7.0f));
    g.saveState();
    g.reduceClipRegion (headPath);
    g.setColour (artwork::hair);
    g.fillPath (hairPath);
    g.setColour (artwork::hair.brighter (0.25f));
    for (int i = -2; i <= 2; ++i) // a parting and a few strands running back from it
    {
        const auto k = (float) i;
        Path strand;
        strand.startNewSubPath (c.x + k * 9.0f * s, c.y + (-30.0f + std::abs (k) * 3.0f) * s);
        strand.quadraticTo (c.x + k * 14.0f * s, c.y + 10.0f * s, c.x + k * 10.0f * s, c.y + 46.0f * s);
        g.strokePath (strand, PathStrokeType (1.2f));
    }
    g.restoreState();

    g.setColour (artwork::outline);
    g.drawEllipse (head, 2.0f);

    Path nose;
    // The base at 47 units lies just inside the head's edge, so no gap shows between nose and
    // head; the tip is at 62.
    nose.addTriangle (c.x - 8.0f * s, c.y - 47.0f * s, c.x + 8.0f * s, c.y - 47.0f * s, c.x, c.y - 62.0f * s);
    g.setColour (palette::teal);
    g.fillPath (nose);
}
