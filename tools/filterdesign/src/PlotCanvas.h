// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaphone::filterdesign
{

struct Colour
{
    std::uint8_t r, g, b;
};

// A small RGB raster with anti-aliased lines, rectangles and bitmap-font text, saved as PNG.
class PlotCanvas
{
public:
    PlotCanvas (int width, int height, Colour background);

    int width() const { return width_; }
    int height() const { return height_; }

    // Restricts drawing to a rectangle (inclusive-exclusive pixel bounds).
    void setClip (double left, double top, double right, double bottom);
    void resetClip();

    void fillRect (double left, double top, double right, double bottom, Colour colour);

    // Line of the given width; with dash > 0 it is drawn as dashes of that length.
    void line (double x0, double y0, double x1, double y1, Colour colour, double width, double dash = 0.0);

    // Connected line through the points (x, y pairs); dashes continue across segments.
    void polyline (const std::vector<std::pair<double, double>>& points, Colour colour, double width, double dash = 0.0);

    // Text with its top-left corner at (x, y), each font pixel drawn as scale x scale.
    void text (double x, double y, const std::string& s, Colour colour, int scale);

    // Text rotated a quarter turn counter-clockwise, reading upward, its baseline at x and
    // its first character at y (bottom end).
    void verticalText (double x, double y, const std::string& s, Colour colour, int scale);

    static double textWidth (const std::string& s, int scale);
    static double textHeight (int scale);

    void savePng (const std::string& path) const;

private:
    void blend (int x, int y, Colour colour, double alpha);
    void segment (double x0, double y0, double x1, double y1, Colour colour, double width);

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_; // RGB, row-major
    double clipLeft_, clipTop_, clipRight_, clipBottom_;
};

} // namespace tessaphone::filterdesign
