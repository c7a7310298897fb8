// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccuracyPlot.h"

#include "AccuracyCriteria.h"
#include "PlotCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessaphone::filterdesign
{

namespace
{
// Draws a 3 x 2 grid of panels, one column per order, with correlation above level. render() fixes
// the layout in pixels and, for each panel, calls drawAxes(), drawLimits() and drawCurve() in that
// order, as each paints over the one before. Panel maps frequency and value to canvas coordinates
// for all three, which keeps grid, limits and curves aligned. The figures and limits come from
// AccuracyCriteria, so the plot shows what the check tests.
constexpr Colour white { 255, 255, 255 };
constexpr Colour ink { 30, 30, 30 };
constexpr Colour grid { 222, 222, 222 };
constexpr Colour minorGrid { 240, 240, 240 };
constexpr Colour limitColour { 110, 110, 110 };

// Used for both legend and curves, which keeps the two in step. The fallback after the switch
// covers values outside the enumerators.
Colour familyColour (Family family)
{
    switch (family)
    {
        case Family::Type1: return { 31, 119, 180 };
        case Family::Type2: return { 255, 127, 14 };
        case Family::Type1LN: return { 44, 160, 44 };
        case Family::Type2LN: return { 214, 39, 40 };
    }
    return ink;
}

// Low-noise sets are dashed so that they can be told from their base family where the curves
// coincide.
double familyDash (Family family)
{
    return isLowNoise (family) ? 9.0 : 0.0;
}

std::string format (double value, int decimals)
{
    char buffer[32];
    std::snprintf (buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string frequencyLabel (double f)
{
    // No decimals are kept, so this suits whole kilohertz: 5000 gives "5k", but 1200 would give
    // "1k". drawAxes() passes 1, 2 and 5 times a power of ten.
    return f >= 1000.0 ? format (f / 1000.0, 0) + "k" : format (f, 0);
}

// One panel: a log-frequency x axis from 20 Hz to 20 kHz and a linear y axis.
struct Panel
{
    double left, top, width, height;
    double yMin, yMax;
    static constexpr double fMin = 20.0, fMax = 20000.0;

    // Equal frequency ratios take equal widths: 200 Hz lies a third of the way across, as
    // log10(10) / log10(1000) = 1/3. f must be positive.
    double x (double f) const { return left + width * std::log10 (f / fMin) / std::log10 (fMax / fMin); }
    // Canvas y grows downward, so yMax maps to the top edge. With a range of -6 to 2, a value of 0
    // lies 2/8 of the height below the top.
    double y (double v) const { return top + height * (yMax - v) / (yMax - yMin); }
};

void drawAxes (PlotCanvas& canvas, const Panel& p, double yStep, int decimals, const std::string& title, bool xLabels)
{
    // The white fill covers whatever is in the panel area, so the axes have to come before limits
    // and curves.
    canvas.fillRect (p.left, p.top, p.left + p.width, p.top + p.height, white);
    // The decades start at 10 so that the lines from 20 to 90 Hz are produced; 10 Hz itself and
    // everything above 20 kHz are skipped by the range test.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (int m = 1; m <= 9; ++m)
        {
            const double f = decade * m;
            if (f < Panel::fMin || f > Panel::fMax)
                continue;
            // Lines at 1, 2 and 5 times a decade are darker and may carry a label; labelling all
            // nine would crowd the log axis.
            const bool major = m == 1 || m == 2 || m == 5;
            canvas.line (p.x (f), p.top, p.x (f), p.top + p.height, major ? grid : minorGrid, 1.0);
            if (major && xLabels)
            {
                const std::string label = frequencyLabel (f);
                canvas.text (p.x (f) - PlotCanvas::textWidth (label, 2) / 2, p.top + p.height + 8, label, ink, 2);
            }
        }
    // Rounded rather than truncated, because the division need not be exact: (1.0 - 0.3) / 0.1 can
    // come out just below 7, and truncation would lose the top line.
    const int steps = static_cast<int> (std::lround ((p.yMax - p.yMin) / yStep));
    for (int i = 0; i <= steps; ++i)
    {
        const double v = p.yMin + i * yStep;
        canvas.line (p.left, p.y (v), p.left + p.width, p.y (v), grid, 1.0);
        const std::string label = format (v, decimals);
        canvas.text (p.left - 8 - PlotCanvas::textWidth (label, 2), p.y (v) - PlotCanvas::textHeight (2) / 2, label, ink,
                     2);
    }
    // The frame is drawn last so that it covers the ends of the grid lines and the lines on the
    // border.
    canvas.line (p.left, p.top, p.left + p.width, p.top, ink, 1.2);
    canvas.line (p.left, p.top + p.height, p.left + p.width, p.top + p.height, ink, 1.2);
    canvas.line (p.left, p.top, p.left, p.top + p.height, ink, 1.2);
    canvas.line (p.left + p.width, p.top, p.left + p.width, p.top + p.height, ink, 1.2);
    canvas.text (p.left + p.width / 2 - PlotCanvas::textWidth (title, 2) / 2, p.top - 22, title, ink, 2);
}

// Draws the limits of all families, whichever sets are plotted. Limits shared by several families
// land on the same place.
void drawLimits (PlotCanvas& canvas, const Panel& p, Metric metric, int order)
{
    canvas.setClip (p.left, p.top, p.left + p.width, p.top + p.height);
    for (Family family : allFamilies)
        for (const Criterion& c : AccuracyCriteria::forFamily (family))
        {
            if (c.metric != metric || c.order != order)
                continue;
            // An open side is infinite and has no position on the y axis, so it is skipped.
            for (double v : { c.minimum, c.maximum })
                if (std::isfinite (v))
                    canvas.line (p.x (c.lowHz), p.y (v), p.x (std::min (c.highHz, Panel::fMax)), p.y (v), limitColour, 1.5,
                                 5.0);
        }
    canvas.resetClip();
}

void drawCurve (PlotCanvas& canvas, const Panel& p, const SetEvaluation& e, Metric metric, int order)
{
    std::vector<std::pair<double, double>> points;
    for (const BandMetrics& band : e.bands)
        points.emplace_back (p.x (band.frequency), p.y (AccuracyCriteria::value (band, metric, order)));
    // Curves may leave the y range. Clipping cuts them at the panel edge, whereas clamping the
    // points would draw a false flat line there. The clip has to be reset, as later labels lie
    // outside the panel.
    canvas.setClip (p.left, p.top, p.left + p.width, p.top + p.height);
    canvas.polyline (points, familyColour (e.family), isLowNoise (e.family) ? 2.2 : 2.6, familyDash (e.family));
    canvas.resetClip();
}
} // namespace

void AccuracyPlot::render (const std::vector<SetEvaluation>& evaluations, const std::string& title,
                           const std::string& path)
{
    const int width = 1600, height = 1020;
    PlotCanvas canvas (width, height, { 250, 250, 250 });

    const double left = 120, right = 30, top = 170, bottom = 90, gapX = 70, gapY = 110;
    // Three panels and two gaps fill the width between the margins: (1600 - 120 - 30 - 140) / 3 =
    // 436.7 pixels. Likewise, two rows and one gap give (1020 - 170 - 90 - 110) / 2 = 325.
    const double panelWidth = (width - left - right - 2 * gapX) / 3;
    const double panelHeight = (height - top - bottom - gapY) / 2;

    canvas.text (left, 24, title, ink, 3);

    // Legend: one entry per family, then the limits.
    double lx = left;
    const double ly = 78;
    for (const SetEvaluation& e : evaluations)
    {
        canvas.line (lx, ly, lx + 50, ly, familyColour (e.family), isLowNoise (e.family) ? 2.2 : 2.6,
                     familyDash (e.family));
        const std::string name = familyName (e.family);
        canvas.text (lx + 60, ly - PlotCanvas::textHeight (2) / 2, name, ink, 2);
        // Moves past the 50-pixel sample, the 10-pixel gap and the name, then leaves 40 pixels, so
        // entries follow each other whatever the name length.
        lx += 60 + PlotCanvas::textWidth (name, 2) + 40;
    }
    canvas.line (lx, ly, lx + 50, ly, limitColour, 1.5, 5.0);
    canvas.text (lx + 60, ly - PlotCanvas::textHeight (2) / 2, "required limits (all families)", ink, 2);
    canvas.text (left, ly + 22,
                 "Rows W, Y, Z, X of the LN sets equal those of their base family; the LN sets differ in order 2 only.",
                 { 90, 90, 90 }, 2);

    const char* orderTitles[3] = { "Order 0 (W)", "Order 1 (Y, Z, X)", "Order 2 (V, T, S, U)" };
    for (int order = 0; order < 3; ++order)
    {
        const double x0 = left + order * (panelWidth + gapX);
        // Values below 0.3 fall outside this panel and are clipped.
        const Panel correlation { x0, top, panelWidth, panelHeight, 0.3, 1.0 };
        const Panel level { x0, top + panelHeight + gapY, panelWidth, panelHeight, -6.0, 2.0 };
        drawAxes (canvas, correlation, 0.1, 1, orderTitles[order], true);
        drawAxes (canvas, level, 1.0, 0, orderTitles[order], true);
        drawLimits (canvas, correlation, Metric::Correlation, order);
        drawLimits (canvas, level, Metric::Level, order);
        for (const SetEvaluation& e : evaluations)
        {
            drawCurve (canvas, correlation, e, Metric::Correlation, order);
            drawCurve (canvas, level, e, Metric::Level, order);
        }
        for (const Panel* p : { &correlation, &level })
        {
            const std::string label = "Frequency (Hz)";
            canvas.text (p->left + p->width / 2 - PlotCanvas::textWidth (label, 2) / 2, p->top + p->height + 32, label,
                         ink, 2);
        }
    }
    const std::string correlationLabel = "Spatial correlation";
    const std::string levelLabel = "Level re ideal harmonics (dB)";
    // Starts half a text length below the panel's middle, which centres text that runs upward.
    canvas.verticalText (30, top + panelHeight / 2 + PlotCanvas::textWidth (correlationLabel, 2) / 2, correlationLabel,
                         ink, 2);
    canvas.verticalText (30, top + panelHeight + gapY + panelHeight / 2 + PlotCanvas::textWidth (levelLabel, 2) / 2,
                         levelLabel, ink, 2);
    canvas.savePng (path);
}

} // namespace tessaphone::filterdesign
