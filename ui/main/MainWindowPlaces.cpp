// SPDX-License-Identifier: GPL-3.0-or-later
// The places the main window logs: where the controls of a side panel and of the mini player lie,
// the form in which the scripts that drive the window read them.
#include "ui/main/MainWindowParts.h"

namespace Corvelane::Ui {

// Where a moved panel's buttons are, in the window that shows it, for the scripts that
// drive the window on a display.
void MainWindow::Impl::logPanelControls(SidePanel panel)
{
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0 || !panels) return;
    const char* names[] = {"playlists", "filters", "sort", "metadata"};
    const int placement = panels->placement(panel);
    const std::string title = "Side panel " + std::string(names[int(panel)]) + " at " + std::to_string(placement) + ":";
    QWidget* widget = panels->panel(panel);
    if (!widget || placement == kPanelHidden) {
        logMessage(title, Util::LogDebug);
        return;
    }
    QWidget* top = widget->window();
    for (auto* layout : top->findChildren<QLayout*>()) layout->activate();
    std::vector<QWidget*> controls;
    for (auto* button : widget->findChildren<QAbstractButton*>())
        if (!button->objectName().isEmpty()) controls.push_back(button);
    logMessage(placesLine(title.c_str(), controls, top), Util::LogDebug);
}

// Where the mini player's controls are, for the scripts that drive it on a display.
void MainWindow::Impl::logMiniPlayerControls()
{
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
    MiniPlayerWindow* mini = players ? players->miniPlayer() : nullptr;
    if (!mini) {
        logMessage("Mini player closed", Util::LogDebug);
        return;
    }
    for (auto* layout : mini->findChildren<QLayout*>()) layout->activate();
    logMessage(placesLine("Mini player controls:", mini->namedControls(), mini), Util::LogDebug);
}

}  // namespace Corvelane::Ui
