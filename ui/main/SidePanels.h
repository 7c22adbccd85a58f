// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window's side panels go: the pane a docked playlists panel or filters editor
// takes in the main split view, and the frames of floating panels, kept relative to the main
// window's bottom-left corner with y growing upwards so that a panel follows the window from
// one run to the next. Plain arithmetic, in screen coordinates with y growing downwards
// elsewhere. Main thread.

#include "library/preferences/PreferenceText.h"

#include <QRect>

#include <cstddef>
#include <vector>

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

// The floating frame of a panel alone. Its size is the stored one when that has a size (no
// taller than the split view), else `defaultWidth` wide and 0.8 of the split view high; never
// smaller than `least` (what the panel's layout needs: a window given less takes that much
// anyway). Its place is never the stored one: a window that grew since would leave the panel
// in the middle of its page. It opens at the split view's right edge beside the page, its top
// on the split view's top (off the header's controls and their focus marks, one of which
// opened it), kept on the free area where the split view's part there holds it, and inside
// the main window (keptInsideWindow). Every rectangle on the screen.
QRect floatingPanelFrame(const Data::PreferenceRect& stored, const QRect& mainWindow, const QRect& visible,
                         const QRect& splitView, const QRect& sourceList, int defaultWidth, QSize least = {});

// Panels float side by side only where the page keeps this much beside them: three of the
// grid's tiles with their captions, a track table's title, artist, album and time columns with
// their usual texts. Else they lie one above the other, the page keeping all but the widest.
inline constexpr int kReadablePageWidth = 480;

// The frames of panels floating at once, none over another (where the room allows) nor over the control just used in
// one, from the frames each takes alone (`alone`, floatingPanelFrame's, all at the right edge)
// in the order they opened: side by side leftwards from the right edge, the first at the
// edge, while the page keeps `pageLeast` of `room` (the part of the split view right of the
// sidebar where panels may lie); else one above the other at the right edge, the first on
// top, their heights shared out of the room's height in proportion, none below its height in
// `leastHeights`. The ones opened after those the room's height holds at their least heights
// lie side by side leftwards of that column, the page narrower, and where `room` is too narrow
// for them all, the last ones at its left edge over the one before: every panel gets a frame.
std::vector<QRect> floatingPanelFrames(const std::vector<QRect>& alone, const std::vector<int>& leastHeights,
                                       const QRect& room, int pageLeast);

// How many of the panels floating at once (`alone` and `leastHeights` as floatingPanelFrames
// takes them, in the order they opened) have room together in `room`: side by side while the
// page keeps `pageLeast`, else one above the other while their least heights fit the room's
// height. The first always counts: whether one panel fits at all is the caller's question.
std::size_t panelsWithRoom(const std::vector<QRect>& alone, const std::vector<int>& leastHeights, const QRect& room,
                           int pageLeast);

// `frame` moved left, right, up or down until it lies inside `window`; narrowed or lowered to
// the window's size only when it is wider or taller than the window.
QRect keptInsideWindow(QRect frame, const QRect& window);

// The floating width of each panel without a stored frame.
int defaultPanelWidth(SidePanel panel);

}  // namespace Corvelane::Ui
