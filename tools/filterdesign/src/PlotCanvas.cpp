// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotCanvas.h"

#include "BitmapFont.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tessaphone::filterdesign
{

// Draws anti-aliased shapes and bitmap text into an 8-bit RGB buffer in memory and writes it out
// as a PNG. Shapes and glyphs reduce to per-pixel coverage values passed to blend(), the single
// place that tests the clip rectangle and mixes colours. Lines pass through polyline(), which cuts
// dashes, to segment(), which computes coverage. Drawing is immediate, so later calls paint over
// earlier ones and a clip affects only what is drawn after it.
PlotCanvas::PlotCanvas (int width, int height, Colour background)
    : width_ (width), height_ (height), pixels_ (static_cast<std::size_t> (width) * static_cast<std::size_t> (height) * 3u)
{
    // Has to come before the fill, because blend() drops pixels outside the clip.
    resetClip();
    fillRect (0, 0, width, height, background);
}

// Intersects the request with the canvas, so a pixel that passes the clip test in blend() is also
// a valid index into pixels_. If the two do not overlap, nothing is drawn.
void PlotCanvas::setClip (double left, double top, double right, double bottom)
{
    clipLeft_ = std::max (0.0, left);
    clipTop_ = std::max (0.0, top);
    clipRight_ = std::min (static_cast<double> (width_), right);
    clipBottom_ = std::min (static_cast<double> (height_), bottom);
}

void PlotCanvas::resetClip()
{
    setClip (0, 0, width_, height_);
}

void PlotCanvas::blend (int x, int y, Colour colour, double alpha)
{
    // Left and top are inclusive, right and bottom exclusive. Pixels are tested by their integer
    // corner, so a clip starting at 10.5 drops pixel 10 and keeps 11.
    if (x < clipLeft_ || x >= clipRight_ || y < clipTop_ || y >= clipBottom_ || alpha <= 0.0)
        return;
    alpha = std::min (alpha, 1.0);
    std::uint8_t* p =
        &pixels_[(static_cast<std::size_t> (y) * static_cast<std::size_t> (width_) + static_cast<std::size_t> (x)) * 3u];
    const std::uint8_t c[3] = { colour.r, colour.g, colour.b };
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t> (std::lround (p[i] * (1.0 - alpha) + c[i] * alpha));
}

void PlotCanvas::fillRect (double left, double top, double right, double bottom, Colour colour)
{
    for (int y = static_cast<int> (std::floor (top)); y < static_cast<int> (std::ceil (bottom)); ++y)
        for (int x = static_cast<int> (std::floor (left)); x < static_cast<int> (std::ceil (right)); ++x)
        {
            // Coverage of the pixel by the rectangle, for sub-pixel edges.
            const double cx = std::min (right, x + 1.0) - std::max (left, static_cast<double> (x));
            const double cy = std::min (bottom, y + 1.0) - std::max (top, static_cast<double> (y));
            blend (x, y, colour, std::max (0.0, cx) * std::max (0.0, cy));
        }
}

void PlotCanvas::segment (double x0, double y0, double x1, double y1, Colour colour, double width)
{
    // Coverage from the distance of each pixel centre to the segment (a capsule shape).
    const double half = width / 2.0;
    // The extra pixel leaves room for the soft edge, which reaches half a pixel beyond the stroke.
    const int left = static_cast<int> (std::floor (std::min (x0, x1) - half - 1));
    const int right = static_cast<int> (std::ceil (std::max (x0, x1) + half + 1));
    const int top = static_cast<int> (std::floor (std::min (y0, y1) - half - 1));
    const int bottom = static_cast<int> (std::ceil (std::max (y0, y1) + half + 1));
    const double dx = x1 - x0, dy = y1 - y0;
    const double lengthSquared = dx * dx + dy * dy;
    for (int y = std::max (top, 0); y <= std::min (bottom, height_ - 1); ++y)
        for (int x = std::max (left, 0); x <= std::min (right, width_ - 1); ++x)
        {
            const double px = x + 0.5, py = y + 0.5;
            // Projects the pixel centre onto the segment, 0 at the start and 1 at the end.
            // Clamping t afterwards creates the round caps, and a zero-length segment becomes a
            // dot.
            double t = lengthSquared > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / lengthSquared : 0.0;
            t = std::clamp (t, 0.0, 1.0);
            const double distance = std::hypot (px - (x0 + t * dx), py - (y0 + t * dy));
            // The edge fades over one pixel: at width 1, coverage is 1 on the axis, 0.5 at
            // distance 0.5 and 0 at distance 1.
            blend (x, y, colour, std::clamp (half + 0.5 - distance, 0.0, 1.0));
        }
}

void PlotCanvas::line (double x0, double y0, double x1, double y1, Colour colour, double width, double dash)
{
    polyline ({ { x0, y0 }, { x1, y1 } }, colour, width, dash);
}

// A dash of zero or less draws solid lines, and fewer than two points draw nothing.
void PlotCanvas::polyline (const std::vector<std::pair<double, double>>& points, Colour colour, double width,
                           double dash)
{
    // Lives outside the loop so that the pattern runs on through the vertices and does not restart
    // at each point.
    double phase = 0.0; // position along the dash pattern (dash on, dash off)
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto [x0, y0] = points[i - 1];
        const auto [x1, y1] = points[i];
        const double length = std::hypot (x1 - x0, y1 - y0);
        if (dash <= 0.0)
        {
            segment (x0, y0, x1, y1, colour, width);
            continue;
        }
        double position = 0.0;
        while (position < length)
        {
            const bool on = std::fmod (phase, 2.0 * dash) < dash;
            // Stops at the next on/off boundary or at the end of the segment. With dash 4 and
            // length 10 the steps are 4 on, 4 off and 2 on, and the next segment opens with the
            // remaining 2 on.
            const double step = std::min (length - position, dash - std::fmod (phase, dash));
            if (on && length > 0.0)
            {
                const double a = position / length, b = (position + step) / length;
                segment (x0 + a * (x1 - x0), y0 + a * (y1 - y0), x0 + b * (x1 - x0), y0 + b * (y1 - y0), colour, width);
            }
            position += step;
            phase += step;
        }
    }
}

double PlotCanvas::textWidth (const std::string& s, int scale)
{
    // Each character advances by its width plus a one-column gap, and the last gap is removed. The
    // empty string is handled apart because the unsigned subtraction would wrap around.
    return s.empty() ? 0.0 : static_cast<double> (s.size() * (BitmapFont::glyphWidth + 1) - 1) * scale;
}

double PlotCanvas::textHeight (int scale)
{
    return static_cast<double> (BitmapFont::capHeight * scale);
}

// Here (x, y) is the top left corner, rounded to whole pixels so that glyph dots stay sharp.
void PlotCanvas::text (double x, double y, const std::string& s, Colour colour, int scale)
{
    const int x0 = static_cast<int> (std::lround (x)), y0 = static_cast<int> (std::lround (y));
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const auto rows = BitmapFont::glyph (s[i]);
        const int gx = x0 + static_cast<int> (i) * (BitmapFont::glyphWidth + 1) * scale;
        for (int r = 0; r < BitmapFont::glyphHeight; ++r)
            for (int c = 0; c < BitmapFont::glyphWidth; ++c)
                if (rows[static_cast<std::size_t> (r)] & (1u << (BitmapFont::glyphWidth - 1 - c)))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            blend (gx + c * scale + sx, y0 + r * scale + sy, colour, 1.0);
    }
}

// Text reads from bottom to top, starting at (x, y) as its lower left pixel.
void PlotCanvas::verticalText (double x, double y, const std::string& s, Colour colour, int scale)
{
    // Glyph column c maps to canvas row (y - c); glyph row r maps to canvas column (x + r).
    const int x0 = static_cast<int> (std::lround (x)), y0 = static_cast<int> (std::lround (y));
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const auto rows = BitmapFont::glyph (s[i]);
        const int gy = y0 - static_cast<int> (i) * (BitmapFont::glyphWidth + 1) * scale;
        for (int r = 0; r < BitmapFont::glyphHeight; ++r)
            for (int c = 0; c < BitmapFont::glyphWidth; ++c)
                if (rows[static_cast<std::size_t> (r)] & (1u << (BitmapFont::glyphWidth - 1 - c)))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            blend (x0 + r * scale + sx, gy - c * scale - sy, colour, 1.0);
    }
}

void PlotCanvas::savePng (const std::string& path) const
{
    std::FILE* file = std::fopen (path.c_str(), "wb");
    if (! file)
        throw std::runtime_error ("cannot write " + path);
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct (png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so it must run before the encoding
    // calls below. The checks before it ensure that png exists when its jump buffer is used.
    if (! png || ! info || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (file);
        throw std::runtime_error ("PNG encoding failed for " + path);
    }
    png_init_io (png, file);
    png_set_IHDR (png, info, static_cast<png_uint_32> (width_), static_cast<png_uint_32> (height_), 8, PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    // Rows go out from the top down, as packed RGB triples with no padding between rows, which is
    // the layout declared in the header.
    for (int y = 0; y < height_; ++y)
        png_write_row (png, &pixels_[static_cast<std::size_t> (y) * static_cast<std::size_t> (width_) * 3u]);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    std::fclose (file);
}

} // namespace tessaphone::filterdesign
