// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the side panels' host knows of the window the panels belong to: the window itself
// (the panel windows float over it and are its children), each panel's stored frame, and the
// two things the host tells it. The host learns of the main window only through this, so the
// window can hold the host without the host knowing the window's own type. Main thread.

#include "library/preferences/PreferenceText.h"
#include "ui/main/SidePanels.h"

class QWidget;

namespace Corvelane::Ui {

class SidePanelOwner {
public:
    // The window the panels belong to; it outlives the host.
    virtual QWidget& panelsWindow() = 0;
    // The panel's stored frame ("PlaylistsPanelPopupFrame", ...), in the stored convention
    // (relative to the window's bottom-left corner, y up); its width is also the width of
    // the docked pane.
    virtual Data::PreferenceRect panelFrame(SidePanel panel) const = 0;
    virtual void setPanelFrame(SidePanel panel, const Data::PreferenceRect& frame) = 0;
    // After every move, with the panel and its new placement.
    virtual void panelPlaced(SidePanel panel, int placement) = 0;
    // The window manager's close button of a panel window, or a window that no longer has
    // room beside the panel: the program decides where the panel goes (the panel window
    // stays until then).
    virtual void panelWindowClosed(SidePanel panel) = 0;

protected:
    ~SidePanelOwner() = default;
};

}  // namespace Corvelane::Ui
