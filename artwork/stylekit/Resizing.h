// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting a figure designed on a canvas rectangle into a target frame.

#include "artwork/draw/Canvas.h"
#include "artwork/draw/Geometry.h"

#include <cstdint>
#include <optional>

namespace Corvelane::Artwork {

// 0 aspect fit, 1 aspect fill, 2 stretch, 3 centre; any other value stretches.
enum ResizingBehaviour : std::int64_t { aspectFit = 0, aspectFill = 1, stretch = 2, centre = 3 };

struct Resized {
    Rect rect;          // where the canvas lands in the target
    double scaleX = 1;  // rect size over canvas size
    double scaleY = 1;
    bool operator==(const Resized&) const = default;
};

// A target equal to the canvas, or the zero rectangle, gives the canvas itself at scale 1.
// Fit and fill take the smaller or larger of |target / canvas| for both axes, centre keeps
// scale 1; the result is centred in the target. None for a canvas of zero width or height,
// which no ratio can be taken of.
std::optional<Resized> resizedRect(const Rect& canvas, const Rect& target, std::int64_t behaviour);

// Translates and scales `c` so that canvas coordinates land in the target; the caller saves
// and restores around it. False, with nothing changed, when resizedRect refuses.
bool applyResizing(Canvas& c, const Rect& canvas, const Rect& target, std::int64_t behaviour);

}  // namespace Corvelane::Artwork
