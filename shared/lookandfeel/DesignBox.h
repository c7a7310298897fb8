// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessaphone
{
// A rectangle of a fixed-size design, in design pixels from its top-left corner. Both user
// interfaces place their controls with these, and their artwork generators paint under them.
struct DesignBox
{
    int x, y, w, h;

    constexpr int right() const noexcept { return x + w; }
    constexpr int bottom() const noexcept { return y + h; }
    constexpr float centreX() const noexcept { return (float) x + (float) w * 0.5f; }
    constexpr float centreY() const noexcept { return (float) y + (float) h * 0.5f; }
    constexpr DesignBox translated (int dx, int dy) const noexcept { return { x + dx, y + dy, w, h }; }
};
} // namespace tessaphone
