// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlArtwork.h"

#include "PanelLayout.h"
#include "Palette.h"

#include <TessaphoneFonts.h>

using namespace juce;
namespace L = tessaphone::panel;

namespace tessaphone::controlartwork
{
namespace
{
// Paints the control panel's pictures with JUCE's Graphics and hands them back from paintAll as
// pairs of file name and image. Small helpers turn the layout's boxes into float geometry, set
// text and cast shadows; each picture function then fills its own transparent image from back to
// front. The background holds the fixed parts, while icons, mute buttons and selector pills are
// separate images to be laid over it. paintAll paints those first and then looks them up by name
// to compose the preview, which adds the arcs, thumbs and numbers that depend on a dial's value.
constexpr float pi = MathConstants<float>::pi;

using namespace tessaphone::palette::controlArtwork;
using tessaphone::palette::green;
using tessaphone::palette::teal;

// The y where the upper panel ends and the meter bar begins. The logo is placed from this value
// but the selector pills come from the layout boxes, so moving the bar means moving those boxes
// too.
constexpr float barTop = 300.0f;

// The typeface is built from the embedded font data on the first call and kept in a static, so
// later calls share one face.
Typeface::Ptr din()
{
    static const Typeface::Ptr face = Typeface::createSystemTypefaceFor (TessaphoneFonts::OSPDIN_ttf, (size_t) TessaphoneFonts::OSPDIN_ttfSize);
    return face;
}

// Tracking is a fraction of the font height added between letters: 0.2 at height 13 spreads them
// by 2.6 units.
Font dinFont (float height, float tracking = 0.0f) { return Font (din()).withHeight (height).withExtraKerningFactor (tracking); }

Rectangle<float> rect (const L::Box& b) { return { (float) b.x, (float) b.y, (float) b.w, (float) b.h }; }

Point<float> centreOf (const L::Box& b) { return { b.centreX(), b.centreY() }; }

// A point at an angle measured clockwise from 12 o'clock, as the dials measure them.
Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    // The y axis points down, so the cosine is subtracted: angle 0 gives the point straight above
    // the centre, and pi / 2 the point to its right.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void text (Graphics& g, const String& s, Rectangle<float> area, float height, Colour colour,
           Justification j = Justification::centred, float tracking = 0.0f)
{
    g.setColour (colour);
    g.setFont (dinFont (height, tracking));
    // The last argument turns the ellipsis off, so a string too wide for its area gives no visible
    // hint that it was shortened; areas must be wide enough for their words.
    g.drawText (s, area, j, false);
}

void textAt (Graphics& g, const String& s, Point<float> centre, float height, Colour colour, float tracking = 0.0f)
{
    // Centres the string on a point through a box 120 units wide, which is therefore the limit for
    // dial captions and scale labels.
    text (g, s, Rectangle<float> (120.0f, height + 6.0f).withCentre (centre), height, colour, Justification::centred, tracking);
}

// Call this before filling the shape: the shadow also falls inside the outline and would darken a
// face already painted.
void softShadow (Graphics& g, const Path& shape, Colour colour, int radius, Point<int> offset)
{
    DropShadow (colour, radius, offset).drawForPath (g, shape);
}

//==============================================================================
// The round face a large dial turns over: a raised disc in a light groove that carries the dial's
// ring, a faint engraving of the dial's icon, and a scale of 32 steps outside the ring.
void dialFace (Graphics& g, const L::Box& dial, const String& lowEnd, const String& highEnd, bool centreMark)
{
    const auto c = centreOf (dial);
    const auto ringRadius = L::dialRingRadius;

    // Groove under the ring.
    g.setColour (groove);
    // The 10-unit stroke straddles the ring radius, reaching 5 units to either side, so the 5-unit
    // ring drawn later on the same radius lies inside it with a margin.
    g.drawEllipse (Rectangle<float> (ringRadius * 2.0f, ringRadius * 2.0f).withCentre (c), 10.0f);

    // Raised disc.
    const auto faceRadius = ringRadius - 7.0f;
    // The disc's radius is 7 less than the ring's, which leaves a 2-unit gap to the groove's inner
    // edge.
    Path disc;
    disc.addEllipse (Rectangle<float> (faceRadius * 2.0f, faceRadius * 2.0f).withCentre (c));
    softShadow (g, disc, Colours::black.withAlpha (0.22f), 8, { 0, 3 });
    g.setGradientFill (ColourGradient (faceLight, c.x, c.y - faceRadius, faceDark, c.x, c.y + faceRadius, false));
    g.fillPath (disc);
    g.setColour (faceEdge);
    g.strokePath (disc, PathStrokeType (1.0f));
    g.setColour (Colours::white.withAlpha (0.8f));
    // A thin highlight 4 units inside the rim; the 8 is taken off the diameter.
    g.drawEllipse (Rectangle<float> (faceRadius * 2.0f - 8.0f, faceRadius * 2.0f - 8.0f).withCentre (c), 0.8f);

    // Scale: a tick per step, longer ones every eight steps and at both ends.
    for (int step = 0; step <= L::controlMaximum; ++step)
    {
        // Maps step 0 to the start angle and the last step to the end angle. The casts matter,
        // since integer division would put every step but the last at the start. The preview
        // places its thumbs by the same mapping, so the two must change together.
        const auto angle = L::rotaryStartAngle + (float) step / (float) L::controlMaximum * (L::rotaryEndAngle - L::rotaryStartAngle);
        // The second test is for a maximum that is no multiple of 8: with 31, the long ticks fall
        // at 0, 8, 16, 24 and 31.
        const bool major = step % 8 == 0 || step == L::controlMaximum;
        // Ticks start 1 unit outside the groove and are 6 units long when major, otherwise 3.
        const auto inner = ringRadius + 6.0f, outer = ringRadius + (major ? 12.0f : 9.0f);
        g.setColour (major ? scale.darker (0.3f) : scale);
        g.drawLine (Line<float> (onCircle (c, inner, angle), onCircle (c, outer, angle)), major ? 1.6f : 1.0f);
    }

    if (centreMark)
    {
        // The middle of the travel. The triangle is not rotated to this angle but always points
        // straight down, so it fits only a travel that is symmetric about 12 o'clock. With a
        // maximum of 31 the middle is 15.5, between two ticks.
        const auto top = (L::rotaryStartAngle + L::rotaryEndAngle) * 0.5f;
        Path notch;
        const auto tip = onCircle (c, ringRadius + 6.0f, top);
        notch.addTriangle (tip.x, tip.y + 1.0f, tip.x - 4.0f, tip.y - 6.0f, tip.x + 4.0f, tip.y - 6.0f);
        g.setColour (caption);
        g.fillPath (notch);
    }

    // The ends of the travel, just below the ends of the arc.
    const auto lowAt = onCircle (c, ringRadius + 10.0f, L::rotaryStartAngle).translated (4.0f, 12.0f);
    // Mirrors the low end's label: the x shift has the opposite sign, so adjust both together to
    // keep the labels symmetric.
    const auto highAt = onCircle (c, ringRadius + 10.0f, L::rotaryEndAngle).translated (-4.0f, 12.0f);
    textAt (g, lowEnd, lowAt, 12.0f, caption);
    textAt (g, highEnd, highAt, 12.0f, caption);
}

// The dark rounded field a value box shows its number in.
void valueField (Graphics& g, const L::Box& box)
{
    const auto area = rect (box);
    Path field;
    field.addRoundedRectangle (area, 5.0f);
    // A pale shadow 1 unit down gives the field a bright lower lip; with the gradient darkest at
    // the top, the field looks sunken.
    softShadow (g, field, Colours::white.withAlpha (0.9f), 2, { 0, 1 });
    g.setGradientFill (ColourGradient (fieldFill.darker (0.3f), area.getX(), area.getY(), fieldFill, area.getX(), area.getBottom(), false));
    g.fillPath (field);
    g.setColour (fieldEdge);
    g.strokePath (field, PathStrokeType (1.0f));
}

void dialCaption (Graphics& g, const String& s, const L::Box& dial)
{
    // The y is fixed rather than taken from the dial, so the captions share one line; a dial moved
    // vertically in the layout leaves its caption behind.
    textAt (g, s, { dial.centreX(), 234.0f }, 16.0f, titleText, 0.06f);
}

// The maker's mark: four dots in a ring, then the name.
void logoMark (Graphics& g, Point<float> centre, float size, Colour colour, float strokeScale = 1.0f)
{
    // All measures are fractions of the ring's diameter, so one routine serves the 17-unit logo
    // and the 560-unit icon. strokeScale changes the ring's thickness and leaves the dots alone.
    g.setColour (colour);
    for (int i = 0; i < 4; ++i)
    {
        // Quarter turns offset by an eighth put the dots on the diagonals, at 45, 135, 225 and 315
        // degrees.
        const auto p = onCircle (centre, size * 0.3f, (float) i * pi * 0.5f + pi * 0.25f);
        g.fillEllipse (Rectangle<float> (size * 0.235f, size * 0.235f).withCentre (p));
    }
    g.drawEllipse (Rectangle<float> (size, size).withCentre (centre), size * 0.07f * strokeScale);
}

void logo (Graphics& g, Point<float> origin, Colour colour)
{
    // The origin is the logo's left end at mid-height: the mark covers about the first 17 units
    // and the word starts at 21.
    logoMark (g, origin.translated (8.0f, 0.0f), 17.0f, colour);
    text (g, "BRINDLECOT", { origin.x + 21.0f, origin.y - 8.0f, 120.0f, 16.0f }, 14.0f, colour, Justification::centredLeft, 0.18f);
}

//==============================================================================
// Icons, drawn into a 132 x 132 square; the panel fades them in with the dials' values.

// A studio microphone: a rounded head with a grille, in a U-shaped holder on a stand.
void microphone (Graphics& g, Rectangle<float> head, Colour colour)
{
    // Every thickness and gap derives from the head's width; its height only stretches the
    // capsule, whose ends are half circles.
    const auto w = head.getWidth(), cx = head.getCentreX();

    Path capsule;
    capsule.addRoundedRectangle (head, w * 0.5f);
    g.setColour (colour);
    g.fillPath (capsule);

    // Grille slots across the upper two thirds of the head.
    g.setColour (Colours::white.withAlpha (0.55f));
    const auto slotWidth = w * 0.56f;
    for (int i = 0; i < 4; ++i)
    {
        // Slots are spaced by width, not height. For the 32 x 54 head they lie 13.4 to 34.6 units
        // below its top; a much shorter head would push them out of the capsule.
        const auto y = head.getY() + w * 0.42f + (float) i * w * 0.22f;
        g.fillRoundedRectangle (Rectangle<float> (slotWidth, w * 0.08f).withCentre ({ cx, y }), w * 0.04f);
    }

    // Holder and stand.
    const auto holderRadius = w * 0.82f;
    // Near the centre of the head's lower half circle, which lies 0.5 w above the bottom, so the
    // gap between head and holder stays almost even.
    const auto holderCentreY = head.getBottom() - w * 0.55f;
    Path holder;
    // Angles run clockwise from 12 o'clock, so this goes from 3 through 6 to 9 o'clock: the lower
    // half, open at the top.
    holder.addCentredArc (cx, holderCentreY, holderRadius, holderRadius, 0.0f, pi * 0.5f, pi * 1.5f, true);
    g.setColour (colour);
    g.strokePath (holder, PathStrokeType (w * 0.16f, PathStrokeType::curved, PathStrokeType::rounded));

    // The stand begins at the lowest point of the holder's arc, so the two strokes join. In the
    // mic icon that is y 80.6, and the foot is centred at 94.1.
    const auto standTop = holderCentreY + holderRadius, standBottom = standTop + w * 0.42f;
    g.drawLine (cx, standTop, cx, standBottom, w * 0.16f);
    g.fillRoundedRectangle (Rectangle<float> (w * 1.3f, w * 0.16f).withCentre ({ cx, standBottom }), w * 0.08f);
}

Image micIcon()
{
    // The last argument clears the image to transparent, so only the drawn shapes cover the dial
    // face. The preview draws icons unscaled from the overlay box's corner, so this size must
    // agree with those boxes.
    Image image (Image::ARGB, 132, 132, true);
    Graphics g (image);
    microphone (g, { 50.0f, 18.0f, 32.0f, 54.0f }, green);
    return image;
}

// A smaller microphone beside three faders: the mix of microphone and playback.
Image mixIcon()
{
    Image image (Image::ARGB, 132, 132, true);
    Graphics g (image);
    microphone (g, { 26.0f, 30.0f, 22.0f, 38.0f }, teal);

    // The two arrays pair up by index. The tracks run from y 33 to 99, and a knob 9 units high
    // stays within them while its centre lies between 37.5 and 94.5.
    const float faderX[] = { 74.0f, 92.0f, 110.0f };
    const float knobY[] = { 56.0f, 80.0f, 46.0f };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (teal.withAlpha (0.55f));
        g.fillRoundedRectangle (Rectangle<float> (4.0f, 66.0f).withCentre ({ faderX[i], 66.0f }), 2.0f);
        g.setColour (teal);
        g.fillRoundedRectangle (Rectangle<float> (14.0f, 9.0f).withCentre ({ faderX[i], knobY[i] }), 2.5f);
        g.setColour (Colours::white.withAlpha (0.7f));
        g.drawLine (faderX[i] - 4.5f, knobY[i], faderX[i] + 4.5f, knobY[i], 1.2f);
    }
    return image;
}

// Headphones: a band over the top and two padded cups.
Image headphoneIcon()
{
    Image image (Image::ARGB, 132, 132, true);
    Graphics g (image);
    const Point<float> c (66.0f, 70.0f);

    Path band;
    // From 9 o'clock over the top to 3 o'clock, ending at the height of c, where the cups take
    // over.
    band.addCentredArc (c.x, c.y, 38.0f, 38.0f, 0.0f, -pi * 0.5f, pi * 0.5f, true);
    g.setColour (blue);
    g.strokePath (band, PathStrokeType (7.0f, PathStrokeType::curved, PathStrokeType::rounded));

    for (const float side : { -1.0f, 1.0f })
    {
        // side mirrors the geometry: the right cup spans x 96 to 116 and the left one 16 to 36.
        const auto x = c.x + side * 38.0f;
        auto cup = Rectangle<float> (20.0f, 38.0f).withCentre ({ x + side * 2.0f, c.y + 14.0f });
        g.setColour (blue);
        g.fillRoundedRectangle (cup, 8.0f);
        g.setColour (Colours::white.withAlpha (0.45f));
        // The 8 x 22 pad is shifted 3 units against side, so it sits towards the head in both
        // cups.
        g.fillRoundedRectangle (cup.reduced (6.0f, 8.0f).translated (-side * 3.0f, 0.0f), 3.0f);
    }
    return image;
}

//==============================================================================
Image muteButton (bool muted)
{
    Image image (Image::ARGB, L::mute.w, L::mute.h, true);
    Graphics g (image);
    // Insetting by 3 and lifting by 1 leaves 2 units above the disc and 4 below, where its shadow
    // falls.
    const auto area = Rectangle<float> (0.0f, 0.0f, (float) L::mute.w, (float) L::mute.h).reduced (3.0f).translated (0.0f, -1.0f);

    Path disc;
    disc.addEllipse (area);
    softShadow (g, disc, Colours::black.withAlpha (0.35f), 4, { 0, 2 });

    // The two states differ in colours alone; equal geometry keeps the button from jumping when
    // one picture replaces the other.
    const auto top = muted ? muteRed.brighter (0.15f) : muteTop;
    const auto bottom = muted ? muteRedDark : muteBottom;
    g.setGradientFill (ColourGradient (top, area.getCentreX(), area.getY(), bottom, area.getCentreX(), area.getBottom(), false));
    g.fillPath (disc);
    g.setColour (muted ? muteRedDark.darker (0.4f) : muteEdge);
    g.strokePath (disc, PathStrokeType (1.5f));
    g.setColour (Colours::white.withAlpha (muted ? 0.35f : 0.18f));
    g.drawEllipse (area.reduced (3.0f), 1.0f);

    text (g, "MUTE", area.translated (0.5f, 0.0f), 12.5f, muted ? Colours::white : muteText, Justification::centred, 0.1f);
    return image;
}

// How a pill shows its state. Unselected words use normal; when selected, "off" is merely
// outlined, while "capsule" and "monitor" are filled.
enum class PillState
{
    normal,
    outlined,
    filled
};

Image selectorPill (const String& word, PillState state)
{
    // Every word uses the "off" box's size, so the three selector boxes in the layout must be
    // equally large for the pills to fit.
    Image image (Image::ARGB, L::meterOff.w, L::meterOff.h, true);
    Graphics g (image);
    const auto area = Rectangle<float> (0.0f, 0.0f, (float) L::meterOff.w, (float) L::meterOff.h).reduced (1.0f);
    const auto radius = area.getHeight() * 0.5f;

    g.setColour (state == PillState::filled ? blue : pillFill);
    g.fillRoundedRectangle (area, radius);

    if (state == PillState::outlined)
    {
        // The outline is inset by half its thickness, and the radius shrinks with it, so its outer
        // edge coincides with the fill's edge. A filled pill takes neither branch and has no
        // border.
        g.setColour (blue);
        g.drawRoundedRectangle (area.reduced (0.75f), radius - 0.75f, 1.5f);
    }
    else if (state == PillState::normal)
    {
        g.setColour (pillEdge);
        g.drawRoundedRectangle (area.reduced (0.5f), radius - 0.5f, 1.0f);
    }

    const auto wordColour = state == PillState::filled ? Colours::white : state == PillState::outlined ? blue.brighter (0.2f)
                                                                                                       : pillText;
    text (g, word, area.translated (0.0f, 0.5f), 12.5f, wordColour, Justification::centred, 0.02f);
    return image;
}

//==============================================================================
Image background()
{
    // Painted strictly back to front: panel gradient, then text and dials, then the bar with its
    // logo and selector marks.
    Image image (Image::ARGB, L::designWidth, L::designHeight, true);
    Graphics g (image);
    const auto w = (float) L::designWidth, h = (float) L::designHeight;

    // Upper panel.
    g.setGradientFill (ColourGradient (upperTop, 0.0f, 0.0f, upperBottom, 0.0f, barTop, false));
    g.fillRect (0.0f, 0.0f, w, barTop);

    // Title; the panel writes the device's version under it.
    text (g, "Tessaphone", { 20.0f, 9.0f, 140.0f, 28.0f }, 26.0f, titleText, Justification::centredLeft);
    text (g, "CONTROL", { 145.0f, 14.0f, 120.0f, 22.0f }, 15.0f, teal, Justification::centredLeft, 0.15f);
    text (g, "eight-capsule ambisonic microphone", { w - 260.0f, 14.0f, 240.0f, 22.0f }, 12.0f, subtitle, Justification::centredRight, 0.04f);

    // The three dials with their scales, captions and value fields.
    dialFace (g, L::micGainDial, "0", "31", false);
    dialFace (g, L::mixDial, "mic", "daw", true);
    dialFace (g, L::headphoneDial, "0", "31", false);

    dialCaption (g, "mic gain", L::micGainDial);
    dialCaption (g, "mix", L::mixDial);
    dialCaption (g, "headphone level", L::headphoneDial);

    valueField (g, L::micGainBox);
    valueField (g, L::mixBox);
    valueField (g, L::headphoneBox);

    // A soft well under the mute button.
    {
        // The well is larger than the button's disc and sits lower, so about 3 units show above
        // the disc and 7 below.
        const auto well = rect (L::mute).expanded (2.0f);
        g.setColour (Colours::black.withAlpha (0.06f));
        g.fillEllipse (well.translated (0.0f, 1.0f));
    }

    // Meter bar: the maker's logo on the left, the meter-source selector on the right.
    g.setColour (barFill);
    g.fillRect (0.0f, barTop, w, h - barTop);
    g.setColour (barEdge);
    // A 1-unit line centred on a half coordinate fills exactly one pixel row; on a whole one it
    // would blur over two. This one takes the bar's first row, the black one the panel's last.
    g.drawLine (0.0f, barTop + 0.5f, w, barTop + 0.5f, 1.0f);
    g.setColour (Colours::black);
    g.drawLine (0.0f, barTop - 0.5f, w, barTop - 0.5f, 1.0f);

    logo (g, { 20.0f, barTop + 30.0f }, barText);

    const auto selectorLeft = (float) L::meterOff.x, selectorRight = (float) L::meterMonitor.right();
    const auto pillCentreY = L::meterOff.centreY();
    // The area ends 10 units left of the first pill and the word is right-aligned, so that gap
    // holds whatever the word's width.
    text (g, "METER", { selectorLeft - 84.0f, pillCentreY - 9.0f, 74.0f, 18.0f }, 13.0f, barText, Justification::centredRight, 0.2f);

    // The line under the selector, with a tick under each pill.
    const auto lineY = (float) L::meterOff.bottom() + 6.5f;
    // The 6.5 offset again lands the line on one pixel row. Ticks rise 3 units from it at each
    // pill's centre, following the layout.
    g.setColour (barLine);
    g.drawLine (selectorLeft, lineY, selectorRight, lineY, 1.0f);
    for (const auto* pill : { &L::meterOff, &L::meterCapsule, &L::meterMonitor })
        g.drawLine (pill->centreX(), lineY - 3.0f, pill->centreX(), lineY, 1.0f);

    return image;
}

// The maker's logo, square; also the application's icon.
Image makerLogo()
{
    constexpr int size = 1024;
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    // A 40-unit transparent margin leaves a 944-unit rounded square.
    const auto area = Rectangle<float> ((float) size, (float) size).reduced (40.0f);

    g.setGradientFill (ColourGradient (iconTop, 0.0f, area.getY(), barFill, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 180.0f);
    logoMark (g, area.getCentre(), 560.0f, upperTop, 0.9f);
    g.setColour (teal);
    // The centre dot belongs to this large version only; logoMark does not draw it.
    g.fillEllipse (Rectangle<float> (34.0f, 34.0f).withCentre (area.getCentre()));
    return image;
}

// The whole panel as the application shows it with a device connected: the icons and dial arcs at
// the microphone's power-on values, the capsule meter selected.
Image preview (const Image& backgroundImage, const Image& mic, const Image& mix, const Image& headphone,
               const Image& muteImage, const Image& capsuleSelected, const Image& offImage, const Image& monitorImage)
{
    Image image (Image::ARGB, L::designWidth, L::designHeight, true);
    Graphics g (image);
    g.drawImageAt (backgroundImage, 0, 0);

    // Holds references to layout boxes and the caller's images, so it is meant to live only within
    // this call.
    struct Dial
    {
        const L::Box& dial;
        const L::Box& overlay;
        const L::Box& box;
        const Image& icon;
        Colour colour;
        int value;
    };
    const Dial dials[] = { { L::micGainDial, L::micOverlay, L::micGainBox, mic, green, 10 },
                           { L::mixDial, L::mixOverlay, L::mixBox, mix, teal, 16 },
                           { L::headphoneDial, L::headphoneOverlay, L::headphoneBox, headphone, blue, 20 } };

    for (const auto& d : dials)
    {
        const auto proportion = (float) d.value / (float) L::controlMaximum;
        // The icon's opacity is the dial's share of its range: 10 of 31 gives about 0.32, and 0
        // would hide it.
        g.setOpacity (proportion);
        g.drawImageAt (d.icon, d.overlay.x, d.overlay.y);
        g.setOpacity (1.0f);

        const auto c = centreOf (d.dial);
        const auto r = L::dialRingRadius;
        const auto angle = L::rotaryStartAngle + proportion * (L::rotaryEndAngle - L::rotaryStartAngle);
        const PathStrokeType stroke (5.0f, PathStrokeType::curved, PathStrokeType::rounded);

        Path track, arc;
        // The track covers the whole travel and goes down first; the coloured arc then covers it
        // from the start to the value's angle.
        track.addCentredArc (c.x, c.y, r, r, 0.0f, L::rotaryStartAngle, L::rotaryEndAngle, true);
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, L::rotaryStartAngle, angle, true);
        g.setColour (ring);
        g.strokePath (track, stroke);
        g.setColour (d.colour);
        g.strokePath (arc, stroke);
        const auto thumb = onCircle (c, r, angle);
        g.fillEllipse (Rectangle<float> (13.0f, 13.0f).withCentre (thumb));
        // A small dot in the ring's colour on top of the 13-unit disc makes the thumb look like a
        // ring.
        g.setColour (ring);
        g.fillEllipse (Rectangle<float> (5.0f, 5.0f).withCentre (thumb));

        text (g, String (d.value), rect (d.box), 15.0f, Colours::white);
    }

    // Images take the opacity of the current colour. The dial numbers left it at opaque white, so
    // these go down at full strength.
    g.drawImageAt (muteImage, L::mute.x, L::mute.y);
    g.drawImageAt (offImage, L::meterOff.x, L::meterOff.y);
    g.drawImageAt (capsuleSelected, L::meterCapsule.x, L::meterCapsule.y);
    g.drawImageAt (monitorImage, L::meterMonitor.x, L::meterMonitor.y);
    text (g, "v1.23", rect (L::versionLabel).withTrimmedLeft (5.0f), 12.0f, versionText, Justification::centredLeft);
    return image;
}
} // namespace

// The file names are also the keys for the preview's lookup, so a renamed picture must be renamed
// in both places.
std::vector<Picture> paintAll()
{
    std::vector<Picture> pictures {
        { "TPCTRL_bg.png", background() },
        { "TPCTRL_OL_mic.png", micIcon() },
        { "TPCTRL_OL_mix.png", mixIcon() },
        { "TPCTRL_OL_hp.png", headphoneIcon() },
        { "TPCTRL_mute_0.png", muteButton (false) },
        { "TPCTRL_mute_1.png", muteButton (true) },
        { "TPCTRL_off_0.png", selectorPill ("off", PillState::normal) },
        { "TPCTRL_off_1.png", selectorPill ("off", PillState::outlined) },
        { "TPCTRL_caps_0.png", selectorPill ("capsule", PillState::normal) },
        { "TPCTRL_caps_1.png", selectorPill ("capsule", PillState::filled) },
        { "TPCTRL_mon_0.png", selectorPill ("monitor", PillState::normal) },
        { "TPCTRL_mon_1.png", selectorPill ("monitor", PillState::filled) },
        { "Brindlecot.png", makerLogo() },
    };

    // Returns a reference into the vector, valid only until the vector grows. An unknown name
    // asserts in debug builds and otherwise yields the first picture, the background, so a typo
    // shows up as a wrong preview.
    const auto find = [&pictures] (const char* name) -> const Image& {
        for (const auto& p : pictures)
            if (p.fileName == name)
                return p.image;
        jassertfalse;
        return pictures.front().image;
    };

    // All eight parameters are images, so the compiler cannot catch a swapped pair; keep this
    // order in step with preview's signature.
    auto previewImage = preview (find ("TPCTRL_bg.png"), find ("TPCTRL_OL_mic.png"), find ("TPCTRL_OL_mix.png"),
                                 find ("TPCTRL_OL_hp.png"), find ("TPCTRL_mute_0.png"), find ("TPCTRL_caps_1.png"),
                                 find ("TPCTRL_off_0.png"), find ("TPCTRL_mon_0.png"));
    // Appended only once the preview is finished, because push_back may reallocate and invalidate
    // the references that find returned.
    pictures.push_back ({ "TPCTRL_preview.png", std::move (previewImage) });
    return pictures;
}
} // namespace tessaphone::controlartwork
