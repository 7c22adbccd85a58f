// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's face: its making and its end, the root view, showing and raising it, the
// side panels' frames and contents, the lines and progress it shows, and its saved state.
#include "ui/main/MainWindow.h"

#include "ui/kit/AccessibleViews.h"
#include "ui/main/MainWindowParts.h"

namespace Corvelane::Ui {

namespace MainWindowParts {

QString text(const char* t)
{
    return QString::fromUtf8(t);
}

// Texts of the help table (tooltips).
QString helpText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

}  // namespace MainWindowParts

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
    // The debug log's mark has a red of each appearance.
    d.window->paletteChanged = [&d] {
        if (d.debugLogsMark) d.updateHeaderToolbar();
    };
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
    const QString text = QString::fromStdString(t);
    m_impl->infoLine->setStringValue(text);
    // The line tells a result (a track added to a playlist, an undo, a device lost): a reader
    // hears it too, as its name change reaches a reader without the words. Each time it is
    // given: the same result again (a second track added to the queue) is a new one.
    if (!text.isEmpty())
        if (QWidget* window = m_impl->infoLine->window()) announceToReader(*window, text);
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
