// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the main window share: its measures and text helpers, the shell window and
// the popup layer, and the state behind MainWindow. Only the window's own files include it.
#pragma once

#include "ui/main/MainWindow.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/HeaderSlider.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/Labels.h"
#include "ui/controls/TextViews.h"
#include "ui/controls/SuggestionsWindow.h"
#include "presenters/pages/PageViewSpecs.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Alert.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/DelayedPerform.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/Look.h"
#include "ui/kit/SplitView.h"
#include "ui/kit/ValidatedMenu.h"
#include "ui/main/MainWindowHost.h"
#include "ui/kit/EditTarget.h"
#include "ui/main/MenuCommands.h"
#include "ui/main/SidePanelFrame.h"
#include "ui/main/SidePanelHost.h"
#include "ui/main/SidePanelOwner.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "ui/player/MiniPlayerWindow.h"
#include "ui/player/PlayerWindows.h"
#include "ui/player/TransportBar.h"
#include "ui/playlists/PlaylistsOutline.h"
#include "ui/playlists/PlaylistsPane.h"
#include "ui/playlists/SelectedPlaylistBoxView.h"
#include "ui/sidebar/SourceListOutline.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QFontInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

// Named rather than anonymous: the window's files share these.
namespace MainWindowParts {

// Keyboard and wheel changes of the zoom slider end when no change follows for this long;
// a drag ends when the slider is released.
constexpr std::chrono::milliseconds kZoomSettle{250};
// "SourcesPanelWidth" when the stored text does not parse.
constexpr double kFallbackPanelWidth = 150.0;
constexpr int kSidebarMinimum = 40;
// The sidebar's and the page's least height: a page title, the column header and a few rows,
// and the sidebar's first section. With the header's and the transport's own least sizes it
// makes the window's smallest size, at which nothing lies over anything else.
constexpr int kContentMinimumHeight = 240;
// The header band's height, its controls centred in it.
constexpr int kHeaderHeight = 40;

// A text of the program's own, not a translated one.
QString text(const char* t);

// Texts of the help table (tooltips).
QString helpText(const char* key);

// A drawn button at its drawing's size; the label stays its accessible text.
template <class B>
B* headerButton(B* b, const char* name, const char* label, const QString& tip)
{
    b->setObjectName(text(name));
    b->setText(text(label));
    b->setToolTip(tip);
    // Tab reaches it; a click leaves the keyboard where it was.
    b->setFocusPolicy(Qt::TabFocus);
    b->setFixedSize(b->sizeHint());
    return b;
}

}  // namespace MainWindowParts

// Named rather than anonymous: MainWindow::Impl holds these, and a class of the named
// namespace may not hold a member whose type only one translation unit can name.
namespace MainWindowParts {

// Closing the window is a quit request like any other: the program decides when it ends.
class ShellWindow final : public QMainWindow, public SearchStarter {
public:
    explicit ShellWindow(MainWindowHost& host) : m_host(host) {}
    std::function<void()> returned;
    // A click on the header's search background.
    std::function<void()> searchAsked;
    void startSearch(QWidget*) override
    {
        if (searchAsked) searchAsked();
    }
    bool onScreen() const { return isVisible() && !isMinimized(); }
    // The widgets Tab goes through, in order; unset, the toolkit's chain. Told of each stop.
    std::function<std::vector<QWidget*>()> tabCycle;
    std::function<void(QWidget*)> tabbed;
    // A page opening takes the keyboard once it shows.
    bool pageTakesKeyboard = false;
    // The appearance switched: what the window colours for itself is coloured again.
    std::function<void()> paletteChanged;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange && paletteChanged) paletteChanged();
        // The space bar is the window's play key, but a focused button or check box presses
        // itself with it first.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QWidget* focused = QApplication::focusWidget();
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && focused && isAncestorOf(focused) &&
                takesSpace(*focused)) {
                event->accept();
                return true;
            }
        }
        const bool done = QMainWindow::event(event);
        // The layout answered its request before this: its least size is known.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
            event->type() == QEvent::ScreenChangeInternal)
            fitLeastSizeToScreen();
        return done;
    }
    // The least size the layout asks for, cut to the screen's free area: at a large scale
    // factor it is wider than the screen, and a window wider than its screen is never seen
    // whole. Where it fits, the layout's own again.
    void fitLeastSizeToScreen()
    {
        const QScreen* display = screen();
        if (!layout() || !display) return;
        const QSize wanted = layout()->totalMinimumSize();
        const QSize fitted = wanted.boundedTo(display->availableGeometry().size());
        if (fitted != wanted) {
            m_leastSizeCut = true;
            if (minimumSize() != fitted) setMinimumSize(fitted);
        } else if (m_leastSizeCut) {
            m_leastSizeCut = false;
            setMinimumSize(0, 0);
            layout()->activate();
        }
    }
    bool focusNextPrevChild(bool next) override
    {
        if (!tabCycle) return QMainWindow::focusNextPrevChild(next);
        // A control the opening page turns off (a header button the page has no use for) would
        // hand the keyboard on to the next stop, which a reader is told before the page's own
        // control: it stays there until the page takes it. Once: a Tab after goes on.
        if (const QWidget* focused = QApplication::focusWidget(); pageTakesKeyboard && focused && !focused->isEnabled()) {
            pageTakesKeyboard = false;
            return true;
        }
        // An empty cycle (a popup without controls) keeps the keyboard where it is.
        if (QWidget* to = nextTabStop(tabCycle(), QApplication::focusWidget(), next)) {
            focusByTab(*to, next);
            if (tabbed) tabbed(to);
        }
        return true;
    }
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        comeBack();
    }
    void hideEvent(QHideEvent* event) override
    {
        QMainWindow::hideEvent(event);
        m_wasOnScreen = false;
    }
    void changeEvent(QEvent* event) override
    {
        QMainWindow::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) comeBack();
    }
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        logMessage("Quit on closing the main window", Util::LogInfo);
        m_host.quit();
    }

private:
    // Once per return: a popup kept for the window shows when the window does.
    void comeBack()
    {
        const bool now = onScreen();
        if (now && !m_wasOnScreen && returned) {
            const auto handler = returned;
            handler();
        }
        m_wasOnScreen = now;
    }

    // The least size is ours, cut to the screen, not the layout's.
    bool m_leastSizeCut = false;
    MainWindowHost& m_host;
    bool m_wasOnScreen = false;
};

// The dimmed layer over the content: it covers the central widget and follows its size.
class PopupLayer final : public QWidget {
public:
    explicit PopupLayer(QWidget* over) : QWidget(over)
    {
        setObjectName(QStringLiteral("popupLayer"));
        holdKeyboard(*this);
        setGeometry(over->rect());
        over->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QRect r = child->geometry();
                child->move((width() - r.width()) / 2, (height() - r.height()) / 2);
            }
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Black at 80 % in the dark theme, a mid grey at 80 % in the light one.
        p.fillRect(rect(), Theme::darkModeEnabled() ? QColor(0, 0, 0, 204) : QColor(102, 102, 102, 204));
    }
    // Clicks beside the popup reach nothing below it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace MainWindowParts

using MainWindowParts::kContentMinimumHeight;
using MainWindowParts::kFallbackPanelWidth;
using MainWindowParts::kHeaderHeight;
using MainWindowParts::kSidebarMinimum;
using MainWindowParts::kZoomSettle;
using MainWindowParts::headerButton;
using MainWindowParts::helpText;
using MainWindowParts::text;
using MainWindowParts::PopupLayer;
using MainWindowParts::ShellWindow;

struct MainWindow::Impl final : SidePanelOwner {
    MainWindowHost& host;
    ShellWindow* window = nullptr;
    QWidget* central = nullptr;
    QVBoxLayout* column = nullptr;
    NavBackFwButton* back = nullptr;
    NavBackFwButton* forward = nullptr;
    IconButton* playQueue = nullptr;
    IconButton* history = nullptr;
    HeaderSettingsButton* settings = nullptr;
    // The page controls (set by updateHeaderToolbar) and the panel toggles.
    IconButton* playlistsButton = nullptr;
    ArtworkButton* vignettesButton = nullptr;
    ArtworkButton* listButton = nullptr;
    ArtworkButton* sortButton = nullptr;
    // Draws the count of active filters itself, beside its pressed face.
    ArtworkButton* filterButton = nullptr;
    ArtworkButton* metadataButton = nullptr;
    QLabel* debugLogsMark = nullptr;
    // The product's wordmark in the middle of the header.
    ArtworkView* logo = nullptr;
    HeaderSlider* zoom = nullptr;
    // The search field sits on its drawn background, which shows its active look while the
    // global search page shows.
    HeaderSearchView* searchBackground = nullptr;
    QLineEdit* search = nullptr;
    Ui::SuggestionsWindow* suggestionsWindow = nullptr;
    QListWidget* suggestions = nullptr;
    // The application's transient message, floating over the content.
    TransientText* infoLine = nullptr;
    QLabel* backgroundLine = nullptr;
    QWidget* backgroundRow = nullptr;
    QProgressBar* backgroundBar = nullptr;
    QStackedWidget* content = nullptr;
    QWidget* sidebar = nullptr;
    PopupLayer* popupLayer = nullptr;
    // The page shown before the content area was built.
    QPointer<QWidget> pendingPage;
    // The keyboard's wait for the shown page's controls, while it has none yet.
    QPointer<QObject> keyboardAwaitsControls;
    std::unique_ptr<SplitView> split;
    // The side panels, and the frames of the two whose content other views give.
    std::unique_ptr<SidePanelHost> panels;
    SidePanelFrame* playlistsFrame = nullptr;
    SidePanelFrame* metadataFrame = nullptr;
    // Contents given before the root view existed.
    QPointer<QWidget> pendingPlaylistsContent;
    QPointer<QWidget> pendingMetadataContent;
    bool panelsReadyQueued = false;
    TransportBar* transport = nullptr;
    std::unique_ptr<PlayerWindows> players;
    ValidatedMenus menus;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* metadataAction = nullptr;
    // The keys that work in the mini player as in this window: the transport's and Quit. The
    // window is hidden while the mini player shows, and a shortcut answers only in a window
    // on show that holds its action.
    QList<QAction*> miniPlayerKeys;
    DelayedPerform zoomEnd;
    // Set by a deletion: the next text change closes the suggestions instead of refreshing them.
    bool skipNextSuggestion = false;
    bool rootBuilt = false;

    explicit Impl(MainWindowHost& h) : host(h) {}

    MenuState menuState() const;

    void togglePage(int viewType);

    void renameUndoItems();

    void refresh();

    void updateHeaderToolbar();

    // A header button whose command the host runs; the window then follows the new state.
    template <class B>
    void onClick(B* button, std::function<void()> run)
    {
        QObject::connect(button, &QAbstractButton::clicked, window, [this, run = std::move(run)] {
            run();
            refresh();
        });
    }

    void buildPageControls(QWidget* header);

    // A panel toggle pressed from the keyboard (a click leaves the keyboard where it was) takes
    // it into the panel it opened, once the panel has its controls.
    template <class B>
    void onPanelClick(B* button, SidePanel panel, std::function<void()> run)
    {
        QObject::connect(button, &QAbstractButton::clicked, window, [this, button, panel, run = std::move(run)] {
            // Not on the way out: a panel that asks first before it closes keeps its question
            // in front.
            const bool opening = button->hasFocus() && panels && panels->placement(panel) == kPanelHidden;
            run();
            refresh();
            if (opening) focusPanelWhenShown(panel);
        });
    }

    void focusPanelWhenShown(SidePanel panel);

    void focusNextPart(bool forward);

    void leaveView(bool forward);

    QAction* addAction(QMenu* menu, const char* name, const char* title, const QKeySequence& keys,
                       std::function<void()> run, MenuCommand command = MenuCommand::Other);

    void buildMenus();

    void exportPagePlaylist();

    void importPlaylists();

    QWidget* buildHeader();

    void zoomChanged(int value);

    void zoomEnded();

    // --- search ---

    struct SearchKeys final : public QObject {
        SearchKeys(Impl* impl, QObject* parent) : QObject(parent), m_impl(impl) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::FocusIn) {
                // The user (or the Find command) put the keyboard here; the window coming
                // back to the front does not start a search.
                // Nor does Tab passing through: typing there starts one.
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                    reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
                    m_impl->startSearch();
                return false;
            }
            if (event->type() == QEvent::FocusOut) {
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) m_impl->closeSuggestions();
                return false;
            }
            if (event->type() != QEvent::KeyPress) return false;
            return m_impl->searchKey(static_cast<QKeyEvent*>(event)->key());
        }
        Impl* m_impl;
    };

    void startSearch();

    void searchTextChanged(const QString& t);

    bool searchKey(int key);

    void updateSuggestions();

    void closeSuggestions() { suggestionsWindow->hide(); }

    void takeSuggestion();

    void buildSuggestions();

    QLabel* line(const char* name, double designSize);

    TransportBar* buildTransportBar();

    void buildSidePanels();

    QWidget& panelsWindow() override { return *window; }
    Data::PreferenceRect panelFrame(SidePanel panel) const override { return host.sidePanelFrame(panel); }
    void setPanelFrame(SidePanel panel, const Data::PreferenceRect& frame) override { host.setSidePanelFrame(panel, frame); }
    void panelPlaced(SidePanel panel, int placement) override;
    void panelWindowClosed(SidePanel panel) override { host.requestPanelPlacement(panel, kPanelHidden); }

    void logPanelControls(SidePanel panel);

    void logMiniPlayerControls();
};

}  // namespace Corvelane::Ui
