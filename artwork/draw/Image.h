// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An image of the artwork: a size in points and a handler that paints its content in the frame
// (0, 0, width, height), y up. Building one paints nothing; drawing it into a destination
// rectangle clips to that rectangle, maps the image's frame onto it and calls the handler, which
// ignores where it is shown. An image never changes once built; copies share it, and with it the
// renderings the painter backend keeps of it (renderedImage, PainterCanvas.h). An image of no
// width or no height, or without a handler, is empty: valid, and it draws nothing.

#include "artwork/draw/Canvas.h"
#include "artwork/draw/Geometry.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Corvelane::Artwork {

// The renderings the painter backend keeps of an image, one per pixel size and ratio.
struct ImageRenderings;

class Image {
public:
    using Handler = std::function<void(Canvas& canvas, const Rect& frame)>;

    Image() = default;
    Image(double width, double height, Handler handler);

    double width() const { return m_state ? m_state->width : 0; }
    double height() const { return m_state ? m_state->height : 0; }
    bool isEmpty() const { return !m_state || !(m_state->width > 0) || !(m_state->height > 0) || !m_state->handler; }

    // The image shown in `destination`: clipped to it, its frame scaled onto it, the handler
    // called once with (0, 0, width, height). The canvas is left as it was found. An empty image,
    // or an empty destination, draws nothing.
    void draw(Canvas& canvas, const Rect& destination) const;

private:
    friend struct ImageRenderingsAccess;
    struct State {
        double width = 0;
        double height = 0;
        Handler handler;
        mutable std::mutex mutex;
        mutable std::shared_ptr<ImageRenderings> renderings;
    };
    std::shared_ptr<const State> m_state;
};

}  // namespace Corvelane::Artwork
