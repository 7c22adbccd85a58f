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
    QRect frame;
    defaultWidth = std::max(defaultWidth, least.width());
    if (stored.width > 0 && stored.height > 0) {
        const int width = std::max(int(std::lround(stored.width)), least.width());
        // No taller than the split view, so that it can lie between the header and the
        // transport; a panel's content scrolls in a window shorter than itself.
        int height = int(std::lround(stored.height));
        if (splitView.height() > 0) height = std::min(height, splitView.height());
        height = std::max(height, least.height());
        const int mainBottom = mainWindow.y() + mainWindow.height();
        frame = QRect(mainWindow.x() + int(std::lround(stored.x)), mainBottom - int(std::lround(stored.y)) - height, width,
                      height);
        // After a change of displays: at the free area's bottom-left corner, its size kept.
        if (!visible.contains(frame)) frame.moveTo(visible.x(), visible.y() + visible.height() - height);
    } else {
        const int height = std::max(int(std::lround(0.8 * splitView.height())), least.height());
        frame = QRect(splitView.x() + splitView.width() - defaultWidth, splitView.y(), defaultWidth, height);
    }
    // Never over the header's controls (one of them opened the panel), the transport's below
    // the split view, nor the sidebar: between the first two and at the content's right edge,
    // below the header buttons that open panels, so the content's first columns and tiles (an
    // album the panel is about to edit) stay in view. Kept on the free area where it can be.
    const QRect header(mainWindow.x(), mainWindow.y(), mainWindow.width(), splitView.y() - mainWindow.y());
    const int splitBottom = splitView.y() + splitView.height();
    const QRect transport(mainWindow.x(), splitBottom, mainWindow.width(), mainWindow.y() + mainWindow.height() - splitBottom);
    if (frame.intersects(header)) frame.moveTop(splitView.y());
    if (frame.intersects(transport)) frame.moveTop(std::max(splitView.y(), splitBottom - frame.height()));
    if (!sourceList.isEmpty() && frame.intersects(sourceList))
        frame.moveLeft(std::max(sourceList.x() + sourceList.width(), splitView.x() + splitView.width() - frame.width()));
    if (frame.bottom() > visible.bottom()) frame.moveBottom(std::max(visible.bottom(), splitView.y() + frame.height() - 1));
    if (frame.right() > visible.right()) frame.moveRight(visible.right());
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
