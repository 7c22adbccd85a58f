// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/Geometry.h"

namespace Corvelane::Artwork {

// Shifts the origin before flipping a negative extent's sign: x 10, width -4 becomes x 6, width 4.
Rect Rect::standardized() const
{
    Rect r = *this;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

}  // namespace Corvelane::Artwork
