// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's parts built: the header with its page controls, search and suggestions, the
// menus and their commands, the transport bar, and the side panels with their placements.
#include "ui/main/MainWindowParts.h"
#include "ui/kit/AfterFirstFrame.h"
#include "ui/kit/DeferredStyleIcon.h"

namespace Corvelane::Ui {

void MainWindow::Impl::buildPageControls(QWidget* header)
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

QAction* MainWindow::Impl::addAction(QMenu* menu, const char* name, const char* title, const QKeySequence& keys,
                                     std::function<void()> run, MenuCommand command)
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

void MainWindow::Impl::buildMenus()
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
    addAction(file, "newSmartPlaylistAction", Util::localizedString("PlaylistsPanelNewSmartPlaylist").c_str(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), [this] { host.newSmartPlaylist(); });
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
void MainWindow::Impl::exportPagePlaylist()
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
void MainWindow::Impl::importPlaylists()
{
    const auto panel = makeFolderDialogOpenPanel(window);
    const auto chosen = panel->choosePlaylistFiles(Util::localizedString("PlaylistsImportPlaylist"));
    if (chosen.empty()) return;
    const bool started = host.importPlaylistFiles(chosen);
    logMessage("Playlist import " + std::string(started ? "started for " : "not started for ") +
                   std::to_string(chosen.size()) + " file(s)",
               started ? Util::LogInfo : Util::LogError);
}

QWidget* MainWindow::Impl::buildHeader()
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
    if (auto* clear = search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(text("Clear Search"));
        // Its cross is looked up once the window's first frame is painted, ahead of the
        // first letter typed.
        afterFirstFrame(*window, [clear = QPointer<QAction>(clear)] {
            if (clear) resolveDeferredIcon(clear->icon());
        });
    }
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
    // Kept apart from the wordmark when the window is at its least width, where the stretch
    // between them is gone.
    row->addSpacing(6);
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

void MainWindow::Impl::buildSuggestions()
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

QLabel* MainWindow::Impl::line(const char* name, double designSize)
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

TransportBar* MainWindow::Impl::buildTransportBar()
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
void MainWindow::Impl::buildSidePanels()
{
    panels = std::make_unique<SidePanelHost>(*this, *split, *content);

    playlistsFrame = new SidePanelFrame({"playlistsPanel", "PlaylistNavigatorBoxTitle",
                                         "InAppHelp_AudioSettings_Playlist_Editor", true});
    // The pane's drawn add buttons, a playlist, a folder and a smart playlist from left to right
    // (each is put after the title): a reader hears the action. They never take the keyboard
    // from a click, so a new playlist's title stays in its editor while another kind is picked.
    struct AddButton {
        ArtworkKind kind;
        int playlistKind;
        const char* name;
        const char* label;
        const char* tip;
    };
    const AddButton adds[] = {
        {ArtworkKind::playlistsAddSmart, 1, "playlistsAddSmartButton", "New Smart Playlist",
         "Tooltip_PlaylistEditor_Toolbar_NewSmartPlaylist"},
        {ArtworkKind::playlistsAddFolder, 2, "playlistsAddFolderButton", "New Folder", "Tooltip_PlaylistEditor_Toolbar_NewFolder"},
        {ArtworkKind::playlistsAddNormal, 0, "playlistsAddNormalButton", "New Playlist",
         "Tooltip_PlaylistEditor_Toolbar_NewPlaylist"},
    };
    for (const AddButton& made : adds) {
        auto* add = new ArtworkButton(made.kind);
        add->setText(text("+"));
        add->setAccessibleName(text(made.label));
        add->setObjectName(text(made.name));
        add->setFocusPolicy(Qt::TabFocus);
        add->setFixedSize(28, 18);
        add->setToolTip(helpText(made.tip));
        QObject::connect(add, &QAbstractButton::clicked, window, [this, kind = made.playlistKind] {
            host.addPlaylist(kind);
            refresh();
        });
        playlistsFrame->addHeaderButton(add);
    }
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

void MainWindow::Impl::panelPlaced(SidePanel panel, int placement)
{
    if (panel == SidePanel::playlists && playlistsFrame) playlistsFrame->setPanelDocking(placement);
    refresh();
    logPanelControls(panel);
}

}  // namespace Corvelane::Ui
