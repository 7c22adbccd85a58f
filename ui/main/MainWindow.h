// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the header (back, forward, play queue, history, settings, the zoom slider
// and the search field with its suggestions), the sidebar pane beside the content, the
// transport bar, the info line and the background-operation line, and the menus. The window
// shell exists from the launch; the root view (sidebar, content, transport bar) is built in
// the ready state. Window decorations stay the window manager's.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace Corvelane::Controller {
class TransportView;
}

namespace Corvelane::Ui {

class MainWindowHost;
class PlayerWindows;
class SidePanelFrame;
class SidePanelHost;
enum class SidePanel;

class MainWindow {
public:
    explicit MainWindow(MainWindowHost& host);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    QWidget* widget() const;
    // The sidebar at "SourcesPanelWidth", the content and the transport bar. Once.
    void buildRootView();
    void show();
    void raise();
    // The player, the history or the page changed: the menus, the header and the transport
    // bar follow at once (shortcuts of a disabled item do not fire).
    void stateChanged();
    // The content area shows `page` (a page of the history); one given before the root view
    // exists is shown once it does.
    void showPage(QWidget* page);
    // The transport bar as the bridge's view; null before the root view. The window owns it:
    // the bar itself leaves the bridge when it goes.
    std::shared_ptr<Controller::TransportView> transportView() const;
    // The switch between this window and the mini player; null before the root view.
    PlayerWindows* playerWindows() const;
    // Empty hides the line.
    void setInfoLine(const std::string& text);
    void setBackgroundOperation(const std::string& text);
    // The bar beside the background-operation line, 0 to 1.
    void setBackgroundProgress(double fraction);
    // The dimmed layer over the window's content that holds its popup; made on first use and
    // shown by it, hidden again by hidePopupLayer.
    QWidget* popupLayer();
    void hidePopupLayer();
    // Where the side panels are; null before the root view.
    SidePanelHost* sidePanels() const;
    // The frame of the playlists panel or the metadata panel (null for the other panels, and
    // before the root view).
    SidePanelFrame* panelFrame(SidePanel panel) const;
    // Puts `content` in the playlists panel's or the metadata panel's frame, in place of the
    // one before; the window owns it from now on. One given before the root view waits for it.
    void setPanelContent(SidePanel panel, QWidget* content);
    // Shown and not minimised.
    bool onScreen() const;
    // Called each time the window comes back on screen (shown again, or no longer minimised).
    void setReturnHandler(std::function<void()> handler);
    // What the window keeps between runs ("SourcesPanelWidth", the mini player's place),
    // written at quit.
    void saveState();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Ui
