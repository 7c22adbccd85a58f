// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The badge-like text field: its text centred on a filled rectangle with rounded corners,
// square by its natural size, its baseline aligned with neighbouring text. Only the geometry
// lives here, as pure functions; the toolkit draws what they compute.

#include <functional>
#include <string>

namespace Corvelane::Controller {

struct FieldSize {
    double width = 0;
    double height = 0;
    bool operator==(const FieldSize&) const = default;
};

struct FieldRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const FieldRect&) const = default;
};

// Where the badge and its text go for one drawing.
struct FilledFieldLayout {
    FieldRect fill;                  // the whole bounds
    double cornerRadius = 4;         // horizontal and vertical
    bool textIsDisabledColour = false;  // else white on the highlight fill
    std::string text;                // the string value, truncated when it does not fit
    FieldRect textRect;
};

// The text's size in the field's font; the truncation of a text to a width (ending in an
// ellipsis). Both come from the toolkit's text measuring.
using MeasureText = std::function<FieldSize(const std::string& text)>;
using TruncateText = std::function<std::string(const std::string& text, double maxWidth)>;

// The badge for `bounds`; `descender` is the font's (negative below the baseline). Any thread.
FilledFieldLayout filledFieldLayout(const FieldRect& bounds, const std::string& text, bool enabled, double descender,
                                    const MeasureText& measure, const TruncateText& truncate);

// A square whose side is the larger of the plain field's height + 8 and width + 12.
FieldSize filledFieldIntrinsicSize(const FieldSize& plainFieldSize);

// The baseline's distance from the top for a field of `intrinsicHeight`.
double filledFieldBaselineOffset(double intrinsicHeight, double descender);

}  // namespace Corvelane::Controller
