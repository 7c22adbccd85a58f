// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/stylekit/Resizing.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Artwork {

std::optional<Resized> resizedRect(const Rect& canvasIn, const Rect& targetIn, std::int64_t behaviour)
{
    const Rect canvas = canvasIn.standardized();
    if (canvas.width == 0 || canvas.height == 0) return std::nullopt;
    // The test uses the rectangles as passed, so a canvas with a negative size given as its own
    // target also ends here and comes back standardised.
    if (targetIn == canvasIn || targetIn.isZero()) return Resized{canvas, 1, 1};
    const Rect target = targetIn.standardized();
    double sx = 1, sy = 1;
    if (behaviour != centre) {
        sx = std::abs(target.width / canvas.width);
        sy = std::abs(target.height / canvas.height);
        if (behaviour == aspectFit) sx = sy = std::min(sx, sy);
        if (behaviour == aspectFill) sx = sy = std::max(sx, sy);
    }
    Rect r;
    r.width = canvas.width * sx;
    r.height = canvas.height * sy;
    // Half the leftover goes on each side. A 20 by 10 canvas fitted into 100 by 100 gets scale
    // min(5, 10) = 5, height 50 and y offset 25; with fill the leftover can be negative, which
    // shares the overhang.
    r.x = target.x + (target.width - r.width) / 2;
    r.y = target.y + (target.height - r.height) / 2;
    return Resized{r, r.width / canvas.width, r.height / canvas.height};
}

bool applyResizing(Canvas& c, const Rect& canvas, const Rect& target, std::int64_t behaviour)
{
    const auto r = resizedRect(canvas, target, behaviour);
    if (!r) return false;
    // Moving first keeps the offset in target units, unscaled.
    c.translate(r->rect.x, r->rect.y);
    c.scale(r->scaleX, r->scaleY);
    return true;
}

}  // namespace Corvelane::Artwork
