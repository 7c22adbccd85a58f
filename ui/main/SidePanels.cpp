// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/SidePanels.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

int dockedPaneIndex(SidePanel panel, int state, int otherState)
{
    if (panel != SidePanel::playlists && panel != SidePanel::filters) return -1;
    const bool otherLeft = otherState == kPanelDockedLeft;
    const bool otherDocked = otherLeft || otherState == kPanelDockedRight;
    if (state == kPanelDockedLeft) return panel == SidePanel::playlists ? 1 : (otherLeft ? 2 : 1);
    if (state == kPanelDockedRight) {
        // The content moves one pane on for each panel docked on its left; the filters
        // editor stands after a playlists panel docked right too.
        if (panel == SidePanel::playlists) return otherLeft ? 3 : 2;
        return otherDocked ? 3 : 2;
    }
    return -1;
}

Data::PreferenceRect storedPanelFrame(const QRect& panel, const QRect& mainWindow)
{
    const int mainBottom = mainWindow.y() + mainWindow.height();
    return {double(panel.x() - mainWindow.x()), double(mainBottom - (panel.y() + panel.height())), double(panel.width()),
            double(panel.height())};
}

QRect floatingPanelFrame(const Data::PreferenceRect& stored, const QRect& mainWindow, const QRect& visible,
                         const QRect& splitView, const QRect& sourceList, int defaultWidth, QSize least)
{
    int width = std::max(defaultWidth, least.width());
    int height = std::max(int(std::lround(0.8 * splitView.height())), least.height());
    if (stored.width > 0 && stored.height > 0) {
        width = std::max(int(std::lround(stored.width)), least.width());
        // No taller than the split view, so that it can lie between the header and the
        // transport; a panel's content scrolls in a window shorter than itself.
        height = int(std::lround(stored.height));
        if (splitView.height() > 0) height = std::min(height, splitView.height());
        height = std::max(height, least.height());
    }
    // Between the header's band and the transport's, right of the sidebar, at the content's
    // right edge, so that the content's first columns and tiles (an album the panel is about
    // to edit) stay in view. Kept on the free area where it can be.
    const int splitBottom = splitView.y() + splitView.height();
    const int right = std::min(splitView.right(), visible.right());
    QRect frame(right - width + 1, splitView.y(), width, height);
    if (frame.bottom() > visible.bottom()) frame.moveBottom(std::max(visible.bottom(), splitView.y() + frame.height() - 1));
    // A window moved up past the screen's top edge has its header, and the split view's top,
    // out of sight: the panel comes down onto the screen, as far as the transport lets it.
    if (frame.top() < visible.top())
        frame.moveTop(std::max(frame.top(), std::min(visible.top(), splitBottom - frame.height())));
    return keptInsideWindow(frame, mainWindow);
}

QRect keptInsideWindow(QRect frame, const QRect& window)
{
    if (window.isEmpty()) return frame;
    frame.setWidth(std::min(frame.width(), window.width()));
    frame.setHeight(std::min(frame.height(), window.height()));
    if (frame.right() > window.right()) frame.moveRight(window.right());
    if (frame.left() < window.left()) frame.moveLeft(window.left());
    if (frame.bottom() > window.bottom()) frame.moveBottom(window.bottom());
    if (frame.top() < window.top()) frame.moveTop(window.top());
    return frame;
}

std::vector<QRect> floatingPanelFrames(const std::vector<QRect>& alone, const std::vector<int>& leastHeights,
                                       const QRect& room, int pageLeast)
{
    std::vector<QRect> frames = alone;
    for (std::size_t at = 1; at < frames.size(); ++at) frames[at].moveRight(frames[at - 1].left() - 1);
    if (frames.size() < 2 || frames.back().left() - room.left() >= pageLeast) return frames;
    const auto leastOf = [&leastHeights](std::size_t at) { return at < leastHeights.size() ? leastHeights[at] : 0; };
    // No room side by side: one above the other at the right edge, as many as the room's
    // height holds at their least heights (the first always), in the room's height shared in
    // proportion to the heights they would have, none below its least.
    std::size_t stacked = 1;
    for (int heights = leastOf(0); stacked < frames.size() && heights + leastOf(stacked) <= room.height(); ++stacked)
        heights += leastOf(stacked);
    int wanted = 0;
    for (std::size_t at = 0; at < stacked; ++at) wanted += alone[at].height();
    int top = room.top();
    int columnLeft = room.right() + 1;
    for (std::size_t at = 0; at < stacked; ++at) {
        int height = alone[at].height();
        if (wanted > room.height()) {
            // What the ones below it need at least stays free for them; the last takes the rest.
            int later = 0;
            for (std::size_t below = at + 1; below < stacked; ++below) later += leastOf(below);
            const int rest = room.bottom() - top + 1 - later;
            const int share = int(std::lround(double(room.height()) * height / wanted));
            height = at + 1 == stacked ? rest : std::min(share, rest);
            height = std::max(height, leastOf(at));
        }
        frames[at] = QRect(alone[at].right() - alone[at].width() + 1, top, alone[at].width(), height);
        columnLeft = std::min(columnLeft, frames[at].left());
        top += height;
    }
    // The ones the height has no place for stand left of that column, the page narrowing
    // beside them, and over its left part where even the page's least width is not left: a
    // panel pressed always shows.
    for (std::size_t at = stacked; at < frames.size(); ++at) {
        QRect frame(0, room.top(), alone[at].width(), std::min(alone[at].height(), room.height()));
        frame.moveRight(columnLeft - 1);
        if (frame.left() < room.left()) frame.moveLeft(room.left());
        frames[at] = frame;
        columnLeft = frame.left();
    }
    return frames;
}

std::size_t panelsWithRoom(const std::vector<QRect>& alone, const std::vector<int>& leastHeights, const QRect& room,
                           int pageLeast)
{
    for (std::size_t count = alone.size(); count > 1; --count) {
        int left = alone[0].left();
        int heights = 0;
        for (std::size_t at = 0; at < count; ++at) {
            if (at > 0) left -= alone[at].width();
            heights += at < leastHeights.size() ? leastHeights[at] : 0;
        }
        if (left - room.left() >= pageLeast || heights <= room.height()) return count;
    }
    return alone.empty() ? 0 : 1;
}

int defaultPanelWidth(SidePanel panel)
{
    switch (panel) {
    case SidePanel::playlists: return 350;
    case SidePanel::metadata: return 400;
    case SidePanel::filters:
    case SidePanel::sort: break;
    }
    return 200;
}

}  // namespace Corvelane::Ui
