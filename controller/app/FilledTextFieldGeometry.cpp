// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/FilledTextFieldGeometry.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

// Room left on each side of the text, in points (4 + 4).
constexpr double kHorizontalMargin = 8;

}  // namespace

FilledFieldLayout filledFieldLayout(const FieldRect& bounds, const std::string& text, bool enabled, double descender,
                                    const MeasureText& measure, const TruncateText& truncate)
{
    FilledFieldLayout layout;
    layout.fill = bounds;
    layout.textIsDisabledColour = !enabled;
    layout.text = text;
    // Empty text is never measured; it counts as zero by zero.
    FieldSize size = text.empty() ? FieldSize{} : measure(text);
    const double room = bounds.width - kHorizontalMargin;
    // With bounds 50 wide the room is 42: text 42 wide stays whole, 43 is truncated and measured
    // again, since the centring needs the final width.
    if (size.width > room) {
        layout.text = truncate(text, room);
        size = layout.text.empty() ? FieldSize{} : measure(layout.text);
    }
    layout.textRect.x = (bounds.width - size.width) * 0.5 + bounds.x;
    // A negative descender lowers y by half its size: height 20, text 14 and descender -4 give an
    // offset of 1, not 3.
    layout.textRect.y = (bounds.height - size.height + descender) * 0.5 + bounds.y;
    layout.textRect.width = size.width;
    layout.textRect.height = size.height;
    return layout;
}

FieldSize filledFieldIntrinsicSize(const FieldSize& plainFieldSize)
{
    // A plain field 30 wide and 16 high gives max(24, 42), a side of 42.
    const double side = std::max(plainFieldSize.height + 8, plainFieldSize.width + 12);
    return {side, side};
}

double filledFieldBaselineOffset(double intrinsicHeight, double descender)
{
    // Subtracting a negative descender adds to the distance: height 42 and descender -4 give 25.5.
    return intrinsicHeight * 0.5 + 0.5 - descender;
}

}  // namespace Corvelane::Controller
