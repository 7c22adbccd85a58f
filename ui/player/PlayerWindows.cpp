// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/PlayerWindows.h"

#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/IconButtons.h"
#include "ui/player/MiniPlayerFrame.h"
#include "ui/player/MiniPlayerNormalPage.h"
#include "ui/player/MiniPlayerTechPage.h"
#include "ui/player/MiniPlayerWindow.h"
#include "ui/player/TransportActions.h"
#include "ui/player/TransportBar.h"

#include <QPushButton>
#include <QWidget>

namespace Corvelane::Ui {

namespace {

QString switchTooltip(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

// The bridge holds views without owning them: their windows do.
std::shared_ptr<Controller::TransportView> unowned(Controller::TransportView* view)
{
    return std::shared_ptr<Controller::TransportView>(view, [](Controller::TransportView*) {});
}

}  // namespace

PlayerWindows::PlayerWindows(QWidget* mainWindow, TransportBar* bar, std::shared_ptr<TransportActions> actions,
                             Hooks hooks)
    : m_mainWidget(mainWindow), m_bar(bar), m_actions(std::move(actions)), m_hooks(std::move(hooks)), m_main(m_hooks.windowOf(mainWindow))
{
}

PlayerWindows::~PlayerWindows()
{
    if (m_mini) {
        if (auto* bridge = m_hooks.bridge()) bridge->setView(unowned(m_bar));
    }
    delete m_mini;
    delete m_closing;
}

bool PlayerWindows::m_technical() const
{
    auto* bridge = m_hooks.bridge();
    return bridge ? bridge->miniPlayerInTechMode : Util::UserDefaults::getInteger("MiniPlayerInTechMode") != 0;
}

TransportControls* PlayerWindows::page() const
{
    return m_mini ? dynamic_cast<TransportControls*>(m_mini->page()) : nullptr;
}

void PlayerWindows::switchToMiniPlayer(bool fullScreen)
{
    if (m_mini)
        m_backToMainWindow();
    else
        m_openMiniPlayer(fullScreen);
    switched();
}

void PlayerWindows::m_openMiniPlayer(bool fullScreen)
{
    m_mainFrame = m_main->frame();
    m_mainMargins = m_main->margins();
    m_mainPlaceKept = m_main->isVisible() && !m_main->isZoomed() && !m_main->isFullScreen();
    m_main->orderOut();
    m_mini = new MiniPlayerWindow;
    m_miniWindow = m_hooks.windowOf(m_mini);
    m_miniWindow->fullScreenChanged = [this](bool on) { m_fullScreenChanged(on); };
    m_mini->switchPage = [this](bool technical) {
        saveMiniPlayerFrame();
        if (m_miniWindow->isFullScreen() && technical) m_miniWindow->toggleFullScreen();
        switchMiniPlayerToTech(technical);
        switched();
    };
    m_mini->toggleFullscreen = [this] {
        if (!m_miniWindow->isFullScreen()) saveMiniPlayerFrame();
        m_miniWindow->toggleFullScreen();
    };
    m_mini->switchToMainWindow = [this] { switchToMiniPlayer(); };
    // Its popup is a quarter of the main window's width, as every help popup is.
    m_mini->helpButton()->mainWindow = [main = m_mainWidget] { return main; };
    const bool technical = m_technical();
    m_mini->techSideButton()->setChecked(technical);
    m_mini->techSideButton()->setToolTip(
        switchTooltip(technical ? "Tooltip_MiniPlayerTech_Toolbar_Switch" : "Tooltip_MiniPlayer_Toolbar_Switch"));
    m_mini->maximizeButton()->setVisible(!technical);
    m_setPage(technical);
    m_place();
    if (fullScreen && !m_miniWindow->isFullScreen()) m_mini->toggleFullscreen();
    m_miniWindow->makeKeyAndOrderFront();
}

void PlayerWindows::m_setPage(bool technical)
{
    TransportControls* page = technical ? static_cast<TransportControls*>(new MiniPlayerTechPage(m_actions))
                                        : new MiniPlayerNormalPage(m_actions);
    // The new page becomes current before the old one goes: the bridge never points at a
    // deleted view, and the new one is filled with what the old one showed.
    if (auto* bridge = m_hooks.bridge()) bridge->setView(unowned(page));
    m_mini->setPage(page);
    // The help button comes with the technical page only.
    m_mini->setHelpButtonHidden(!technical);
}

void PlayerWindows::switchMiniPlayerToTech(bool technical)
{
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", technical ? 1 : 0);
    if (auto* bridge = m_hooks.bridge()) bridge->miniPlayerInTechMode = technical;
    if (!m_mini) return;
    m_mini->techSideButton()->setChecked(technical);
    m_mini->techSideButton()->setToolTip(
        switchTooltip(technical ? "Tooltip_MiniPlayerTech_Toolbar_Switch" : "Tooltip_MiniPlayer_Toolbar_Switch"));
    m_mini->maximizeButton()->setVisible(!technical);
    if (technical && m_miniWindow->isZoomed()) {
        m_miniWindow->setZoomed(false);
        m_mini->maximizeButton()->setChecked(false);
        m_mini->maximizeButton()->setToolTip(switchTooltip("Tooltip_MiniPlayer_Toolbar_Fullscreen"));
    }
    m_setPage(technical);
    if (auto* bridge = m_hooks.bridge(); technical && bridge) {
        bridge->refreshTrackInfo();
        bridge->refreshVolume();
    }
    m_place();
}

void PlayerWindows::m_place()
{
    if (!m_mini) return;
    const Data::PreferenceRect stored = m_hooks.readFrame();
    const Artwork::Rect screen = m_main->visibleScreenFrame();
    // The page may keep a size of its own: the place is worked out for the size it took.
    m_miniWindow->setFrame({0, 0, stored.width, stored.height});
    const Artwork::Rect taken = m_miniWindow->frame();
    m_miniWindow->setFrame(miniPlayerPlacement(stored, taken.width, taken.height, screen));
}

void PlayerWindows::saveMiniPlayerFrame()
{
    if (!m_mini) return;
    const auto saved =
        miniPlayerFrameToSave(m_miniWindow->frame(), m_miniWindow->visibleScreenFrame(), m_technical(),
                              m_miniWindow->isZoomed(), m_miniWindow->isFullScreen(), m_hooks.readFrame());
    if (saved) m_hooks.writeFrame(*saved);
}

void PlayerWindows::m_backToMainWindow()
{
    saveMiniPlayerFrame();
    if (auto* bridge = m_hooks.bridge()) bridge->setView(unowned(m_bar));
    if (m_miniWindow->isFullScreen()) {
        // Ordered out once the window has left full screen; it lives until then.
        delete m_closing;
        m_closing = m_mini;
        m_closingWindow = std::move(m_miniWindow);
        m_closeAfterFullScreen = true;
        m_closingWindow->toggleFullScreen();
        m_mini = nullptr;
    } else {
        m_miniWindow->orderOut();
        m_release();
    }
    // Shown again, a window is placed anew by the window manager, wherever it likes: the main
    // window comes back where it was, on the screen as it is now (a window left partly off it,
    // a screen grown smaller meanwhile).
    if (m_mainPlaceKept)
        m_main->setFrame(windowFrameOnScreen(m_mainFrame, m_mainMargins, m_main->visibleScreenFrame()));
    m_main->makeKeyAndOrderFront();
}

void PlayerWindows::m_fullScreenChanged(bool fullScreen)
{
    if (!fullScreen && m_closeAfterFullScreen) {
        m_closeAfterFullScreen = false;
        if (m_closingWindow) m_closingWindow->orderOut();
        // Released after the call that told us: the window's own code is still on the stack.
        auto* closing = m_closing;
        m_closing = nullptr;
        if (closing) closing->deleteLater();
        return;
    }
    if (!m_mini) return;
    m_mini->maximizeButton()->setChecked(fullScreen);
    m_mini->maximizeButton()->setToolTip(
        switchTooltip(fullScreen ? "Tooltip_MiniPlayer_Toolbar_Reduce" : "Tooltip_MiniPlayer_Toolbar_Fullscreen"));
}

void PlayerWindows::m_release()
{
    m_miniWindow.reset();
    auto* mini = m_mini;
    m_mini = nullptr;
    if (mini) mini->deleteLater();
}

}  // namespace Corvelane::Ui
