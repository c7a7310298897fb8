// SPDX-License-Identifier: GPL-3.0-or-later
#include "PeakLight.h"

// The flag picks the ellipse's colour; the early return spares repaints when the editor's timer
// feeds an unchanged state.
void PeakLight::setLit (bool shouldBeLit)
{
    if (shouldBeLit == lit)
        return;

    lit = shouldBeLit;
    repaint();
}

void PeakLight::paint (juce::Graphics& g)
{
    g.setColour (lit ? litColour : unlitColour);
    g.fillEllipse (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
}
