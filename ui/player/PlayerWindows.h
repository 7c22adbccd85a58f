// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which form the player shows: the main window with its transport bar, or the mini player
// with its normal or technical page. Exactly one of the transport views is the bridge's at a
// time; a switch makes the new one current, which fills it with everything the old one
// showed. The mini player's place is read from and written to "MiniPlayerWindowFrame" (the
// centre's offset from the screen's and the size). Main thread.

#include "library/preferences/PreferenceText.h"
#include "ui/kit/Window.h"

#include <functional>
#include <memory>

class QWidget;

namespace Corvelane::Controller {
class TransportBarBridge;
}

namespace Corvelane::Ui {

class MiniPlayerWindow;
class TransportActions;
class TransportBar;
class TransportControls;

class PlayerWindows {
public:
    struct Hooks {
        // The player's bridge; null without a player.
        std::function<Controller::TransportBarBridge*()> bridge;
        std::function<Data::PreferenceRect()> readFrame;
        std::function<void(const Data::PreferenceRect&)> writeFrame;
        // The window of a top-level widget (the fake one in tests).
        std::function<std::unique_ptr<Window>(QWidget*)> windowOf = makeWidgetWindow;
    };
    // `bar` stays the main window's, which outlives this.
    PlayerWindows(QWidget* mainWindow, TransportBar* bar, std::shared_ptr<TransportActions> actions, Hooks hooks);
    ~PlayerWindows();

    // Main window → mini player (in full screen when asked), or back.
    void switchToMiniPlayer(bool fullScreen = false);
    void switchMiniPlayerToTech(bool technical);
    bool isShowingMiniPlayer() const { return m_mini != nullptr; }
    void saveMiniPlayerFrame();

    MiniPlayerWindow* miniPlayer() const { return m_mini; }
    Window* miniPlayerWindow() const { return m_miniWindow.get(); }
    Window& mainWindow() const { return *m_main; }
    // The page shown now; null without the mini player.
    TransportControls* page() const;
    // Told after every switch (the window's debug line).
    std::function<void()> switched = [] {};

private:
    void m_openMiniPlayer(bool fullScreen);
    void m_backToMainWindow();
    void m_setPage(bool technical);
    void m_place();
    void m_fullScreenChanged(bool fullScreen);
    void m_release();
    bool m_technical() const;

    QWidget* m_mainWidget;
    TransportBar* m_bar;
    std::shared_ptr<TransportActions> m_actions;
    Hooks m_hooks;
    std::unique_ptr<Window> m_main;
    MiniPlayerWindow* m_mini = nullptr;
    std::unique_ptr<Window> m_miniWindow;
    // Where the main window was when the mini player took its place: it comes back there.
    // Not when it was zoomed or in full screen (the window manager keeps those), nor when it
    // had not shown yet (a start on the mini player): the window manager places it then.
    Artwork::Rect m_mainFrame;
    WindowMargins m_mainMargins;
    bool m_mainPlaceKept = false;
    // A mini player leaving full screen before it goes: ordered out once the change is done.
    bool m_closeAfterFullScreen = false;
    MiniPlayerWindow* m_closing = nullptr;
    std::unique_ptr<Window> m_closingWindow;
};

}  // namespace Corvelane::Ui
