// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window's side panels are: each of the playlists panel, the filters editor,
// the sort editor and the metadata panel is hidden, floating in a panel window of its own
// (a tool window kept above the main window), or, for the playlists panel and the filters
// editor, docked into the split view left or right of the content. The host holds each
// panel's widget for as long as the window lives and only ever moves it: a panel window is
// emptied before it goes, so no panel is deleted with the window that showed it. Frames are
// read and written through the owner, in the stored convention (relative to the main
// window's bottom-left corner, y up). A panel that leaves the main window (hidden, or off to a
// window of its own) while the keyboard is in it gives the keyboard back to where it was in
// the main window before, or to the content; so does Escape in a panel.
// A floating panel never hides what it lies over where the window has room: the content gives
// up the band the panel covers at its left or right edge as far as the page keeps its least
// width (in a narrower window the panel lies over the page's right part); a panel that would
// reach over the header or the transport is closed through the owner.
// Panels floating at once lie side by side from the content's right edge where the page keeps a
// readable width beside them (else one above the other there), none over another; one opened
// after them that has no room either way waits, its window hidden and its placement kept, until
// they leave it room. The panel
// windows follow the main window: kept at its content's right edge when it is moved or
// resized, hidden while it is hidden or minimised, shown above it again when it comes back.
// Main thread.

#include "ui/main/SidePanels.h"

#include <memory>
#include <vector>

class QWidget;

namespace Corvelane::Ui {

class SidePanelOwner;
class SplitView;

class SidePanelHost {
public:
    // `split` holds the source list (its first pane) and `content`; they and the owner
    // outlive the host.
    SidePanelHost(SidePanelOwner& owner, SplitView& split, QWidget& content);
    ~SidePanelHost();
    SidePanelHost(const SidePanelHost&) = delete;
    SidePanelHost& operator=(const SidePanelHost&) = delete;

    // The widget that shows `panel` wherever it goes; the host keeps it from now on (one set
    // before replaces it and is deleted later). It takes the panel's current placement.
    void setPanel(SidePanel panel, QWidget* widget);
    QWidget* panel(SidePanel panel) const;

    // Moves `panel` to `placement` (0 hidden, 1 floating, 2 docked left, 3 docked right; the
    // sort editor and the metadata panel float or hide). Taking it away stores where it was:
    // a panel window's frame, or a docked pane's width in place of the stored width. False,
    // and nothing done, for the placement it already has or one it cannot take.
    bool place(SidePanel panel, int placement);
    int placement(SidePanel panel) const;
    // The panel window of a floating panel; null otherwise.
    QWidget* panelWindow(SidePanel panel) const;

    // The panels on show, docked or floating, in the order of SidePanel.
    std::vector<QWidget*> shownPanels() const;
    // Gives the keyboard to the first control of `panel` (its window made the active one);
    // false when it is hidden, its window is not on show, or it has no control yet.
    bool focusPanel(SidePanel panel);
    // From a panel that has the keyboard, back to where it was in the main window before.
    void giveBackFocus();

    // While the main window shows a popup over its content, or its settings page, the panel
    // windows (kept above the main window) step aside so that nothing lies over the popup or
    // the settings' buttons; they come back when neither shows.
    enum class Cover { popup = 1, settingsPage = 2 };
    void setCovered(Cover by, bool covered);

    // A floating panel with nothing to show on the page the window shows steps aside, its
    // window hidden and its placement kept, and comes back where it goes beside the others
    // once it has something again.
    void setAside(SidePanel panel, bool aside);

    // Stores every floating panel's frame and every docked pane's width (at quit), leaving
    // the panels where they are.
    void saveFrames();

private:
    struct Slot;
    struct State;
    Slot& m_slot(SidePanel panel);
    const Slot& m_slot(SidePanel panel) const;
    int m_otherPlacement(SidePanel panel) const;
    // The widget back on the hidden holder, out of any split view or window.
    void m_park(QWidget* widget);
    void m_takeAway(SidePanel panel);
    void m_float(SidePanel panel);
    QRect m_floatingFrame(SidePanel panel) const;
    void m_arrangeFloating();
    QRect m_ownFrame(const Slot& slot) const;
    int m_pageLeast(int least) const;
    void m_mainWindowShown();
    void m_mainWindowAway(bool away);
    // The main window moved or resized, or its page changed: the floating panels stay at the
    // content's right edge, inside the window, and room is made again.
    void m_followMainWindow();
    // The content's margins under the floating panels; with `closeWhereNone`, panels that
    // leave no room are closed, the last floated first.
    void m_makeRoom(bool closeWhereNone);
    void m_showFloatingWindows();
    void m_dock(SidePanel panel, int placement);
    QRect m_onScreen(const QWidget& widget) const;
    bool m_inPanel(const QWidget* widget) const;
    bool m_covered = false;
    int m_coveredBy = 0;
    // The main window is hidden or minimised (the mini player shows instead).
    bool m_away = false;
    void m_giveBackFocus(QWidget* target);

    SidePanelOwner& m_owner;
    QWidget& m_mainWindow;
    SplitView& m_split;
    QWidget& m_content;
    std::unique_ptr<State> m_state;
};

}  // namespace Corvelane::Ui
