// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour of both windows and of the artwork drawn for them, by what it is used for.
// Constants (no start-up code), each turning into a juce::Colour where one is expected.
namespace tessaphone::palette
{
struct Colour
{
    juce::uint32 argb;

    constexpr Colour (juce::uint32 value) noexcept : argb (value) {}
    operator juce::Colour() const noexcept { return juce::Colour (argb); }
    juce::Colour brighter (float amount) const noexcept { return juce::Colour (argb).brighter (amount); }
    juce::Colour darker (float amount) const noexcept { return juce::Colour (argb).darker (amount); }
    juce::Colour withAlpha (float alpha) const noexcept { return juce::Colour (argb).withAlpha (alpha); }
};

inline constexpr Colour transparent { 0x00000000 };

// Accents: teal knobs and dials, green inputs and on-states, blue outputs; the clip light and the
// meters' peak marker.
inline constexpr Colour teal { 0xFF009F98 }, green { 0xFF00AB71 }, blue { 0xFF4F94D2 };
inline constexpr Colour clipRed { 0xFFC82B54 }, peakMarker { 0xFFFFFFFF };

// Texts and the dark grey of tracks, rings, labels and unlit lights.
inline constexpr Colour darkText { 0xFF383838 }, greyText { 0xFF828282 }, darkGrey { 0xFF3F3F3F };

// Pop-up menus: translucent dark grey (the control application's a shade more opaque).
inline constexpr Colour popupBackground { 0xB23F3F3F }, controlPopupBackground { 0xB33F3F3F };

// The control application's panel behind its picture.
inline constexpr Colour controlPanelBackground { 0xFF2D2D2D };

// The converter's window picture: a light upper panel with dark text, a near-black lower panel
// with grey text, and the accents above.
namespace editorArtwork
{
inline constexpr Colour upperTop { 0xFFF1F1EE }, upperBottom { 0xFFE3E3DF };
inline constexpr Colour upperText { darkText }, upperCaption { 0xFF6A6A68 }, upperScale { 0xFF8A8A86 };
inline constexpr Colour upperField { 0xFFFFFFFF }, upperFieldEdge { 0xFFC4C4BF };
inline constexpr Colour lowerPanel { 0xFF1C1C1C }, lowerWell { 0xFF111111 }, lowerEdge { 0xFF3A3A3A };
inline constexpr Colour lowerCaption { 0xFFA6A6A6 }, lowerScale { greyText };
inline constexpr Colour lowerField { 0xFF2B2B2B }, lowerFieldEdge { 0xFF404040 };
inline constexpr Colour chip { 0xFFAFAFAF }, chipText { darkGrey };
inline constexpr Colour skin { 0xFFE2DED8 }, hair { 0xFF55524E }, outline { darkText };
inline constexpr Colour knobFaceLight { 0xFFFFFFFF }, knobFaceDark { 0xFFE9E9E5 }, knobGroove { 0xFFD6D6D1 };
inline constexpr Colour panelSplit { 0xFF000000 }, trimGroove { 0xFF0B0B0B }, polarWell { 0xFF151515 };
inline constexpr Colour micBody { 0xFF6E6E6A }, plotGrid { 0xFFE2E2DE }, plotCurveOff { 0xFF9A9A96 };
} // namespace editorArtwork

// The control application's picture: a light upper panel with dark captions, a near-black meter
// bar, and the accents of the dials (green mic gain, teal mix, blue headphones and selector).
namespace controlArtwork
{
inline constexpr Colour upperTop { 0xFFF1F1EE }, upperBottom { 0xFFE2E2DE };
inline constexpr Colour titleText { darkText }, caption { 0xFF4E4E4C }, scale { 0xFF8A8A86 }, subtitle { 0xFF8A8A86 };
inline constexpr Colour faceLight { 0xFFFDFDFB }, faceDark { 0xFFEAEAE6 }, faceEdge { 0xFFCFCFCA }, groove { 0xFFD6D6D1 };
inline constexpr Colour fieldFill { 0xFF2A2A2A }, fieldEdge { 0xFF151515 };
inline constexpr Colour barFill { 0xFF1C1C1C }, barEdge { 0xFF3A3A3A }, barText { 0xFFA6A6A6 }, barLine { 0xFF4A4A4A };
inline constexpr Colour pillFill { 0xFF343434 }, pillEdge { 0xFF4C4C4C }, pillText { 0xFFA6A6A6 };
inline constexpr Colour blue { 0xFF42A2C8 }, ring { darkGrey };
inline constexpr Colour muteRed { 0xFFD93A32 }, muteRedDark { 0xFFA8231D };
inline constexpr Colour muteTop { 0xFF5C5C5C }, muteBottom { 0xFF393939 }, muteEdge { 0xFF262626 }, muteText { 0xFFD4D4D4 };
inline constexpr Colour versionText { greyText }, iconTop { 0xFF2A2A2A };
} // namespace controlArtwork
} // namespace tessaphone::palette
