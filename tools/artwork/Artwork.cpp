// SPDX-License-Identifier: GPL-3.0-or-later
#include "Artwork.h"

#include "AmbisonicLayout.h"
#include "EditorLayout.h"
#include "Palette.h"

#include <TessaphoneFonts.h>

using namespace juce;
namespace L = tessaphone::layout;

namespace tessaphone::artwork
{
namespace
{
constexpr float pi = MathConstants<float>::pi;

using namespace tessaphone::palette::editorArtwork;
using tessaphone::palette::blue;
using tessaphone::palette::green;
using tessaphone::palette::teal;
const Colour ringGrey = tessaphone::palette::darkGrey;

// The function-local static builds the typeface from the embedded font data on the first call and
// keeps it, so later calls return the same pointer without parsing the font again.
Typeface::Ptr din()
{
    static const Typeface::Ptr face = Typeface::createSystemTypefaceFor (TessaphoneFonts::OSPDIN_ttf, (size_t) TessaphoneFonts::OSPDIN_ttfSize);
    return face;
}

Font dinFont (float height) { return Font (din()).withHeight (height); }

// Layout boxes are converted here so that the half-pixel insets and centring below work in
// floating point.
Rectangle<float> rect (const L::Box& b) { return { (float) b.x, (float) b.y, (float) b.w, (float) b.h }; }

// Angles are in radians, clockwise from 12 o'clock, and y grows downwards, which is why the cosine
// is subtracted. Angle 0 gives the point straight above the centre and pi / 2 gives the point to
// its right. The dial scales, the balance arc and the logo depend on this convention.
Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Sets the colour and font of g and leaves them set, so a caller must choose its own colour again
// before drawing further shapes. The tracking is a fraction of the font height: 14 pixels with
// 0.18 adds about 2.5 pixels between letters.
void text (Graphics& g, const String& s, Rectangle<float> area, float height, Colour colour,
           Justification j = Justification::centred, float tracking = 0.0f)
{
    g.setColour (colour);
    g.setFont (dinFont (height).withExtraKerningFactor (tracking));
    // The final false means that text too wide for the area gets no ellipsis, so the area has to
    // be wide enough for the string.
    g.drawText (s, area, j, false);
}

// A text centred on a point.
void label (Graphics& g, const String& s, Point<float> centre, float height, Colour colour)
{
    // The box is fixed at 80 pixels wide, which limits how long a label can be. Its height follows
    // the font with 4 pixels to spare, so a 12 pixel label gets an 80 x 16 box.
    text (g, s, Rectangle<float> (80.0f, height + 4.0f).withCentre (centre), height, colour);
}

// The rounded field that a read-out or a combo box shows its value in.
void field (Graphics& g, Rectangle<float> area, Colour fill, Colour edge, bool withChevron, Colour chevronColour)
{
    // Pulling the area in by half a pixel puts the one-pixel outline on whole pixels: an edge at x
    // = 10 moves to 10.5 and its stroke covers 10 to 11. Without it the stroke would straddle two
    // pixel columns, blur, and reach outside the box.
    area = area.reduced (0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    if (withChevron)
    {
        // The combo box leaves its right 30 pixels to the art: a small downward chevron.
        const auto c = Point<float> (area.getRight() - 12.0f, area.getCentreY() + 0.5f);
        // An open path of two strokes, 8 pixels wide and 4 high. It is stroked and not filled, so
        // it must not be closed.
        Path p;
        p.startNewSubPath (c.x - 4.0f, c.y - 2.0f);
        p.lineTo (c.x, c.y + 2.0f);
        p.lineTo (c.x + 4.0f, c.y - 2.0f);
        g.setColour (chevronColour);
        g.strokePath (p, PathStrokeType (1.5f, PathStrokeType::mitered, PathStrokeType::rounded));
    }
}

// A soft dial face behind a knob's ring, with the ring's groove.
void dialFace (Graphics& g, const L::Box& knob)
{
    // The radii below are offsets from the ring radius, which is half the knob's width less 6.5
    // pixels; a 100 pixel knob gives 43.5. dialScale repeats the formula, so a change here must be
    // made there too or the ticks will leave the dial.
    const auto b = rect (knob);
    const auto centre = b.getCentre();
    const auto ring = b.getWidth() * 0.5f - 6.5f;

    g.setColour (Colours::black.withAlpha (0.06f));
    // The shadow goes first because the face covers most of it. It is one pixel larger in radius
    // and sits 1.5 lower, so at the bottom it shows for 2.5 pixels (6.5 against 4), while at the
    // top it reaches just 3.5 and stays hidden.
    g.fillEllipse (Rectangle<float> (2.0f * (ring + 5.0f), 2.0f * (ring + 5.0f)).withCentre (centre.translated (0.0f, 1.5f)));

    // The gradient runs vertically from the top of the ring to its bottom, light to dark. The face
    // extends 4 pixels past both ends, where the end colours simply continue.
    ColourGradient face (knobFaceLight, centre.x, centre.y - ring, knobFaceDark, centre.x, centre.y + ring, false);
    g.setGradientFill (face);
    g.fillEllipse (Rectangle<float> (2.0f * (ring + 4.0f), 2.0f * (ring + 4.0f)).withCentre (centre));
    g.setColour (upperFieldEdge);
    g.drawEllipse (Rectangle<float> (2.0f * (ring + 4.0f), 2.0f * (ring + 4.0f)).withCentre (centre), 1.0f);
    g.setColour (knobGroove);
    g.drawEllipse (Rectangle<float> (2.0f * (ring - 4.0f), 2.0f * (ring - 4.0f)).withCentre (centre), 1.0f);
}

// Tick marks and numbers along part of a knob's arc. Angles clockwise from 12 o'clock.
struct ScaleMark
{
    // In radians, as onCircle expects.
    float angle;
    String text; // empty: a minor tick
};

// Ticks start 2 pixels outside the face, whose edge is at ring + 4, so they never touch it. The
// label distance is counted from the ring: with 22, the numbers are centred 10 pixels beyond the
// end of a major tick.
void dialScale (Graphics& g, const L::Box& knob, const std::vector<ScaleMark>& marks, float labelDistance)
{
    const auto b = rect (knob);
    const auto centre = b.getCentre();
    const auto ring = b.getWidth() * 0.5f - 6.5f;

    for (const auto& m : marks)
    {
        // The text alone decides the kind of mark: a mark with text gets a longer, thicker, fully
        // opaque tick and its number, and one without gets a short faint tick.
        const bool major = m.text.isNotEmpty();
        const auto inner = onCircle (centre, ring + 6.0f, m.angle);
        const auto outer = onCircle (centre, ring + (major ? 12.0f : 9.0f), m.angle);
        g.setColour (major ? upperCaption : upperScale.withAlpha (0.7f));
        g.drawLine ({ inner, outer }, major ? 1.5f : 1.0f);

        if (major)
            label (g, m.text, onCircle (centre, ring + labelDistance, m.angle), 12.0f, upperCaption);
    }
}

void meterWell (Graphics& g, Rectangle<float> bar)
{
    g.setColour (lowerWell);
    g.fillRect (bar);
    g.setColour (lowerEdge);
    // The frame is drawn around the bar enlarged by one pixel, so it lies just outside and leaves
    // the bar's full length to the level display.
    g.drawRect (bar.expanded (1.0f), 1.0f);
}

// dB marks under a group of meters: 5.2 pixels per dB from the 0 dB end.
void dbScale (Graphics& g, float zeroX, float direction, float top)
{
    // The 312 pixels stand for a 60 dB range. Meters of another length or range need this changed,
    // or the marks no longer match the levels.
    const auto pixelsPerDb = 312.0f / 60.0f;
    for (int db = -10; db >= -50; db -= 10)
    {
        // The direction is 1 when levels fall to the right of zeroX and -1 when they fall to the
        // left. With zeroX = 340 and direction -1, the -20 dB mark lands at 340 - 20 * 5.2 = 236.
        const auto x = zeroX + direction * (float) -db * pixelsPerDb;
        g.setColour (lowerEdge.brighter (0.3f));
        g.drawLine (x, top, x, top + 3.0f, 1.0f);
        label (g, String (db), { x, top + 10.0f }, 11.0f, lowerScale);
    }
    // Minor marks every 5 dB.
    for (int db = -5; db >= -55; db -= 10)
    {
        // Starting at -5 and stepping by 10 gives -5, -15 and so on to -55, so these shorter marks
        // fall midway between the numbered ones and never on top of them.
        const auto x = zeroX + direction * (float) -db * pixelsPerDb;
        g.setColour (lowerEdge);
        g.drawLine (x, top, x, top + 2.0f, 1.0f);
    }
}

// Paints just the background of a channel name. The 2 pixel inset at the left and right keeps the
// chip narrower than the label area, while its height stays the full height.
void channelChip (Graphics& g, Rectangle<float> labelArea)
{
    g.setColour (chip);
    g.fillRoundedRectangle (labelArea.reduced (2.0f, 0.0f), 2.0f);
}

// The maker's wordmark with its four-capsule mark.
void logo (Graphics& g, Point<float> origin, Colour colour)
{
    // The origin is the left end of the logo at mid-height. The ring has radius 8.5 around a point
    // 8 pixels in, so it ends at 16.5 and the name, starting at 21, keeps a 4.5 pixel gap.
    const auto c = origin.translated (8.0f, 0.0f);
    g.setColour (colour);
    for (int i = 0; i < 4; ++i)
    {
        // Steps of 90 degrees with a 45 degree offset place the four dots on the diagonals.
        const auto p = onCircle (c, 5.0f, (float) i * pi * 0.5f + pi * 0.25f);
        g.fillEllipse (Rectangle<float> (4.0f, 4.0f).withCentre (p));
    }
    g.drawEllipse (Rectangle<float> (17.0f, 17.0f).withCentre (c), 1.2f);
    text (g, "BRINDLECOT", { origin.x + 21.0f, origin.y - 8.0f, 120.0f, 16.0f }, 14.0f, colour, Justification::centredLeft, 0.18f);
}

//==============================================================================
Image paintBackground()
{
    // The last argument clears the image to transparent before painting. The two panels below then
    // cover its whole area, the upper down to the split and the lower from there to the bottom.
    Image image (Image::ARGB, L::windowWidth, L::windowHeight, true);
    Graphics g (image);

    const auto w = (float) L::windowWidth, split = (float) L::lowerPanelTop;

    // Upper panel.
    g.setGradientFill (ColourGradient (upperTop, 0.0f, 0.0f, upperBottom, 0.0f, split, false));
    g.fillRect (0.0f, 0.0f, w, split);

    // Title (the window writes its version under it).
    text (g, "Tessaphone", { 25.0f, 12.0f, 140.0f, 28.0f }, 26.0f, upperText, Justification::centredLeft);
    text (g, "CONVERTER", { 150.0f, 17.0f, 140.0f, 22.0f }, 15.0f, teal, Justification::centredLeft, 0.15f);

    // Filter choice.
    field (g, rect (L::filterBox), upperField, upperFieldEdge, true, upperCaption);
    text (g, "filter", { (float) L::filterBox.right() + 8.0f, (float) L::filterBox.y, 60.0f, (float) L::filterBox.h },
          13.0f, upperCaption, Justification::centredLeft);

    // Tilt: +45 at the top right, -45 at the bottom right (the knob runs reversed).
    dialFace (g, L::pitchKnob);
    {
        // Marks every 15 degrees from +45 down to -45 give seven ticks, three of them numbered.
        std::vector<ScaleMark> marks;
        for (int v = 45; v >= -45; v -= 15)
        {
            // Maps the 90 degrees of tilt onto the right-hand quarter of the dial: +45 gives pi /
            // 4 (upper right), 0 gives pi / 2 (due right) and -45 gives 3 pi / 4 (lower right).
            const auto angle = pi / 4.0f + (45.0f - (float) v) / 90.0f * (pi / 2.0f);
            // Multiples of 45 get a number. The plus sign is added by hand for positive values,
            // since String (v) writes a sign for negative ones alone.
            marks.push_back ({ angle, v % 45 == 0 ? (v > 0 ? "+" + String (v) : String (v)) : String() });
        }
        dialScale (g, L::pitchKnob, marks, 22.0f);
    }

    // Rotation: 0 at the top, then 45 ... 315 clockwise, minor marks every 15 degrees.
    dialFace (g, L::yawKnob);
    {
        // The loop stops before 360, because that mark would fall on 0 and print a second number
        // over it. This leaves 24 ticks, eight of them numbered.
        std::vector<ScaleMark> marks;
        for (int a = 0; a < 360; a += 15)
            marks.push_back ({ (float) a * pi / 180.0f, a % 45 == 0 ? String (a) : String() });
        dialScale (g, L::yawKnob, marks, 22.0f);
    }

    // Roll: -45 upper left, 0 at the top, 45 upper right.
    dialFace (g, L::rollKnob);
    {
        // The added full turn does not move the marks, as sine and cosine repeat: -45 comes out at
        // 315 degrees and +45 at 405, the same place as 45.
        std::vector<ScaleMark> marks;
        for (int v = -45; v <= 45; v += 15)
            marks.push_back ({ 2.0f * pi + (float) v / 45.0f * (pi / 4.0f), v % 45 == 0 ? String (v) : String() });
        dialScale (g, L::rollKnob, marks, 22.0f);
    }

    // Read-outs with their captions above.
    const std::pair<L::Box, const char*> readouts[] = { { L::pitchReadout, "tilt" }, { L::yawReadout, "rotation" }, { L::rollReadout, "roll" } };
    for (const auto& [box, caption] : readouts)
    {
        // The chevron is switched off, so its colour is never read and an empty one will do.
        field (g, rect (box), upperField, upperFieldEdge, false, {});
        // The caption area is 20 pixels wider than the read-out on both sides, so a word longer
        // than the box still fits and stays centred over it.
        text (g, caption, { (float) box.x - 20.0f, (float) box.y - 20.0f, (float) box.w + 40.0f, 16.0f }, 13.0f, upperCaption);
    }

    // High-pass and orientation pictures: caption above, choices beside the dots.
    text (g, "highpass", rect (L::highPassButton).withY ((float) L::highPassButton.y - 20.0f).withHeight (16.0f).expanded (20.0f, 0.0f).translated (-8.0f, 0.0f),
          13.0f, upperCaption);
    // The caption strip is 16 pixels high and starts 20 above the button, leaving a 4 pixel gap.
    // The two captions are shifted 8 pixels in opposite directions, this one to the right and the
    // high-pass one to the left.
    text (g, "orientation", rect (L::orientationButton).withY ((float) L::orientationButton.y - 20.0f).withHeight (16.0f).expanded (20.0f, 0.0f).translated (8.0f, 0.0f),
          13.0f, upperCaption);

    const char* cutoffs[] = { "80 Hz", "120 Hz", "160 Hz" };
    // The order must match paintOrientation, where 0 is upright, 1 is upside down and 2 lies on
    // its side.
    const char* mountings[] = { "up", "down", "end" };
    for (int i = 0; i < 3; ++i)
    {
        // The vertical middle of the dot; the 14 pixel text areas start 7 above it, so the words
        // line up with the dots.
        const auto y = L::dotY (i) + L::dotSize * 0.5f;
        // The area ends 6 pixels left of the dot and the text is right-aligned, mirroring the 6
        // pixel gap to the right of the orientation dots in the next line.
        text (g, cutoffs[i], { L::highPassDotX - 52.0f, y - 7.0f, 46.0f, 14.0f }, 11.0f, upperCaption, Justification::centredRight);
        text (g, mountings[i], { L::orientationDotX + L::dotSize + 6.0f, y - 7.0f, 46.0f, 14.0f }, 11.0f, upperCaption, Justification::centredLeft);

        // A faint socket around each dot.
        for (auto x : { L::highPassDotX, L::orientationDotX })
        {
            g.setColour (upperFieldEdge);
            g.drawEllipse (Rectangle<float> (x - 1.5f, L::dotY (i) - 1.5f, L::dotSize + 3.0f, L::dotSize + 3.0f), 1.0f);
        }
    }

    // Lower panel.
    g.setColour (lowerPanel);
    g.fillRect (0.0f, split, w, (float) L::windowHeight - split);
    g.setColour (panelSplit);
    // The half-pixel offset makes the one-pixel line fill exactly the first row of the lower panel
    // and not blur over two.
    g.drawLine (0.0f, split + 0.5f, w, split + 0.5f, 1.0f);

    // The captions and the logo in this row take their height from the trim read-out, so moving
    // that box moves them with it.
    const auto captionY = (float) L::trimReadout.y;
    text (g, "inputs", { 25.0f, captionY, 80.0f, 20.0f }, 14.0f, lowerCaption, Justification::centredLeft);
    text (g, "trim", { (float) L::trimReadout.x - 48.0f, captionY, 42.0f, 20.0f }, 13.0f, lowerCaption, Justification::centredRight);
    field (g, rect (L::trimReadout), lowerField, lowerFieldEdge, false, {});
    text (g, "outputs", { (float) L::outputMeter (0).x, captionY, 80.0f, 20.0f }, 14.0f, lowerCaption, Justification::centredLeft);
    field (g, rect (L::outputBox), lowerField, lowerFieldEdge, true, lowerScale);
    logo (g, { 250.0f, captionY + 10.0f }, lowerCaption);

    // Trim: a groove under the slider's track, with -20, 0 and +20 marked.
    {
        const auto b = rect (L::trimSlider);
        // The track is inset by 6 pixels at both ends, and the three marks are derived from the
        // same ends, so -20 and +20 stay at the ends of the groove and 0 in its middle.
        const auto left = b.getX() + 6.0f, right = b.getRight() - 6.0f, y = b.getCentreY();
        g.setColour (trimGroove);
        g.drawLine (left, y, right, y, 7.0f);
        const std::pair<float, const char*> marks[] = { { left, "-20" }, { (left + right) * 0.5f, "0" }, { right, "+20" } };
        for (const auto& [x, s] : marks)
        {
            g.setColour (lowerEdge.brighter (0.3f));
            g.drawLine (x, b.getY() - 5.0f, x, b.getY() - 1.0f, 1.0f);
            label (g, s, { x, b.getY() - 12.0f }, 10.0f, lowerScale);
        }
    }

    // Input meters, numbered 1 to 8; dB scale from the 0 dB end on the right.
    for (int i = 0; i < tessaphone::ambisonic::numCapsules; ++i)
    {
        const auto bar = rect (L::inputMeter (i));
        meterWell (g, bar);
        // Capsule indices start at 0 and the printed numbers at 1. The area ends at x = 20 with
        // right alignment, so the digits line up beside the bars.
        text (g, String (i + 1), { 6.0f, bar.getY() - 2.0f, 14.0f, bar.getHeight() + 4.0f }, 11.0f, lowerScale, Justification::centredRight);
    }
    // The index 7 is the last of the eight input meters, and the scale hangs 2 pixels below it. It
    // is written out here, so a different capsule count needs it changed as well.
    dbScale (g, (float) L::inputMeter (0).right(), -1.0f, (float) L::inputMeter (7).bottom() + 2.0f);

    // Output meters with chips for the channel names; dB scale from the 0 dB end on the left.
    for (int k = 0; k < tessaphone::ambisonic::maxChannels; ++k)
    {
        meterWell (g, rect (L::outputMeter (k)));
        channelChip (g, rect (L::channelLabel (k)));
    }
    // Levels grow to the left in the input column and to the right here, hence the opposite
    // direction. The scale is placed under meter 8, whatever the value of maxChannels.
    dbScale (g, (float) L::outputMeter (0).x, 1.0f, (float) L::outputMeter (8).bottom() + 2.0f);

    return image;
}

//==============================================================================
// The panels of the two stereo outputs: same dark style, two meters and the polar display.
Image paintStereoPanel (bool midSide)
{
    const auto& panel = L::stereoPanel;
    // The picture has just the size of the panel, but the origin is shifted so that window
    // coordinates from the layout can be used unchanged. With a panel at x = 400, something drawn
    // at 410 lands in column 10.
    Image image (Image::ARGB, panel.w, panel.h, true);
    Graphics g (image);
    g.setOrigin (-panel.x, -panel.y); // draw in window coordinates

    g.setColour (lowerPanel);
    // Filling the whole panel makes the picture opaque, so nothing painted beneath it shows
    // through.
    g.fillRect (rect (panel));

    // The two output meters (channels 7 and 8 of the meter column) with their dB scale.
    for (int j = 0; j < 2; ++j)
    {
        meterWell (g, rect (L::outputMeter (7 + j)));
        channelChip (g, rect (L::channelLabel (7 + j)));
        if (! midSide) // in mid-side mode the window writes L/R or M/S itself
            text (g, j == 0 ? "L" : "R", rect (L::channelLabel (7 + j)), 11.0f, chipText);
    }
    // The zero point comes from meter 0 although this panel shows meters 7 and 8. That relies on
    // the meters of the column sharing one left edge, and it puts the scale where the background
    // has it.
    dbScale (g, (float) L::outputMeter (0).x, 1.0f, (float) L::outputMeter (8).bottom() + 2.0f);

    // Polar display: unit circle (95 % of the half square), half circle and cross hairs.
    const auto d = rect (L::patternDrawer);
    const Point<float> centre (d.getX() + (float) (L::patternDrawer.w / 2) - 0.5f, d.getY() + (float) (L::patternDrawer.h / 2));
    // For a display 200 pixels wide the radius is 95, which leaves 5 pixels of margin on each
    // side.
    const auto r = (float) L::patternDrawer.w * 0.95f * 0.5f;
    g.setColour (polarWell);
    g.fillEllipse (Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
    g.setColour (lowerEdge);
    g.drawEllipse (Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre), 1.0f);
    g.setColour (lowerEdge.withAlpha (0.6f));
    // The rectangle's side is r, not 2 r, so this circle has half the radius of the outer one.
    g.drawEllipse (Rectangle<float> (r, r).withCentre (centre), 1.0f);
    g.drawLine (centre.x - r, centre.y, centre.x + r, centre.y, 1.0f);
    g.drawLine (centre.x, centre.y - r, centre.x, centre.y + r, 1.0f);
    label (g, "front", { centre.x, d.getY() - 13.0f }, 10.0f, lowerScale);

    // Read-outs, the type or output box, and their captions.
    auto caption = [&g] (const L::Box& box, const String& s) {
        // The caption is 15 pixels high and starts 17 above its box, so a 2 pixel gap remains. It
        // reaches 15 pixels past the box on both sides to take longer words.
        text (g, s, { (float) box.x - 15.0f, (float) box.y - 17.0f, (float) box.w + 30.0f, 15.0f }, 13.0f, lowerCaption);
    };
    field (g, rect (L::micPatternReadout), lowerField, lowerFieldEdge, false, {});
    field (g, rect (L::micWidthReadout), lowerField, lowerFieldEdge, false, {});

    // Both modes use the same two read-out boxes under different captions; the drop-down field is
    // a different layout box in each mode.
    if (! midSide)
    {
        caption (L::micPatternReadout, "pattern");
        caption (L::micWidthReadout, "width");
        field (g, rect (L::micTypeBox), lowerField, lowerFieldEdge, true, lowerScale);
        text (g, "type", { (float) L::micTypeBox.x, (float) L::micTypeBox.y - 15.0f, (float) L::micTypeBox.w, 13.0f }, 12.0f, lowerCaption);
    }
    else
    {
        caption (L::micPatternReadout, "mid pattern");
        caption (L::micWidthReadout, "balance");
        field (g, rect (L::msOutputBox), lowerField, lowerFieldEdge, true, lowerScale);
        text (g, "output", { (float) L::msOutputBox.x, (float) L::msOutputBox.y - 15.0f, (float) L::msOutputBox.w, 13.0f }, 12.0f, lowerCaption);

        // The balance arc runs from side only (bottom) to mid only (top).
        const Point<float> arcCentre ((float) L::micWidthSlider.x, L::micWidthSlider.centreY());
        // The arc is centred on the left edge of the slider's box, so it bulges to the right. It
        // uses the same 6.5 pixel inset as the dials: a box 100 high gives a radius of 43.5, with
        // the ends about 31 pixels right of the centre and 31 above or below it.
        const auto arcRadius = (float) L::micWidthSlider.h * 0.5f - 6.5f;
        const auto top = onCircle (arcCentre, arcRadius, pi / 4.0f);
        const auto bottom = onCircle (arcCentre, arcRadius, 3.0f * pi / 4.0f);
        text (g, "mid", { top.x + 8.0f, top.y - 14.0f, 30.0f, 13.0f }, 12.0f, lowerCaption, Justification::centredLeft);
        text (g, "side", { bottom.x + 8.0f, bottom.y + 1.0f, 30.0f, 13.0f }, 12.0f, lowerCaption, Justification::centredLeft);
    }

    return image;
}

//==============================================================================
// Heads, drawn in flat greys with a teal nose so that the facing direction reads at a glance.
Image paintHeadFromAbove()
{
    // The width serves for both sides, so the picture is square. The nose reaches 62 pixels above
    // the centre, which means a size below 124 would cut off its tip.
    const int size = L::yawHead.w;
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    // The head is centred in the picture, so turning the picture about its middle leaves the
    // head's centre in place.
    const auto c = Point<float> ((float) size * 0.5f, (float) size * 0.5f);

    // Ears, head, hair over the back, nose to the front (up).
    g.setColour (skin.darker (0.08f));
    for (auto side : { -1.0f, 1.0f })
        g.fillEllipse (Rectangle<float> (12.0f, 26.0f).withCentre (c.translated (side * 43.0f, 2.0f)));
    g.setColour (outline);
    for (auto side : { -1.0f, 1.0f })
        g.drawEllipse (Rectangle<float> (12.0f, 26.0f).withCentre (c.translated (side * 43.0f, 2.0f)), 1.5f);

    // The head is drawn after the ears because it hides their inner part: an ear reaches from 37
    // to 49 pixels off centre and the head to 42, so about 7 pixels stick out.
    const auto head = Rectangle<float> (84.0f, 100.0f).withCentre (c);
    g.setColour (skin);
    g.fillEllipse (head);

    // Hair covers the crown and the back; the forehead shows as a crescent at the front.
    Path hairPath, headPath;
    headPath.addEllipse (head);
    // The hair's top lies 38 pixels above the centre and the head's 50, which leaves a 12 pixel
    // forehead. At the back the hair reaches 52 pixels, 2 beyond the head, so it needs the clip
    // set below.
    hairPath.addEllipse (Rectangle<float> (80.0f, 90.0f).withCentre (c.translated (0.0f, 7.0f)));
    // The clip must be undone before the head's outline is drawn, or the outer half of that 2
    // pixel stroke would be cut away.
    g.saveState();
    g.reduceClipRegion (headPath);
    g.setColour (hair);
    g.fillPath (hairPath);
    g.setColour (hair.brighter (0.25f));
    for (int i = -2; i <= 2; ++i) // a parting and a few strands running back from it
    {
        Path strand;
        // The strands fan out from the middle: i = 0 runs straight back, while i = 2 starts 18
        // pixels to the side and 6 further back, and bends outwards. The outermost ones end just
        // outside the head and are trimmed by the clip.
        strand.startNewSubPath (c.x + (float) i * 9.0f, c.y - 30.0f + std::abs ((float) i) * 3.0f);
        strand.quadraticTo (c.x + (float) i * 14.0f, c.y + 10.0f, c.x + (float) i * 10.0f, c.y + 46.0f);
        g.strokePath (strand, PathStrokeType (1.2f));
    }
    g.restoreState();

    g.setColour (outline);
    g.drawEllipse (head, 2.0f);

    Path nose;
    // The base lies slightly inside the head's edge, and the nose is painted after the outline, so
    // it covers the line and joins without a gap.
    nose.addTriangle (c.x - 8.0f, c.y - 47.0f, c.x + 8.0f, c.y - 47.0f, c.x, c.y - 62.0f);
    g.setColour (teal);
    g.fillPath (nose);
    return image;
}

Image paintHeadFromSide()
{
    const int size = L::pitchHead.w;
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    const auto c = Point<float> ((float) size * 0.5f, (float) size * 0.5f);

    // Facing right: skull, face with nose and chin, ear, hair at the back, neck.
    Path profile;
    // One closed contour, starting at the nape and running over the crown and down the face. It is
    // used for both the fill and the outline, so a moved point changes both together.
    profile.startNewSubPath (c.x - 6.0f, c.y + 34.0f);                                              // back of the neck
    profile.cubicTo (c.x - 30.0f, c.y + 26.0f, c.x - 42.0f, c.y + 2.0f, c.x - 38.0f, c.y - 18.0f);  // back of the head
    profile.cubicTo (c.x - 32.0f, c.y - 44.0f, c.x + 10.0f, c.y - 52.0f, c.x + 28.0f, c.y - 32.0f); // crown to forehead
    profile.cubicTo (c.x + 34.0f, c.y - 24.0f, c.x + 34.0f, c.y - 14.0f, c.x + 34.0f, c.y - 8.0f);  // brow
    profile.lineTo (c.x + 44.0f, c.y + 4.0f);                                                       // nose tip
    profile.lineTo (c.x + 35.0f, c.y + 8.0f);                                                       // under the nose
    profile.cubicTo (c.x + 37.0f, c.y + 14.0f, c.x + 35.0f, c.y + 20.0f, c.x + 33.0f, c.y + 24.0f); // lips
    profile.cubicTo (c.x + 30.0f, c.y + 32.0f, c.x + 20.0f, c.y + 34.0f, c.x + 12.0f, c.y + 32.0f); // chin
    profile.lineTo (c.x + 12.0f, c.y + 46.0f);                                                      // front of the neck
    profile.lineTo (c.x - 8.0f, c.y + 46.0f);
    // Closing adds the short line from the bottom of the neck back to the nape; without it the
    // outline would have a gap there.
    profile.closeSubPath();

    g.setColour (skin);
    g.fillPath (profile);

    Path hairPath;
    hairPath.startNewSubPath (c.x - 36.0f, c.y + 6.0f);
    hairPath.cubicTo (c.x - 44.0f, c.y - 20.0f, c.x - 30.0f, c.y - 50.0f, c.x + 12.0f, c.y - 46.0f);
    // This curve ends where the profile's crown curve ends, at (+28, -32), so the hairline meets
    // the forehead on the contour. Move the two points together.
    hairPath.cubicTo (c.x + 24.0f, c.y - 44.0f, c.x + 30.0f, c.y - 36.0f, c.x + 28.0f, c.y - 32.0f);
    hairPath.cubicTo (c.x + 6.0f, c.y - 38.0f, c.x - 18.0f, c.y - 28.0f, c.x - 20.0f, c.y + 2.0f);
    hairPath.closeSubPath();
    g.setColour (hair);
    g.fillPath (hairPath);

    g.setColour (outline);
    // The contour is stroked after the hair so that the line stays visible across it.
    g.strokePath (profile, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));

    // Ear and eye.
    g.setColour (skin.darker (0.08f));
    g.fillEllipse (Rectangle<float> (12.0f, 18.0f).withCentre (c.translated (-6.0f, 2.0f)));
    g.setColour (outline);
    g.drawEllipse (Rectangle<float> (12.0f, 18.0f).withCentre (c.translated (-6.0f, 2.0f)), 1.5f);
    // The eye is filled with the outline colour still set from the ear's edge.
    g.fillEllipse (Rectangle<float> (5.0f, 5.0f).withCentre (c.translated (24.0f, -8.0f)));

    // Facing direction.
    Path arrow;
    // The arrow is level with the nose tip, 4 pixels below the centre, and starts 6 pixels in
    // front of it. Its point is 60 pixels from the centre, so the picture must be at least 120
    // wide.
    arrow.addTriangle (c.x + 50.0f, c.y - 4.0f, c.x + 50.0f, c.y + 12.0f, c.x + 60.0f, c.y + 4.0f);
    g.setColour (teal);
    g.fillPath (arrow);
    return image;
}

Image paintHeadFromFront()
{
    const int size = L::rollHead.w;
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    // The centre is raised by 4 pixels to make room for the neck, which reaches 56 pixels below
    // it.
    const auto c = Point<float> ((float) size * 0.5f, (float) size * 0.5f - 4.0f);

    // Neck, ears, face, hair, then eyes, nose and mouth.
    g.setColour (skin.darker (0.05f));
    // The neck starts 32 pixels below the centre, while the chin reaches 41. Painting the face
    // later hides the overlap.
    g.fillRect (Rectangle<float> (28.0f, 24.0f).withCentre (c.translated (0.0f, 44.0f)));
    g.setColour (outline);
    g.drawLine (c.x - 14.0f, c.y + 34.0f, c.x - 14.0f, c.y + 56.0f, 2.0f);
    g.drawLine (c.x + 14.0f, c.y + 34.0f, c.x + 14.0f, c.y + 56.0f, 2.0f);

    for (auto side : { -1.0f, 1.0f })
    {
        const auto ear = Rectangle<float> (11.0f, 20.0f).withCentre (c.translated (side * 35.0f, 2.0f));
        g.setColour (skin.darker (0.08f));
        g.fillEllipse (ear);
        g.setColour (outline);
        g.drawEllipse (ear, 1.5f);
    }

    const auto face = Rectangle<float> (64.0f, 82.0f).withCentre (c);
    g.setColour (skin);
    g.fillEllipse (face);

    Path hairPath;
    // The arc's radii are half the face's width and height, so the hair follows the edge of the
    // face exactly. It spans about 83 degrees to either side of the top; the curve after it runs
    // back to the left as the fringe.
    hairPath.addCentredArc (c.x, c.y, 32.0f, 41.0f, 0.0f, -pi * 0.46f, pi * 0.46f, true);
    hairPath.quadraticTo (c.x + 6.0f, c.y - 30.0f, c.x - 29.0f, c.y - 14.0f);
    hairPath.closeSubPath();
    g.setColour (hair);
    g.fillPath (hairPath);

    g.setColour (outline);
    g.drawEllipse (face, 2.0f);
    for (auto side : { -1.0f, 1.0f })
        g.fillEllipse (Rectangle<float> (6.0f, 6.0f).withCentre (c.translated (side * 12.0f, 2.0f)));

    g.setColour (teal);
    Path nose;
    nose.addTriangle (c.x, c.y + 4.0f, c.x - 5.0f, c.y + 16.0f, c.x + 5.0f, c.y + 16.0f);
    g.fillPath (nose);

    g.setColour (outline);
    Path mouth;
    mouth.startNewSubPath (c.x - 10.0f, c.y + 24.0f);
    // The control point is 5 pixels lower than the corners, and a quadratic curve reaches half of
    // that, so the mouth sags by 2.5 pixels in the middle.
    mouth.quadraticTo (c.x, c.y + 29.0f, c.x + 10.0f, c.y + 24.0f);
    g.strokePath (mouth, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
    return image;
}

//==============================================================================
// A 54 x 54 tile on which the small pictures are drawn.
Image tile (Graphics*& gOut, std::unique_ptr<Graphics>& holder, Image& image)
{
    // The Graphics must outlive this call because the caller goes on drawing, so it is created on
    // the heap and owned by the caller's holder, with gOut as a plain pointer to it. JUCE images
    // share their pixels when copied, so later drawing also appears in the copy returned here. The
    // caller must keep the holder until it has finished.
    image = Image (Image::ARGB, 54, 54, true);
    holder = std::make_unique<Graphics> (image);
    gOut = holder.get();
    gOut->setColour (upperField);
    gOut->fillRoundedRectangle (1.5f, 1.5f, 51.0f, 51.0f, 6.0f);
    gOut->setColour (upperFieldEdge);
    gOut->drawRoundedRectangle (1.5f, 1.5f, 51.0f, 51.0f, 6.0f, 1.0f);
    return image;
}

// The microphone in one of its three mountings: body in grey, capsule head in teal.
Image paintOrientation (int mounting)
{
    Image image;
    std::unique_ptr<Graphics> holder;
    Graphics* g = nullptr;
    tile (g, holder, image);

    // Sizes for the upright picture. The head spans y from 6.5 to 23.5 and the body from 22 to 46,
    // so they overlap by 1.5 pixels and no gap shows between them.
    const auto body = Rectangle<float> (9.0f, 24.0f);
    const float headDiameter = 17.0f;

    // Both turns are about (27, 27), the middle of the tile, so the microphone stays inside it.
    // Mounting 1 puts the head at the bottom and mounting 2, a clockwise quarter turn, puts it on
    // the right; other values leave it upright.
    AffineTransform t; // the upright picture, turned for the other mountings
    if (mounting == 1)
        t = AffineTransform::rotation (pi, 27.0f, 27.0f);
    else if (mounting == 2)
        t = AffineTransform::rotation (pi * 0.5f, 27.0f, 27.0f);

    Path bodyPath, headPath, grille, base;
    bodyPath.addRoundedRectangle (body.withCentre ({ 27.0f, 34.0f }), 2.5f);
    base.addRoundedRectangle (Rectangle<float> (15.0f, 4.0f).withCentre ({ 27.0f, 46.5f }), 1.5f);
    headPath.addEllipse (Rectangle<float> (headDiameter, headDiameter).withCentre ({ 27.0f, 15.0f }));
    for (int i = -1; i <= 1; ++i)
    {
        // The three lines lie at y = 11, 15 and 19 and reach 7 pixels either side of the middle.
        // At the outer two the head is about 7.5 pixels wide on each side, so the lines stay
        // within the circle.
        grille.startNewSubPath (20.0f, 15.0f + 4.0f * (float) i);
        grille.lineTo (34.0f, 15.0f + 4.0f * (float) i);
    }

    // The same transform goes to every part, so they turn as one piece. The head is painted after
    // the body to cover the joint, and the grille comes last to lie on it.
    g->setColour (micBody);
    g->fillPath (bodyPath, t);
    g->fillPath (base, t);
    g->setColour (teal);
    g->fillPath (headPath, t);
    g->setColour (Colours::white.withAlpha (0.6f));
    g->strokePath (grille, PathStrokeType (1.0f), t);
    return image;
}

// The high-pass response: flat when off, or rolling off below the cut-off (grid in grey).
Image paintHighPass (int state)
{
    Image image;
    std::unique_ptr<Graphics> holder;
    Graphics* g = nullptr;
    tile (g, holder, image);

    const auto plot = Rectangle<float> (8.0f, 10.0f, 38.0f, 32.0f);
    g->setColour (plotGrid);
    // Three inner lines split the plot into quarters. Their positions are cut to whole pixels:
    // 17.5, 27 and 36.5 become 17, 27 and 36.
    for (int i = 1; i < 4; ++i)
        g->drawVerticalLine ((int) (plot.getX() + plot.getWidth() * (float) i / 4.0f), plot.getY(), plot.getBottom());
    g->setColour (upperFieldEdge);
    g->drawLine (plot.getX(), plot.getBottom(), plot.getRight(), plot.getBottom(), 1.0f);
    g->drawLine (plot.getX(), plot.getY(), plot.getX(), plot.getBottom(), 1.0f);

    // The height of the flat pass band, y = 18, shared by the off state and the filtered ones so
    // that the level does not jump between pictures.
    const auto level = plot.getY() + 8.0f;
    Path curve;
    if (state == 0)
    {
        curve.startNewSubPath (plot.getX() + 1.0f, level);
        curve.lineTo (plot.getRight(), level);
    }
    else
    {
        // Second-order slope below a corner that moves right with the cut-off.
        const auto corner = plot.getX() + 8.0f + 6.0f * (float) state;
        // States 1, 2 and 3 give corners at x = 22, 28 and 34. For state 1 the curve rises from x
        // = 11 near the bottom to the flat level at x = 27, then runs on to the right edge at 46.
        curve.startNewSubPath (corner - 11.0f, plot.getBottom() - 1.0f);
        curve.quadraticTo (corner - 3.0f, level + 2.0f, corner + 5.0f, level);
        curve.lineTo (plot.getRight(), level);
    }
    // The colour repeats what the shape says: a separate off colour for the flat line, green when
    // the filter is active.
    g->setColour (state == 0 ? plotCurveOff : green);
    g->strokePath (curve, PathStrokeType (2.5f, PathStrokeType::curved, PathStrokeType::rounded));
    return image;
}
} // namespace

// Paints the complete set anew on each call and returns 13 pictures paired with their file names.
// The painters do not depend on one another, so their order here can change freely.
std::vector<Picture> paintAll()
{
    std::vector<Picture> pictures;
    pictures.push_back ({ "TPC_background.png", paintBackground() });
    pictures.push_back ({ "TPC_vm.png", paintStereoPanel (false) });
    pictures.push_back ({ "TPC_MS.png", paintStereoPanel (true) });
    pictures.push_back ({ "TPC_head_rot.png", paintHeadFromAbove() });
    pictures.push_back ({ "TPC_head_tilt.png", paintHeadFromSide() });
    pictures.push_back ({ "TPC_head_roll.png", paintHeadFromFront() });
    // The number in the name is the mounting passed to the painter, so the file numbering follows
    // that function's cases.
    for (int i = 0; i < 3; ++i)
        pictures.push_back ({ "TPC_or_" + String (i) + ".png", paintOrientation (i) });
    // Four pictures for three cut-offs: number 0 is the off state and 1 to 3 have the rising
    // corner.
    for (int i = 0; i < 4; ++i)
        pictures.push_back ({ "TPC_hp_" + String (i) + ".png", paintHighPass (i) });
    return pictures;
}
} // namespace tessaphone::artwork
