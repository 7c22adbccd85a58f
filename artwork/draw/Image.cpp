// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/Image.h"

namespace Corvelane::Artwork {

// The constructor fills a state that is const once stored, and draw maps the handler's own frame
// onto the destination between one save and restore.
Image::Image(double width, double height, Handler handler)
{
    auto state = std::make_shared<State>();
    state->width = width;
    state->height = height;
    state->handler = std::move(handler);
    m_state = std::move(state);
}

void Image::draw(Canvas& canvas, const Rect& destination) const
{
    if (isEmpty()) return;
    const Rect d = destination.standardized();
    // Written as negations so that a NaN size is turned away too.
    if (!(d.width > 0) || !(d.height > 0)) return;
    canvas.save();
    canvas.clipToRect(d);
    canvas.translate(d.x, d.y);
    // The empty check above keeps both divisors positive.
    canvas.scale(d.width / m_state->width, d.height / m_state->height);
    m_state->handler(canvas, {0, 0, m_state->width, m_state->height});
    canvas.restore();
}

}  // namespace Corvelane::Artwork
