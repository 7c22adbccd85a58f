// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/MiniPlayerFrame.h"

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// Converts between a window's frame and the stored offset of its centre from the screen's centre,
// and keeps frames on the screen. miniPlayerFrameToSave and miniPlayerPlacement are inverses for
// the position, so a change to one needs the same change in the other. The functions hold no
// state; the helper below counts a frame that just touches the screen's edge as inside.
bool inside(const Artwork::Rect& r, const Artwork::Rect& screen)
{
    return r.minX() >= screen.minX() && r.minY() >= screen.minY() && r.maxX() <= screen.maxX() &&
           r.maxY() <= screen.maxY();
}

}  // namespace

Artwork::Rect miniPlayerPlacement(const Data::PreferenceRect& stored, double width, double height,
                                  const Artwork::Rect& screen)
{
    // On a screen from 0 to 1000, a stored x of 100 and a width of 400 give a left edge of 500 +
    // 100 - 200 = 400.
    const Artwork::Rect wanted{screen.midX() + stored.x - width / 2, screen.midY() + stored.y - height / 2, width,
                               height};
    if (inside(wanted, screen)) return wanted;
    return {screen.midX() - width / 2, screen.midY() - height / 2, width, height};
}

std::optional<Data::PreferenceRect> miniPlayerFrameToSave(const Artwork::Rect& frame, const Artwork::Rect& screen,
                                                          bool technicalPage, bool zoomed, bool fullScreen,
                                                          const Data::PreferenceRect& stored)
{
    if (fullScreen || (zoomed && !technicalPage)) return std::nullopt;
    Data::PreferenceRect saved{frame.midX() - screen.midX(), frame.midY() - screen.midY(), frame.width, frame.height};
    if (technicalPage) {
        saved.width = stored.width;
        saved.height = stored.height;
    }
    return saved;
}

Artwork::Rect windowFrameOnScreen(const Artwork::Rect& frame, const WindowMargins& margins,
                                  const Artwork::Rect& screen)
{
    if (screen.width <= 0 || screen.height <= 0) return frame;
    // In y-up points the top margin lies above maxY, the bottom one below minY.
    const double width = std::min(frame.width + margins.left + margins.right, screen.width);
    // Capping the size first keeps the upper bounds below from falling under the lower ones, which
    // std::clamp requires.
    const double height = std::min(frame.height + margins.top + margins.bottom, screen.height);
    const double x = std::clamp(frame.x - margins.left, screen.minX(), screen.maxX() - width);
    const double y = std::clamp(frame.y - margins.bottom, screen.minY(), screen.maxY() - height);
    return {x + margins.left, y + margins.bottom, width - margins.left - margins.right,
            height - margins.top - margins.bottom};
}

}  // namespace Corvelane::Ui
