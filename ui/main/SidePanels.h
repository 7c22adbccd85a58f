// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window's side panels go: the pane a docked playlists panel or filters editor
// takes in the main split view, and the frames of floating panels, kept relative to the main
// window's bottom-left corner with y growing upwards so that a panel follows the window from
// one run to the next. Plain arithmetic, in screen coordinates with y growing downwards
// elsewhere. Main thread.

#include "library/preferences/PreferenceText.h"

#include <QRect>

namespace Corvelane::Ui {

// The sort editor and the metadata panel only float or hide.
enum class SidePanel { playlists, filters, sort, metadata };
// A panel's placement: 0 hidden, 1 floating, 2 docked left, 3 docked right.
inline constexpr int kPanelHidden = 0, kPanelFloating = 1, kPanelDockedLeft = 2, kPanelDockedRight = 3;

// The pane of the split view that `panel` docked as `state` (2 or 3) takes while the other
// panel is in `otherState`: the source list first, then the playlists panel and the filters
// editor docked left, the content, then the playlists panel and the filters editor docked
// right. -1 for a state that is not docked.
int dockedPaneIndex(SidePanel panel, int state, int otherState);

// The frame to store for a floating panel's window at `panel`.
Data::PreferenceRect storedPanelFrame(const QRect& panel, const QRect& mainWindow);

// The floating frame of a panel: the stored one when it has a size (moved to the visible
// area's bottom-left corner, its size kept, when the screen does not hold it whole), else
// `defaultWidth` wide and 0.8 of the split view high, at the split view's right edge with its
// top on the split view's top. Either way it never lies over the header's band, the
// transport's band below the split view or the source list: it is moved between the first two
// and, off the source list, to the split view's right edge, on the screen where the split
// view's part there holds it. It is never smaller than `least` (what the panel's layout needs:
// a window given less takes that much anyway) and it ends inside the main window
// (keptInsideWindow). Every rectangle on the screen.
QRect floatingPanelFrame(const Data::PreferenceRect& stored, const QRect& mainWindow, const QRect& visible,
                         const QRect& splitView, const QRect& sourceList, int defaultWidth, QSize least = {});

// `frame` moved left, right, up or down until it lies inside `window`; narrowed or lowered to
// the window's size only when it is wider or taller than the window.
QRect keptInsideWindow(QRect frame, const QRect& window);

// The floating width of each panel without a stored frame.
int defaultPanelWidth(SidePanel panel);

}  // namespace Corvelane::Ui
