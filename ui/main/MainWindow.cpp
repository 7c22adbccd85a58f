// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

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

QString text(const char* t)
{
    return QString::fromUtf8(t);
}

}  // namespace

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

protected:
    bool event(QEvent* event) override
    {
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

using MainWindowParts::PopupLayer;
using MainWindowParts::ShellWindow;

namespace {

// Texts of the help table (tooltips).
QString helpText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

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

}  // namespace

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

    MenuState menuState() const
    {
        MenuState s;
        s.transportBits = host.transportBits();
        s.hasPlayer = true;
        s.backEnabled = host.backEnabled();
        s.forwardEnabled = host.forwardEnabled();
        if (const auto* target = EditTarget::focused()) {
            s.canCut = target->canEdit(EditTarget::Command::Cut);
            s.canCopy = target->canEdit(EditTarget::Command::Copy);
            s.canPaste = target->canEdit(EditTarget::Command::Paste);
            s.canRemove = target->canEdit(EditTarget::Command::Remove);
        }
        return s;
    }

    // A header button that opens a page; pressed again on its own page, it goes back.
    void togglePage(int viewType)
    {
        if (host.currentViewType() == viewType)
            host.navigateBack();
        else
            host.openPage(viewType);
        refresh();
    }

    // "Undo <name>" and "Redo <name>", the bare word when there is nothing to name.
    void renameUndoItems()
    {
        const auto title = [](const char* key, const std::string& name, const char* bare) {
            return name.empty() ? text(bare)
                                : QString::fromStdString(Util::fillPlaceholders(Util::localizedString(key), {name}));
        };
        undoAction->setText(title("UndoUndoPrefix", host.undoName(), "Undo"));
        redoAction->setText(title("UndoRedoPrefix", host.redoName(), "Redo"));
    }

    void refresh()
    {
        menus.revalidate();
        renameUndoItems();
        const MenuState s = menuState();
        back->setEnabled(s.backEnabled);
        forward->setEnabled(s.forwardEnabled);
        const int page = host.currentViewType();
        playQueue->setChecked(page == kPlayQueuePage);
        history->setChecked(page == kHistoryPage);
        settings->setChecked(page == kSettingsPage);
        if (panels) panels->setCovered(SidePanelHost::Cover::settingsPage, page == kSettingsPage);
        searchBackground->setActive(page == kGlobalSearchPage);
        updateHeaderToolbar();
        // The slider shows the page's tile size, but not under a dragging pointer.
        if (const auto fraction = host.pageZoomFraction(); fraction && zoom && !zoom->isSliderDown()) {
            const QSignalBlocker quiet(zoom);
            zoom->setValue(int(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000)));
        }
    }

    // The page controls follow the shown page; the panel toggles show whether their panel is
    // out.
    void updateHeaderToolbar()
    {
        const HeaderToolbarState t =
            headerToolbarState(host.pageCapabilities(), Util::UserDefaults::getInteger("EnableDebugLogs") != 0);
        vignettesButton->setEnabled(t.displaySwitchEnabled);
        listButton->setEnabled(t.displaySwitchEnabled);
        vignettesButton->setChecked(t.vignettesOn);
        listButton->setChecked(t.listOn);
        zoom->setEnabled(t.zoomEnabled);
        sortButton->setEnabled(t.sortEnabled);
        filterButton->setEnabled(t.filterEnabled);
        filterButton->setActiveFilters(std::uint32_t(std::max(0, t.filterBadge)));
        metadataButton->setEnabled(t.metadataEnabled);
        metadataButton->setToolTip(helpText(t.metadataTooltipKey.c_str()));
        // A red that reads at 4.5:1 on the header in the appearance of the moment.
        const QString red = Theme::darkModeEnabled() ? text("color: rgb(255, 96, 96);") : text("color: rgb(200, 30, 30);");
        if (debugLogsMark->styleSheet() != red) debugLogsMark->setStyleSheet(red);
        debugLogsMark->setVisible(t.debugLogsShown);
        sortButton->setChecked(host.sortEditorOpen());
        filterButton->setChecked(host.filtersPanelShown());
        playlistsButton->setChecked(host.playlistsPanelShown());
        metadataButton->setChecked(host.metadataPanelOpen());
        if (metadataAction) {
            metadataAction->setEnabled(t.metadataEnabled);
            metadataAction->setChecked(host.metadataPanelOpen());
        }
    }

    // A header button whose command the host runs; the window then follows the new state.
    template <class B>
    void onClick(B* button, std::function<void()> run)
    {
        QObject::connect(button, &QAbstractButton::clicked, window, [this, run = std::move(run)] {
            run();
            refresh();
        });
    }

    void buildPageControls(QWidget* header)
    {
        const auto toggle = [header](const char* drawing, const char* name, const char* label, const char* tip) {
            return headerButton(new IconButton(drawing, ActiveLook::whenOn, ButtonType::pushOnPushOff, header), name,
                                label, helpText(tip));
        };
        // The header's own button classes: each draws its one artwork face for its state.
        const auto drawn = [header](ArtworkKind kind, const char* name, const char* label, const char* tip) {
            auto* button = new ArtworkButton(kind, header);
            button->setCheckable(true);
            return headerButton(button, name, label, helpText(tip));
        };
        playlistsButton = toggle("drawHeaderPlaylistButton", "headerPlaylistButton", "Playlists", "Tooltip_Toolbar_Playlist_Editor");
        vignettesButton = drawn(ArtworkKind::headerVignettes, "headerVignettesButton", "Vignettes", "Tooltip_Toolbar_Thumbnailview");
        listButton = drawn(ArtworkKind::headerList, "headerListButton", "List", "Tooltip_Toolbar_Listview");
        sortButton = drawn(ArtworkKind::headerSort, "headerSortButton", "Sort", "Tooltip_Toolbar_Sorting_Editor");
        filterButton = drawn(ArtworkKind::headerFilter, "headerFilterButton", "Filter", "Tooltip_Toolbar_Filter_Editor");
        metadataButton = drawn(ArtworkKind::metadataOpen, "headerMetadataButton", "Metadata", "Tooltip_Toolbar_Metadata_Editor_Off");
        // Tells whoever looks at the window that the program writes its debug log.
        debugLogsMark = new QLabel(text("DEBUG"), header);
        debugLogsMark->setObjectName(text("headerDebugLogsOnView"));
        QFont f = debugLogsMark->font();
        f.setPointSizeF(pointSizeFor(10));
        f.setBold(true);
        debugLogsMark->setFont(f);
        debugLogsMark->hide();
        onPanelClick(playlistsButton, SidePanel::playlists, [this] { host.togglePlaylistsPanel(); });
        onClick(vignettesButton, [this] { host.setDisplayMode(0); });
        onClick(listButton, [this] { host.setDisplayMode(1); });
        onPanelClick(sortButton, SidePanel::sort, [this] { host.toggleSortEditor(); });
        onPanelClick(filterButton, SidePanel::filters, [this] { host.toggleFiltersPanel(); });
        onPanelClick(metadataButton, SidePanel::metadata, [this] { host.toggleMetadataPanel(); });
    }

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

    void focusPanelWhenShown(SidePanel panel)
    {
        QMetaObject::invokeMethod(
            window, [this, panel] { if (panels) panels->focusPanel(panel); }, Qt::QueuedConnection);
    }

    // F6 and Shift+F6: the keyboard to the next (previous) part of the window, the open panels
    // among them, at the part's first control.
    void focusNextPart(bool forward)
    {
        // A sheet or popup keeps the keyboard: its parts are its own stops, a list among them one.
        if (keyboardHolder(*central)) return leaveView(forward);
        std::vector<QWidget*> parts{window->findChild<QWidget*>(text("header")), sidebar, content};
        if (panels)
            for (QWidget* panel : panels->shownPanels()) parts.push_back(panel);
        parts.push_back(transport);
        // Not from the player windows, which are windows of their own with their own keys.
        const QWidget* active = QApplication::activeWindow();
        if (std::none_of(parts.begin(), parts.end(), [active](const QWidget* part) { return part && part->window() == active; }))
            return;
        std::vector<std::pair<QWidget*, QWidget*>> reachable;
        for (QWidget* part : parts) {
            if (!part || !part->isVisible()) continue;
            // The docked panels lie inside the split view beside the page, not in it.
            const auto stops = tabStops(*part, ReadingOrder::downFirst);
            if (!stops.empty()) reachable.emplace_back(part, stops.front());
        }
        if (reachable.empty()) return;
        const QWidget* focus = QApplication::focusWidget();
        std::ptrdiff_t at = -1;
        for (std::size_t i = 0; i < reachable.size(); ++i)
            if (focus && (reachable[i].first == focus || reachable[i].first->isAncestorOf(focus))) at = std::ptrdiff_t(i);
        const auto count = std::ptrdiff_t(reachable.size());
        const std::ptrdiff_t next = at < 0 ? (forward ? 0 : count - 1) : ((at + (forward ? 1 : -1)) % count + count) % count;
        QWidget* to = reachable[std::size_t(next)].second;
        if (to->window() != QApplication::activeWindow()) {
            to->window()->raise();
            to->window()->activateWindow();
        }
        focusByTab(*to, forward);
        if (window->tabbed) window->tabbed(to);
    }

    // Ctrl+Tab and Ctrl+Shift+Tab: the keyboard to the next (previous) stop outside the list or
    // table that has it, whose own keys may keep Tab among its rows.
    void leaveView(bool forward)
    {
        if (!window->tabCycle || QApplication::activeWindow() != window) return;
        if (QWidget* to = nextStopOutside(window->tabCycle(), QApplication::focusWidget(), forward)) {
            focusByTab(*to, forward);
            if (window->tabbed) window->tabbed(to);
        }
    }

    QAction* addAction(QMenu* menu, const char* name, const char* title, const QKeySequence& keys,
                       std::function<void()> run, MenuCommand command = MenuCommand::Other)
    {
        auto* action = menu->addAction(text(title));
        action->setObjectName(text(name));
        if (!keys.isEmpty()) action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, window, [this, run = std::move(run)] {
            run();
            refresh();
        });
        if (command != MenuCommand::Other)
            menus.add(action, [this, command] { return menuCommandEnabled(command, menuState()); });
        return action;
    }

    void buildMenus()
    {
        auto* bar = window->menuBar();
        auto* file = bar->addMenu(text("&File"));
        addAction(file, "settingsAction", "Settings", QKeySequence(Qt::CTRL | Qt::Key_Comma),
                  [this] { togglePage(kSettingsPage); });
        // Only a page of a library playlist exports.
        const std::string exportTitle = "&" + Util::localizedString("PlaylistsExportPlaylist");
        auto* exportPlaylist =
            addAction(file, "exportPlaylistAction", exportTitle.c_str(), QKeySequence(), [this] { exportPagePlaylist(); });
        menus.add(exportPlaylist, [this] { return host.shownPagePlaylist().has_value(); });
        const std::string importTitle = "&" + Util::localizedString("PlaylistsImportPlaylist");
        addAction(file, "importPlaylistAction", importTitle.c_str(), QKeySequence(), [this] { importPlaylists(); });
        file->addSeparator();
        // From every window of the program: the mini player and the panel windows too.
        QAction* quit = addAction(file, "quitAction", "Quit", QKeySequence::Quit, [this] { host.quit(); });
        quit->setShortcutContext(Qt::ApplicationShortcut);
        miniPlayerKeys.append(quit);

        auto* edit = bar->addMenu(text("&Edit"));
        undoAction = addAction(edit, "undoAction", "Undo", QKeySequence::Undo, [this] { host.undo(); });
        redoAction = addAction(edit, "redoAction", "Redo", QKeySequence::Redo, [this] { host.redo(); });
        menus.add(undoAction, [this] { return host.canUndo(); });
        menus.add(redoAction, [this] { return host.canRedo(); });
        QObject::connect(edit, &QMenu::aboutToShow, window, [this] { renameUndoItems(); });
        edit->addSeparator();
        // Each acts on the view holding the focus, which answers whether it can.
        const auto onFocused = [](EditTarget::Command command) {
            return [command] {
                if (auto* target = EditTarget::focused(); target && target->canEdit(command)) target->edit(command);
            };
        };
        addAction(edit, "cutAction", "Cut", QKeySequence::Cut, onFocused(EditTarget::Command::Cut), MenuCommand::Cut);
        addAction(edit, "copyAction", "Copy", QKeySequence::Copy, onFocused(EditTarget::Command::Copy), MenuCommand::Copy);
        addAction(edit, "pasteAction", "Paste", QKeySequence::Paste, onFocused(EditTarget::Command::Paste), MenuCommand::Paste);
        addAction(edit, "removeAction", "Remove", QKeySequence::Delete, onFocused(EditTarget::Command::Remove),
                  MenuCommand::Remove);
        // The row menu's first entry, for the list that has the keyboard.
        QAction* playNext = addAction(edit, "playNextAction", "Play Next", QKeySequence(),
                                      onFocused(EditTarget::Command::PlayNext));
        menus.add(playNext, [] {
            const auto* target = EditTarget::focused();
            return target && target->canEdit(EditTarget::Command::PlayNext);
        });
        edit->addSeparator();
        addAction(edit, "findAction", "Find", QKeySequence::Find, [this] {
            window->raise();
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        });

        auto* go = bar->addMenu(text("&Go"));
        addAction(go, "backAction", "Back", QKeySequence(Qt::ALT | Qt::Key_Left), [this] { host.navigateBack(); },
                  MenuCommand::Back);
        addAction(go, "forwardAction", "Forward", QKeySequence(Qt::ALT | Qt::Key_Right),
                  [this] { host.navigateForward(); }, MenuCommand::Forward);
        addAction(go, "playQueueAction", "Play Queue", QKeySequence(), [this] { togglePage(kPlayQueuePage); });
        addAction(go, "historyAction", "History", QKeySequence(), [this] { togglePage(kHistoryPage); });
        addAction(go, "foldersAction", "&Folders", QKeySequence(), [this] { togglePage(kFoldersBrowsePage); });
        addAction(go, "genresAction", "&Genres", QKeySequence(), [this] { togglePage(kGenresBrowsePage); });
        // The header's metadata button, from the keyboard's side.
        metadataAction = addAction(go, "metadataPanelAction", "Metadata Panel", QKeySequence(), [this] {
            const bool opening = panels && panels->placement(SidePanel::metadata) == kPanelHidden;
            host.toggleMetadataPanel();
            if (opening) focusPanelWhenShown(SidePanel::metadata);
        });
        // From the panel windows too: they are windows of their own.
        for (const bool forward : {true, false}) {
            QAction* part = addAction(go, forward ? "nextPartAction" : "previousPartAction",
                                      forward ? "Next Part" : "Previous Part",
                                      QKeySequence(forward ? Qt::Key_F6 : (Qt::SHIFT | Qt::Key_F6)),
                                      [this, forward] { focusNextPart(forward); });
            part->setShortcutContext(Qt::ApplicationShortcut);
        }
        metadataAction->setCheckable(true);
        addAction(go, "batchAnalysisAction", Util::localizedString("AudioDynTitle").c_str(), QKeySequence(),
                  [this] { host.openPage(kBatchAnalysisPage); });

        auto* controls = bar->addMenu(text("&Controls"));
        // Space toggles playback from anywhere in the window; a text field, a button or a check
        // box that has the keyboard takes the space first.
        auto* play = addAction(controls, "playPauseAction", "Play/Pause", QKeySequence(Qt::Key_Space),
                               [this] { host.playPause(); }, MenuCommand::PlayPause);
        play->setShortcutContext(Qt::WindowShortcut);
        // The space bar stays the mini player's: it presses the control that has the keyboard.
        miniPlayerKeys.append(addAction(controls, "seekPreviousAction", "Previous", QKeySequence(Qt::CTRL | Qt::Key_Left),
                                        [this] { host.previousTrack(); }, MenuCommand::SeekPrevious));
        miniPlayerKeys.append(addAction(controls, "seekNextAction", "Next", QKeySequence(Qt::CTRL | Qt::Key_Right),
                                        [this] { host.nextTrack(); }, MenuCommand::SeekNext));
        miniPlayerKeys.append(addAction(controls, "stopAction", "Stop", QKeySequence(Qt::CTRL | Qt::Key_Period),
                                        [this] { host.stop(); }, MenuCommand::Stop));
        controls->addSeparator();
        addAction(controls, "miniPlayerAction", "Mini Player", QKeySequence(), [this] {
            if (players) players->switchToMiniPlayer();
        });
        for (auto* menu : {file, edit, go, controls}) menus.watch(menu);
        for (const bool forward : {true, false}) {
            auto* leave = new QAction(window);
            leave->setShortcuts(forward ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Tab)}
                                        : QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
            window->addAction(leave);
            QObject::connect(leave, &QAction::triggered, window, [this, forward] { leaveView(forward); });
        }
        // The keyboard's media keys reach the window when no desktop took them for its media
        // controls first; like those, they act only while the user has media keys on.
        const std::pair<Qt::Key, std::function<void()>> mediaKeys[] = {
            {Qt::Key_MediaTogglePlayPause, [this] { host.playPause(); }}, {Qt::Key_MediaPlay, [this] { host.playPause(); }},
            {Qt::Key_MediaPause, [this] { host.playPause(); }},          {Qt::Key_MediaNext, [this] { host.nextTrack(); }},
            {Qt::Key_MediaPrevious, [this] { host.previousTrack(); }},   {Qt::Key_MediaStop, [this] { host.stop(); }}};
        for (const auto& [key, run] : mediaKeys) {
            auto* action = new QAction(window);
            action->setShortcut(QKeySequence(key));
            window->addAction(action);
            miniPlayerKeys.append(action);
            QObject::connect(action, &QAction::triggered, window, [this, run = run] {
                if (Util::UserDefaults::getInteger("UseMediaKeys") == 0) return;
                run();
                refresh();
            });
        }
    }

    // The shown page's playlist to an M3U file the user names: the title proposed, track paths
    // absolute and the picture written in unless the user says otherwise.
    void exportPagePlaylist()
    {
        const auto shown = host.shownPagePlaylist();
        if (!shown) return;
        const auto panel = makeFolderDialogOpenPanel(window);
        const auto chosen = panel->choosePlaylistExport(Util::localizedString("PlaylistsExportPlaylist"), shown->proposedName, {});
        if (chosen.path.empty()) return;
        const std::string path = Controller::exportPlaylistPath(chosen.path);
        const bool written = host.exportShownPagePlaylist(path, chosen.relativePaths, chosen.withImage);
        logMessage(std::string("Page playlist ") + (written ? "exported to " : "not exported to ") + path,
                   written ? Util::LogInfo : Util::LogError);
    }

    // M3U files the user picks, each read into a new library playlist behind the import's
    // progress popup.
    void importPlaylists()
    {
        const auto panel = makeFolderDialogOpenPanel(window);
        const auto chosen = panel->choosePlaylistFiles(Util::localizedString("PlaylistsImportPlaylist"));
        if (chosen.empty()) return;
        const bool started = host.importPlaylistFiles(chosen);
        logMessage("Playlist import " + std::string(started ? "started for " : "not started for ") +
                       std::to_string(chosen.size()) + " file(s)",
                   started ? Util::LogInfo : Util::LogError);
    }

    QWidget* buildHeader()
    {
        // The header band in the theme's header colour.
        auto* header = new BackgroundView(Theme::Colour::headerBarBg, central);
        header->setObjectName(text("header"));
        header->setFixedHeight(kHeaderHeight);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(8, 0, 8, 0);
        back = headerButton(new NavBackFwButton(true, header), "backButton", "Back", helpText("Tooltip_Toolbar_Previous"));
        forward = headerButton(new NavBackFwButton(false, header), "forwardButton", "Forward", helpText("Tooltip_Toolbar_Next"));
        const QString queueTitle = QString::fromStdString(Util::localizedString("PlayQueueViewTitle"));
        const QString historyTitle = QString::fromStdString(Util::localizedString("SourceListHistory"));
        // The page toggles show their active look while their page shows.
        playQueue = headerButton(new IconButton("drawPlayQueueIcon", ActiveLook::whenOn, ButtonType::pushOnPushOff, header),
                                 "playQueueButton", "Queue", queueTitle);
        history = headerButton(new TransportHistoryButton(ButtonType::pushOnPushOff, header),
                               "historyButton", "History", historyTitle);
        settings = headerButton(new HeaderSettingsButton(header), "settingsButton", "Settings",
                                helpText("Tooltip_Toolbar_Settings"));
        QObject::connect(back, &QAbstractButton::clicked, window, [this] {
            host.navigateBack();
            refresh();
        });
        QObject::connect(forward, &QAbstractButton::clicked, window, [this] {
            host.navigateForward();
            refresh();
        });
        QObject::connect(playQueue, &QAbstractButton::clicked, window, [this] { togglePage(kPlayQueuePage); });
        QObject::connect(history, &QAbstractButton::clicked, window, [this] { togglePage(kHistoryPage); });
        QObject::connect(settings, &QAbstractButton::clicked, window, [this] { togglePage(kSettingsPage); });

        zoom = new HeaderSlider(header);
        zoom->setObjectName(text("zoomSlider"));
        zoom->setRange(0, 1000);
        zoom->setFixedWidth(120);
        zoom->setFocusPolicy(Qt::TabFocus);
        zoom->setAccessibleName(text("Zoom"));
        zoom->setToolTip(helpText("Tooltip_Toolbar_Zoom"));
        QObject::connect(zoom, &QSlider::valueChanged, window, [this](int value) { zoomChanged(value); });
        QObject::connect(zoom, &QSlider::sliderReleased, window, [this] { zoomEnded(); });

        searchBackground = new HeaderSearchView(header);
        searchBackground->setObjectName(text("searchBackground"));
        searchBackground->setMinimumWidth(160);
        searchBackground->setFixedHeight(28);
        auto* searchRow = new QHBoxLayout(searchBackground);
        // Right of the drawn magnifier.
        searchRow->setContentsMargins(30, 2, 4, 2);
        search = new QLineEdit(searchBackground);
        search->setObjectName(text("searchField"));
        search->setAccessibleName(text("Search"));
        search->setPlaceholderText(text("Search"));
        search->setClearButtonEnabled(true);
        // The toolkit's clear button shows a cross and no words: a reader reads its action's text.
        if (auto* clear = search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
            clear->setText(text("Clear Search"));
        search->setToolTip(helpText("Tooltip_Sourcelist_searchbar_tooltip"));
        search->setMinimumWidth(120);
        // The background is the drawing's.
        search->setFrame(false);
        search->setAutoFillBackground(false);
        search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        searchRow->addWidget(search);
        window->searchAsked = [this] {
            if (search->hasFocus()) return startSearch();
            search->setFocus(Qt::MouseFocusReason);
        };
        QObject::connect(search, &QLineEdit::textEdited, window, [this](const QString& t) { searchTextChanged(t); });
        search->installEventFilter(new SearchKeys(this, search));
        buildPageControls(header);
        // The wordmark at its drawing's design size (8.1 : 1).
        logo = new ArtworkView(ArtworkKind::corvelaneLogo, header);
        logo->setFixedSize(162, 20);

        row->addWidget(back);
        row->addWidget(forward);
        row->addSpacing(12);
        row->addWidget(playQueue);
        row->addWidget(history);
        row->addWidget(settings);
        row->addSpacing(12);
        row->addWidget(playlistsButton);
        row->addStretch(1);
        row->addWidget(logo);
        row->addStretch(1);
        row->addWidget(debugLogsMark);
        row->addSpacing(12);
        row->addWidget(vignettesButton);
        row->addWidget(listButton);
        row->addSpacing(8);
        row->addWidget(zoom);
        row->addSpacing(8);
        row->addWidget(sortButton);
        row->addWidget(filterButton);
        row->addWidget(metadataButton);
        row->addSpacing(12);
        row->addWidget(searchBackground);
        return header;
    }

    // The slider applies the zoom live at every move, and as final only once it settles:
    // the final zoom fetches pictures, which must not happen at every mouse move.
    void zoomChanged(int value)
    {
        host.zoom(value / 1000.0, true);
        if (zoom->isSliderDown()) {
            zoomEnd.cancel();
            return;
        }
        zoomEnd.schedule(kZoomSettle, [this] { zoomEnded(); });
    }

    void zoomEnded()
    {
        zoomEnd.cancel();
        host.zoom(zoom->value() / 1000.0, false);
    }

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

    void startSearch()
    {
        if (host.currentViewType() != kGlobalSearchPage) host.showSearchResults(search->text().toStdString());
        skipNextSuggestion = false;
        updateSuggestions();
        refresh();
    }

    void searchTextChanged(const QString& t)
    {
        host.showSearchResults(t.toStdString());
        if (skipNextSuggestion && !t.isEmpty())
            closeSuggestions();
        else
            updateSuggestions();
        skipNextSuggestion = false;
        refresh();
    }

    // True when the key was taken here.
    bool searchKey(int key)
    {
        switch (key) {
        case Qt::Key_Escape:
            closeSuggestions();
            search->clearFocus();
            host.navigateBack();
            refresh();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: takeSuggestion(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (!suggestions->isVisible() || suggestions->count() == 0) return true;
            const int step = key == Qt::Key_Up ? -1 : 1;
            const int row = std::clamp(suggestions->currentRow() + step, 0, suggestions->count() - 1);
            suggestions->setCurrentRow(row);
            return true;
        }
        case Qt::Key_Backspace:
        case Qt::Key_Delete: skipNextSuggestion = true; return false;
        default: return false;
        }
    }

    void updateSuggestions()
    {
        const std::string t = search->text().toStdString();
        suggestions->clear();
        for (const auto& q : searchSuggestions(t, host.searchHistory()))
            suggestions->addItem(QString::fromStdString(q));
        suggestions->setCurrentRow(t.empty() || suggestions->count() == 0 ? -1 : 0);
        if (suggestions->count() == 0) {
            suggestionsWindow->hide();
            return;
        }
        const QPoint below = search->mapToGlobal(QPoint(0, search->height()));
        suggestionsWindow->setGeometry(below.x(), below.y(), search->width(),
                                       std::min(8, suggestions->count()) * (suggestions->sizeHintForRow(0) + 2) + 4);
        // Shown without taking the keyboard from the field: a window that is never activated,
        // not a pop-up (which grabs the keyboard).
        suggestionsWindow->show();
        suggestionsWindow->raise();
    }

    void closeSuggestions() { suggestionsWindow->hide(); }

    void takeSuggestion()
    {
        if (suggestions->isVisible() && suggestions->currentRow() >= 0) {
            const QString name = suggestions->currentItem()->text();
            search->setText(name);
            search->setCursorPosition(int(name.size()));
            if (name.isEmpty()) search->clearFocus();
            host.showSearchResults(name.toStdString());
        }
        closeSuggestions();
        refresh();
    }

    void buildSuggestions()
    {
        suggestionsWindow = new Ui::SuggestionsWindow(search);
        suggestions = new QListWidget;
        suggestions->setObjectName(text("searchSuggestions"));
        suggestions->setFocusPolicy(Qt::NoFocus);
        auto* list = new QVBoxLayout(suggestionsWindow->content());
        list->setContentsMargins(0, 0, 0, 0);
        list->addWidget(suggestions);
        QObject::connect(suggestions, &QListWidget::itemClicked, window, [this](QListWidgetItem* item) {
            suggestions->setCurrentItem(item);
            takeSuggestion();
        });
    }

    QLabel* line(const char* name, double designSize)
    {
        auto* label = new QLabel(central);
        label->setObjectName(text(name));
        QFont f = label->font();
        f.setPointSizeF(pointSizeFor(designSize));
        label->setFont(f);
        label->setContentsMargins(20, 2, 20, 2);
        label->hide();
        return label;
    }

    TransportBar* buildTransportBar()
    {
        auto actions = host.transportActions();
        auto* bar = new TransportBar(actions, central);
        actions->switchToMiniPlayer = [this] {
            if (players) players->switchToMiniPlayer();
        };
        PlayerWindows::Hooks hooks;
        hooks.bridge = [weak = std::weak_ptr<TransportActions>(actions)]() -> Controller::TransportBarBridge* {
            auto a = weak.lock();
            auto player = a ? a->player() : nullptr;
            return player ? player->transportBar.get() : nullptr;
        };
        hooks.readFrame = [this] { return host.miniPlayerWindowFrame(); };
        hooks.writeFrame = [this](const Data::PreferenceRect& frame) { host.setMiniPlayerWindowFrame(frame); };
        players = std::make_unique<PlayerWindows>(window, bar, actions, std::move(hooks));
        players->switched = [this] {
            if (MiniPlayerWindow* mini = players->miniPlayer()) mini->addActions(miniPlayerKeys);
            logMiniPlayerControls();
        };
        bar->placeInfoLineAbove(split->widget());
        bar->stateChanged = [this] { refresh(); };
        return bar;
    }

    // The host of the side panels over the split view, and the frames of the playlists and
    // metadata panels (their contents come later, from their own views).
    void buildSidePanels()
    {
        panels = std::make_unique<SidePanelHost>(*this, *split, *content);

        playlistsFrame = new SidePanelFrame({"playlistsPanel", "PlaylistNavigatorBoxTitle",
                                             "InAppHelp_AudioSettings_Playlist_Editor", true});
        // The pane's drawn "new playlist" button: its "+" is a glyph, a reader hears the action.
        auto* add = new ArtworkButton(ArtworkKind::playlistsAddNormal);
        add->setText(text("+"));
        add->setAccessibleName(text("New Playlist"));
        add->setObjectName(text("playlistsAddNormalButton"));
        add->setFocusPolicy(Qt::TabFocus);
        add->setFixedSize(28, 18);
        add->setToolTip(helpText("Tooltip_PlaylistEditor_Toolbar_NewPlaylist"));
        QObject::connect(add, &QAbstractButton::clicked, window, [this] {
            host.addPlaylist();
            refresh();
        });
        playlistsFrame->addHeaderButton(add);
        metadataFrame = new SidePanelFrame({"metadataPanel", "", "InAppHelp_AudioSettings_Metadata_editor", false});
        // No title over the editor's tabs, but the window it floats in has one: a reader lists
        // the program's windows by their titles.
        metadataFrame->setWindowTitle(QString::fromStdString(Util::localizedString("MetadataEditorTitle")));
        for (auto* frame : {playlistsFrame, metadataFrame}) {
            frame->mainWindow = [this]() -> QWidget* { return window; };
            const SidePanel panel = frame == playlistsFrame ? SidePanel::playlists : SidePanel::metadata;
            frame->dockRequested = [this, panel](int placement) { host.requestPanelPlacement(panel, placement); };
            frame->closeRequested = [this, panel] { host.requestPanelPlacement(panel, kPanelHidden); };
            panels->setPanel(panel, frame);
        }
        if (pendingPlaylistsContent) playlistsFrame->setContent(pendingPlaylistsContent);
        if (pendingMetadataContent) metadataFrame->setContent(pendingMetadataContent);
        pendingPlaylistsContent = nullptr;
        pendingMetadataContent = nullptr;
    }

    QWidget& panelsWindow() override { return *window; }
    Data::PreferenceRect panelFrame(SidePanel panel) const override { return host.sidePanelFrame(panel); }
    void setPanelFrame(SidePanel panel, const Data::PreferenceRect& frame) override { host.setSidePanelFrame(panel, frame); }
    void panelPlaced(SidePanel panel, int placement) override
    {
        if (panel == SidePanel::playlists && playlistsFrame) playlistsFrame->setPanelDocking(placement);
        refresh();
        logPanelControls(panel);
    }
    void panelWindowClosed(SidePanel panel) override { host.requestPanelPlacement(panel, kPanelHidden); }

    // Where a moved panel's buttons are, in the window that shows it, for the scripts that
    // drive the window on a display.
    void logPanelControls(SidePanel panel)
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
    void logMiniPlayerControls()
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
};

MainWindow::MainWindow(MainWindowHost& host) : m_impl(std::make_unique<Impl>(host))
{
    auto& d = *m_impl;
    d.window = new ShellWindow(host);
    d.window->setObjectName(text("mainWindow"));
    d.window->setWindowTitle(text("Corvelane Forge"));
    d.window->resize(1280, 800);
    d.central = new QWidget(d.window);
    d.column = new QVBoxLayout(d.central);
    d.column->setContentsMargins(0, 0, 0, 0);
    d.column->setSpacing(0);
    d.window->setCentralWidget(d.central);
    // The window opens with the keyboard on its content, not in the search field (which
    // would open the search page); Tab passes it by for the controls.
    d.central->setFocusPolicy(Qt::ClickFocus);
    d.central->setAccessibleName(d.window->windowTitle());
    d.central->setFocus(Qt::OtherFocusReason);
    d.column->addWidget(d.buildHeader());
    d.buildSuggestions();
    d.buildMenus();
    d.infoLine = new TransientText(d.central);
    d.infoLine->setObjectName(text("infoLine"));
    d.infoLine->floatOverParent();
    d.backgroundLine = d.line("backgroundOperationLine", 15);
    // The line and its bar show and hide together.
    d.backgroundRow = new QWidget(d.central);
    d.backgroundRow->setObjectName(text("backgroundOperation"));
    auto* backgroundRow = new QHBoxLayout(d.backgroundRow);
    backgroundRow->setContentsMargins(0, 0, 20, 0);
    d.backgroundLine->setParent(d.backgroundRow);
    d.backgroundLine->show();
    d.backgroundBar = new QProgressBar(d.backgroundRow);
    d.backgroundBar->setObjectName(text("backgroundOperationBar"));
    d.backgroundBar->setRange(0, 1000);
    d.backgroundBar->setTextVisible(false);
    d.backgroundBar->setFixedSize(160, 6);
    backgroundRow->addWidget(d.backgroundLine, 1);
    backgroundRow->addWidget(d.backgroundBar);
    d.backgroundRow->hide();
    d.refresh();
}

MainWindow::~MainWindow()
{
    // The mini player goes first: it hands the bridge back to the bar.
    m_impl->players.reset();
    delete m_impl->window;
}

PlayerWindows* MainWindow::playerWindows() const
{
    return m_impl->players.get();
}

QWidget* MainWindow::widget() const
{
    return m_impl->window;
}

void MainWindow::buildRootView()
{
    auto& d = *m_impl;
    if (d.rootBuilt) return;
    d.rootBuilt = true;
    d.split = std::make_unique<SplitView>(d.central);
    d.split->widget()->setObjectName(text("splitView"));
    auto* sidebar = new QWidget;
    d.sidebar = sidebar;
    sidebar->setObjectName(text("sidebar"));
    sidebar->setAutoFillBackground(true);
    sidebar->setBackgroundRole(QPalette::Base);
    // The sidebar fills its pane; the presenter gives it its sections.
    auto* sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    auto* outline = new SourceListOutline([&host = d.host](const Data::NavItem& item) { host.navigateTo(item); }, sidebar);
    sidebarColumn->addWidget(outline);
    if (const auto presenter = d.host.sourceListPresenter())
        presenter->attachView(std::shared_ptr<Controller::SourceListView>(outline, [](Controller::SourceListView*) {}));
    d.content = new QStackedWidget;
    d.content->setObjectName(text("content"));
    if (d.pendingPage) showPage(d.pendingPage);
    d.split->addPane(sidebar, kSidebarMinimum);
    d.split->addPane(d.content, 200);
    d.split->widget()->setMinimumHeight(kContentMinimumHeight);
    d.column->addWidget(d.split->widget(), 1);
    d.buildSidePanels();
    // The playlists panel shows the presenter's tree and the selected playlist's box.
    if (const auto playlists = d.host.playlistsPanelPresenter()) {
        auto* pane = new PlaylistsPane;
        setPanelContent(SidePanel::playlists, pane);
        playlists->attachView(
            std::shared_ptr<Playlists::PlaylistsPanelView>(pane->outline(), [](Playlists::PlaylistsPanelView*) {}));
        pane->setPresenter(playlists);
        pane->selectedBox()->showFiltersEditor = [&host = d.host] {
            if (!host.filtersPanelShown()) host.toggleFiltersPanel();
        };
    }
    d.column->addWidget(d.backgroundRow);
    d.transport = d.buildTransportBar();
    d.column->addWidget(d.transport);
    // Tab goes header, sidebar, page, panels, transport bar; a popup or a sheet over the content
    // keeps it among its own controls until it closes.
    d.window->tabCycle = [&d, sidebar] {
        if (QWidget* layer = keyboardHolder(*d.central)) return tabCycle({{layer, ReadingOrder::downFirst}});
        return tabCycle({{d.window->findChild<QWidget*>(text("header")), ReadingOrder::acrossFirst},
                         {sidebar, ReadingOrder::downFirst},
                         {d.content, ReadingOrder::downFirst},
                         {d.central, ReadingOrder::downFirst},
                         {d.transport, ReadingOrder::acrossFirst}});
    };
    // Scripts that drive the window from the keyboard follow the stops by this line.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        d.window->tabbed = [&d, sidebar](QWidget* to) {
            const auto in = [to](const QWidget* area) { return area && area->isAncestorOf(to); };
            QWidget* layer = keyboardHolder(*d.central);
            const char* region = layer && in(layer)                                   ? (layer == d.popupLayer ? "popup" : "sheet")
                                 : in(d.window->findChild<QWidget*>(text("header"))) ? "header"
                                 : in(sidebar)                                        ? "sidebar"
                                 : in(d.content)                                      ? "page"
                                 : in(d.transport)                                    ? "transport"
                                                                                      : "panel";
            const QString name = to->objectName().isEmpty() ? QString::fromLatin1(to->metaObject()->className()) : to->objectName();
            // The name is the one a reader hears there: an item view's current item.
            logMessage(std::string("Tab stop: ") + region + " " + name.toStdString() + " \"" +
                           readerFocusName(*to).toStdString() + "\"",
                       Util::LogDebug);
        };
    double width = d.host.sourcesPanelWidth();
    if (!std::isfinite(width) || width <= 0) width = kFallbackPanelWidth;
    d.split->widget()->resize(d.window->width(), d.split->widget()->height());
    d.split->setDividerPosition(0, int(std::lround(width)));
    d.refresh();
}

void MainWindow::show()
{
    auto& d = *m_impl;
    d.window->show();
    // Once the window has its place on the screen, the panels go where they were.
    if (d.panels && !d.panelsReadyQueued) {
        d.panelsReadyQueued = true;
        QMetaObject::invokeMethod(d.window, [this] { m_impl->host.sidePanelsReady(); }, Qt::QueuedConnection);
    }
    // Where the header's controls are, in the window: scripts that drive the window on a
    // display (the interface tests) click them there.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
    for (auto* layout : d.window->findChildren<QLayout*>()) layout->activate();
    std::vector<QWidget*> controls{d.back, d.forward, d.playQueue, d.history, d.settings, d.playlistsButton,
                                   d.debugLogsMark, d.vignettesButton, d.listButton, d.zoom, d.sortButton,
                                   d.filterButton, d.metadataButton, d.search,
                                   d.window->findChild<QWidget*>(text("header"))};
    std::vector<QWidget*> bar;
    if (d.transport) {
        bar.push_back(d.transport);
        for (QWidget* control : d.transport->namedControls()) bar.push_back(control);
    }
    // The family the search field's text really takes, after the system's substitutions.
    logMessage(placesLine("Main window header:", controls, d.window) + " font=" +
                   QFontInfo(d.search->font()).family().toStdString() + ";",
               Util::LogDebug);
    logMessage(placesLine("Main window logo:", {d.logo}, d.window), Util::LogDebug);
    // The transport bar's controls, on a line of their own.
    if (!bar.empty()) logMessage(placesLine("Main window transport:", bar, d.window), Util::LogDebug);
}

void MainWindow::raise()
{
    m_impl->window->show();
    m_impl->window->raise();
    m_impl->window->activateWindow();
}

namespace {

constexpr int kPageToldDelayMs = 1000;

}  // namespace

void MainWindow::showPage(QWidget* page)
{
    auto& d = *m_impl;
    if (!page) return;
    if (!d.content) {
        d.pendingPage = page;
        return;
    }
    d.pendingPage = nullptr;
    if (d.content->indexOf(page) < 0) d.content->addWidget(page);
    // The keyboard goes to the new page's first control, once its parts are laid out: from the
    // page that went (the stack hands it to the new page itself, which takes no keys), from
    // nowhere, and from a shortcut or a header button, but not from the sidebar's or a panel's
    // rows, which go on from page to page.
    const QWidget* before = d.window->focusWidget();
    const auto inPanel = [&d](const QWidget* widget) {
        if (!d.panels) return false;
        const auto shown = d.panels->shownPanels();
        return std::any_of(shown.begin(), shown.end(), [widget](const QWidget* panel) { return panel->isAncestorOf(widget); });
    };
    const bool browsing = before && before->isVisible() && (d.sidebar->isAncestorOf(before) || inPanel(before));
    d.content->setCurrentWidget(page);
    // A reader is told the new page by its title: the keyboard stays in the sidebar, or goes to
    // a control of the page, and neither says which page opened. A moment later, once the
    // keyboard moved and the flood of events a page's opening sends is over (a reader drops
    // what comes in it); not for a page already left.
    QTimer::singleShot(kPageToldDelayMs, d.window, [&d, shown = QPointer<QWidget>(page)] {
        if (!shown || d.content->currentWidget() != shown || !d.window->isVisible()) return;
        announceToReader(*d.window, shown->property("readerTitle").toString());
    });
    if (browsing) return;
    QMetaObject::invokeMethod(
        d.window,
        [&d, shown = QPointer<QWidget>(page)] {
            if (!shown || d.content->currentWidget() != shown || keyboardHolder(*d.central)) return;
            const QWidget* focus = d.window->focusWidget();
            if (focus && shown->isAncestorOf(focus) && (focus->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return;
            const auto stops = tabStops(*shown, ReadingOrder::downFirst);
            if (stops.empty()) return;
            focusByTab(*stops.front(), true);
        },
        Qt::QueuedConnection);
}

QWidget* MainWindow::popupLayer()
{
    auto& d = *m_impl;
    if (!d.popupLayer) d.popupLayer = new PopupLayer(d.central);
    d.popupLayer->setGeometry(d.central->rect());
    d.popupLayer->show();
    d.popupLayer->raise();
    if (d.panels) d.panels->setCovered(SidePanelHost::Cover::popup, true);
    return d.popupLayer;
}

void MainWindow::hidePopupLayer()
{
    if (m_impl->popupLayer) m_impl->popupLayer->hide();
    if (m_impl->panels) m_impl->panels->setCovered(SidePanelHost::Cover::popup, false);
}

SidePanelHost* MainWindow::sidePanels() const
{
    return m_impl->panels.get();
}

SidePanelFrame* MainWindow::panelFrame(SidePanel panel) const
{
    if (panel == SidePanel::playlists) return m_impl->playlistsFrame;
    if (panel == SidePanel::metadata) return m_impl->metadataFrame;
    return nullptr;
}

void MainWindow::setPanelContent(SidePanel panel, QWidget* content)
{
    auto& d = *m_impl;
    if (panel != SidePanel::playlists && panel != SidePanel::metadata) return;
    if (SidePanelFrame* frame = panelFrame(panel)) {
        frame->setContent(content);
        return;
    }
    // Kept by the window's shell until the frame exists.
    if (content) {
        content->hide();
        content->setParent(d.window);
    }
    (panel == SidePanel::playlists ? d.pendingPlaylistsContent : d.pendingMetadataContent) = content;
}

bool MainWindow::onScreen() const
{
    return m_impl->window->onScreen();
}

void MainWindow::setReturnHandler(std::function<void()> handler)
{
    m_impl->window->returned = std::move(handler);
}

void MainWindow::stateChanged()
{
    m_impl->refresh();
}

std::shared_ptr<Controller::TransportView> MainWindow::transportView() const
{
    if (!m_impl->transport) return nullptr;
    return std::shared_ptr<Controller::TransportView>(m_impl->transport, [](Controller::TransportView*) {});
}

void MainWindow::setInfoLine(const std::string& t)
{
    m_impl->infoLine->setStringValue(QString::fromStdString(t));
}

void MainWindow::setBackgroundOperation(const std::string& t)
{
    m_impl->backgroundLine->setText(QString::fromStdString(t));
    m_impl->backgroundRow->setVisible(!t.empty());
}

void MainWindow::setBackgroundProgress(double fraction)
{
    m_impl->backgroundBar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
}

void MainWindow::saveState()
{
    if (m_impl->players) m_impl->players->saveMiniPlayerFrame();
    if (m_impl->panels) m_impl->panels->saveFrames();
    if (!m_impl->split) return;
    const double width = m_impl->split->dividerPosition(0);
    if (std::lround(width) != std::lround(m_impl->host.sourcesPanelWidth())) m_impl->host.setSourcesPanelWidth(width);
}

}  // namespace Corvelane::Ui
