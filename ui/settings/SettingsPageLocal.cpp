// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page's local library tab: its sections built and filled, the watched folders
// added and removed, the database moved, the library backed up and restored.
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPageParts.h"

namespace Corvelane::Ui::SettingsPages {

// The suffix of the library's backup files.
constexpr const char* kBackupFileType = "corvelane_bck";

// Sets up the local library tab and keeps it current. The build creates the widgets and keeps
// pointers to those whose content changes; the fill then copies the presenter's state into them,
// so it needs the build to have run. Going the other way, a click or toggle asks m_local() for the
// presenter at that moment and does nothing if there is none. The folder table is made again on
// each fill from m_shownFolders, and its row buttons carry their own copy of the folder. Backup,
// restore and the database move first ask for a path and then hand it on.
void SettingsPage::m_buildLocalPage()
{
    // The record must already hold its body and column. Each section is appended to that column,
    // so the order of the calls here is the order on the screen.
    auto& page = m_pages[1];
    m_head(page, "SettingsLocalPageTitle", "SettingsLocalPageSubtitle");
    page.column->addWidget(m_text(page.body, tr("SettingsLocalLibraryTitle"), SettingsRole::title));
    auto* head = m_row(page, tr("SettingsLocalLibrarySubtitle"));
    m_addFolder = m_button(page.body, tr("SettingsLocalLibraryAddButton"), "addFolderButton", [this] { m_addFolders(); });
    head->addWidget(m_addFolder);
    // The columns are path, state, synchronise button and remove button. There are no rows until
    // m_fillLocal sets their number.
    m_folders = new QTableWidget(0, 4, page.body);
    m_folders->setObjectName(QStringLiteral("folderTable"));
    m_folders->setAccessibleName(tr("SettingsLocalLibraryTitle"));
    // Tab leaves the table for the page's next control; the arrows move inside it.
    m_folders->setTabKeyNavigation(false);
    // The two button columns have empty headings, as each button carries its own words.
    m_folders->setHorizontalHeaderLabels({tr("SettingsLibFolderPathColumn"), tr("SettingsLibFolderStateColumn"),
                                          QString(), QString()});
    m_folders->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_folders->verticalHeader()->hide();
    m_folders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Cells are neither edited nor selected: a folder is acted on through the buttons in its own
    // row.
    m_folders->setSelectionMode(QAbstractItemView::NoSelection);
    m_folders->setMinimumHeight(160);
    page.column->addWidget(m_folders);
    // What the folders' synchronisation does now (a folder just added is read file by
    // file): its line and, once it counts its files, how far it is.
    m_activityLine = new QLabel(page.body);
    m_activityLine->setObjectName(QStringLiteral("backgroundProgressLabel"));
    m_activityLine->hide();
    page.column->addWidget(m_activityLine);
    m_activityBar = new QProgressBar(page.body);
    m_activityBar->setObjectName(QStringLiteral("backgroundProgressBar"));
    // A step is a tenth of a percent, so a value of 250 draws a quarter of the bar.
    m_activityBar->setRange(0, 1000);
    m_activityBar->setTextVisible(false);
    m_activityBar->setMaximumHeight(6);
    m_activityBar->hide();
    page.column->addWidget(m_activityBar);
    // The handler can use m_syncAtStart although it is assigned by this same statement: m_check
    // only connects the signal, and the first toggle comes after it has returned. A toggle also
    // replaces the spoken name, taken from the row's label, with one that ends in the new state.
    m_syncAtStart = m_check(page, "SettingsLibSyncNas", "syncAtStartButton", [this](bool on) {
        if (const auto local = m_local()) local->setSyncFoldersAtStartup(on, false);
        m_syncAtStart->setAccessibleName(
            QStringLiteral("Enable to automatically rescan  folders located on a network drive, when starting "
                           "Corvelane: ") +
            (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    });

    auto* metadataHead = new QHBoxLayout;
    metadataHead->addWidget(m_text(page.body, tr("SettingsLocalMetadataTitle"), SettingsRole::title));
    metadataHead->addWidget(m_help(page.body, "InAppHelp_LocalSettings_Metadata", "localMetadataHelpButton"));
    metadataHead->addStretch(1);
    page.column->addLayout(metadataHead);
    page.column->addWidget(m_text(page.body, tr("SettingsLocalMetadataSubtitle"), SettingsRole::subtitle));
    auto* fingerprinting = new QHBoxLayout;
    // Starts empty and hidden. The fill does not set this text itself, unlike the iTunes lines
    // further down.
    m_fingerprinting = m_text(page.body, QString(), SettingsRole::label, "fingerprintingLine");
    m_fingerprinting->hide();
    fingerprinting->addWidget(m_fingerprinting);
    fingerprinting->addWidget(m_help(page.body, "InAppHelp_AudioFingerprinting", "fingerprintingHelpButton"));
    fingerprinting->addStretch(1);
    page.column->addLayout(fingerprinting);
    m_storeMbid = m_check(page, "SettingsLocalMetadataStoreFingerprint", "storeMbidButton", [this](bool on) {
        if (const auto local = m_local()) local->setStoreFingerprintedMbid(on, false);
    });
    m_recover = m_check(page, "SettingsLocalMetadataSetMissing", "recoverMetadataButton", [this](bool on) {
        if (const auto local = m_local()) local->setMetadataCompletionUponSync(on, false);
    });
    m_noMbid = m_text(page.body, QString(), SettingsRole::label);
    m_noMbid->hide();
    page.column->addWidget(m_noMbid);

    // The exported iTunes/Music library, shown whether or not one is set.
    page.column->addWidget(m_text(page.body, tr("SettingsLocalItunesSyncTitle"), SettingsRole::title));
    m_itunesFile = m_text(page.body, QString(), SettingsRole::subtitle, "itunesLibraryLine");
    page.column->addWidget(m_itunesFile);
    auto* itunes = new QHBoxLayout;
    m_itunesLastSync = m_text(page.body, QString(), SettingsRole::label, "itunesLastSyncLine");
    itunes->addWidget(m_itunesLastSync, 1);
    // Both the presenter and its iTunes section can be absent, so both are tested at the click,
    // even though the fill also disables the button without them.
    m_itunesSync = m_button(page.body, tr("SettingsLibiTunesSyncButtton"), "itunesSyncButton", [this] {
        if (const auto local = m_local(); local && local->iTunes) local->iTunes->syncItunes();
    });
    m_itunesRemove = m_button(page.body, tr("SettingsLibiTunesRemoveButton"), "itunesRemoveButton", [this] {
        if (const auto local = m_local(); local && local->iTunes) local->iTunes->removeItunesTracks();
    });
    itunes->addWidget(m_itunesSync);
    itunes->addWidget(m_itunesRemove);
    page.column->addLayout(itunes);
    m_itunesIgnored = m_text(page.body, QString(), SettingsRole::label);
    page.column->addWidget(m_itunesIgnored);

    auto* trash = m_row(page, tr("SettingsLibTrashTitle"));
    trash->addWidget(m_button(page.body, tr("SettingsLibTrashOpenButton"), "showTrashButton", [this] {
        m_navigate(Data::NavViewType::localTrash, "LocalTrashViewTitle");
    }));

    page.column->addWidget(m_text(page.body, tr("SettingsLocalAnalysisTitle"), SettingsRole::title));
    page.column->addWidget(m_text(page.body, tr("SettingsLocalAnalysisSubtitle"), SettingsRole::subtitle));
    auto* analysis = m_row(page, tr("SettingsAudioVolumeBatchReplayGain"));
    analysis->addWidget(m_button(page.body, tr("SettingsAudioVolumeRGStart"), "batchAnalysisButton", [this] {
        m_navigate(Data::NavViewType::dynamicsBatchAnalyzer, "AudioDynTitle");
    }));

    page.column->addWidget(m_text(page.body, tr("SettingsMaintenanceSection"), SettingsRole::title));
    page.column->addWidget(m_text(page.body, tr("SettingsMaintenanceExplanation"), SettingsRole::subtitle));
    // Each entry pairs a row's label and button text with the presenter method to run. The first
    // one, for example, gives a row whose button calls checkDatabaseIntegrity. A further task
    // needs just another entry.
    const struct {
        const char* label;
        const char* button;
        void (LocalLibrarySettingsPresenter::*run)();
    } maintenance[] = {
        {"SettingsMaintenanceIntegrity", "SettingsMaintenanceIntegrityButton", &LocalLibrarySettingsPresenter::checkDatabaseIntegrity},
        {"SettingsMaintenanceReindex", "SettingsMaintenanceReindexButton", &LocalLibrarySettingsPresenter::reindexDatabase},
        {"SettingsMaintenanceDefrag", "SettingsMaintenanceDefragButton", &LocalLibrarySettingsPresenter::defragmentDatabase},
        {"SettingsMaintenanceSortKeysRecompute", "SettingsMaintenanceSortKeysRecomputeButton",
         &LocalLibrarySettingsPresenter::recomputeSortKeys},
    };
    for (const auto& entry : maintenance) {
        auto* row = m_row(page, tr(entry.label));
        // The method pointer is copied into the handler, because the table is a local variable and
        // is gone by the time the button is clicked. The null name leaves these buttons without an
        // object name.
        row->addWidget(m_button(page.body, tr(entry.button), nullptr, [this, run = entry.run] {
            if (const auto local = m_local()) (local.get()->*run)();
        }));
    }

    page.column->addWidget(m_text(page.body, tr("SettingsLocalSortOrderTitle"), SettingsRole::title));
    // The popup's index is passed on as the locale's index. The test for a negative one comes
    // before the cast, which would turn -1 into 4294967295.
    m_sortOrder = m_popup(page, "SettingsLocalSortOrderLabel", "sortOrderButton", [this](int index) {
        if (const auto local = m_local(); local && index >= 0) local->setCollationLocale(unsigned(index));
    });

    page.column->addWidget(m_text(page.body, tr("SettingsLibDbPathTitle"), SettingsRole::title));
    page.column->addWidget(m_text(page.body, tr("SettingsLocalLibPathSubtitle"), SettingsRole::subtitle));
    auto* pathRow = new QHBoxLayout;
    m_databasePath = m_text(page.body, QString(), SettingsRole::label, "databasePathLabel");
    // Lets the user select the path with the mouse and copy it.
    m_databasePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathRow->addWidget(m_databasePath, 1);
    pathRow->addWidget(m_button(page.body, tr("SettingsLibDbPathChange"), "databasePathButton",
                                [this] { m_changeDatabasePath(); }));
    page.column->addLayout(pathRow);

    // The favourites, playlists and artist pictures saved to a file of their own, and added
    // back from one.
    page.column->addWidget(m_text(page.body, tr("SettingsLocalBackupParagraphTitle"), SettingsRole::title));
    page.column->addWidget(m_text(page.body, tr("SettingsLocalBackupParagraphSubtitle"), SettingsRole::subtitle));
    auto* backupRow = new QHBoxLayout;
    backupRow->addStretch(1);
    backupRow->addWidget(m_button(page.body, tr("SettingsLocalBackupButtonTitle"), "localDatabaseBackupButton",
                                  [this] { m_backUp(); }));
    backupRow->addWidget(m_button(page.body, tr("SettingsLocalRestoreButtonTitle"), "localDatabaseRestoreButton",
                                  [this] { m_restore(); }));
    page.column->addLayout(backupRow);
}

// Brings every section in line with the presenter, and can run again at any time after the build.
// Without a presenter the table and the sort order list are emptied, the boxes unchecked and the
// folder and iTunes buttons disabled.
void SettingsPage::m_fillLocal()
{
    const auto local = m_local();
    m_addFolder->setEnabled(local && local->foldersEditable);
    // A copy, so the rows below are made from one fixed list whatever the presenter does with its
    // own later.
    m_shownFolders = local ? local->syncFolders : std::vector<Settings::SyncFolderEntry>();
    const bool dark = Theme::darkModeEnabled();
    const int rows = int(m_shownFolders.size());
    m_folders->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const auto& folder = m_shownFolders[std::size_t(row)];
        // The table owns its items: setting a new one in a cell deletes the one left from the last
        // fill.
        auto* path = new QTableWidgetItem(qs(folder.path));
        path->setForeground(qColor(Theme::Colour::secondaryText));
        m_folders->setItem(row, 0, path);
        const auto state = Settings::folderStateText(folder);
        // A state comes either as a key to translate or, when the key is empty, as text to show
        // unchanged.
        QString text = state.key.empty() ? qs(state.literal) : tr(state.key.c_str());
        // The time is in seconds since the start of 1970 and is shown in local time: 86400 is
        // midnight UTC on 2 January 1970.
        if (state.withDate)
            text += QLocale().toString(QDateTime::fromSecsSinceEpoch(folder.lastSyncTime), QLocale::ShortFormat);
        auto* stateItem = new QTableWidgetItem(text);
        switch (state.colour) {
        case Settings::FolderStateColour::tertiary:
            stateItem->setForeground(qColor(Theme::Colour::tertiaryText));
            break;
        case Settings::FolderStateColour::green:
            // The light appearance's dark green reads at 3:1 on the dark appearance's rows.
            stateItem->setForeground(dark ? QColor(80, 200, 80) : QColor(Qt::darkGreen));
            break;
        case Settings::FolderStateColour::plain:
            stateItem->setForeground(dark ? qColor(Theme::Colour::secondaryText) : QColor(Qt::darkGray));
            break;
        }
        m_folders->setItem(row, 1, stateItem);
        const auto sync = Settings::folderSyncButton(folder);
        auto* syncButton = m_cellButton(tr(sync.key.c_str()));
        syncButton->setEnabled(sync.enabled && local && local->foldersEditable);
        // The folder is captured by value. A reference into m_shownFolders would dangle as soon as
        // the next fill replaced the list.
        QObject::connect(syncButton, &QAbstractButton::clicked, syncButton, [this, folder] {
            if (const auto local = m_local()) local->resyncFolder(folder.path, folder.volumeUuid, folder.mountPoint);
        });
        setAccessibleCellWidget(*m_folders, row, 2, syncButton);
        auto* remove = m_cellButton(tr("SettingsLibFolderRemoveButton"));
        remove->setObjectName(QStringLiteral("removeFolderButton"));
        // A folder already being deleted keeps its row, but its removal cannot be asked for a
        // second time.
        remove->setEnabled(!folder.deleting && local && local->foldersEditable);
        QObject::connect(remove, &QAbstractButton::clicked, remove, [this, folder, remove] { m_removeFolder(folder, remove); });
        setAccessibleCellWidget(*m_folders, row, 3, remove);
    }
    // Fits the columns to the new texts and buttons; the path column then takes whatever width is
    // left.
    m_folders->resizeColumnsToContents();
    m_folders->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_showActivity();
    // The presenter can outlive the page's widgets. The guarded pointer turns null when the
    // activity line is destroyed, and the callback then leaves the page alone. Each fill replaces
    // the callback set by the one before.
    if (local)
        local->onBackgroundShown = [this, shown = QPointer<QLabel>(m_activityLine)] {
            if (shown) m_showActivity();
        };
    // Signals are blocked while a box is set. Otherwise its toggled signal would run the handler
    // from the build and write the value back to the presenter as if the user had changed it.
    const auto setChecked = [](QAbstractButton* box, bool on) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    setChecked(m_syncAtStart, local && local->syncFoldersAtStartup);
    setChecked(m_storeMbid, local && local->storeFingerprintedMbid);
    setChecked(m_recover, local && local->metadataCompletionUponSync);
    {
        // Clearing and adding entries moves the popup's current index, so its signals stay blocked
        // until the list is whole and the choice is set.
        const QSignalBlocker quiet(m_sortOrder);
        m_sortOrder->clear();
        if (local)
            for (const auto& locale : local->collationLocales()) m_sortOrder->addItem(qs(locale.displayName));
        const int chosen = local ? local->collationLocaleIndex() : -1;
        // An index outside the list is ignored: with three locales, 0 to 2 are accepted, while -1
        // or 3 leave the popup as filling it left it.
        if (chosen >= 0 && chosen < m_sortOrder->count()) m_sortOrder->setCurrentIndex(chosen);
    }
    // Without an iTunes section an empty record stands in, so the lines below are written in
    // either case and old text is cleared.
    const auto itunes = local && local->iTunes ? local->iTunes->lines() : Settings::ITunesSettingsSection::Lines{};
    const std::string exported = Util::UserDefaults::getString("iTunesLibraryXmlPath");
    m_itunesFile->setText(exported.empty() ? tr("SettingsLibItunesNoFile")
                                           : qs(Settings::formatWithName(Util::localizedString("SettingsLibItunesFile"),
                                                                         exported, 1023)));
    m_itunesLastSync->setText(qs(itunes.lastSync));
    m_itunesIgnored->setText(qs(itunes.ignored));
    // Hidden when there is nothing to say, so no blank line takes up room in the column.
    m_itunesIgnored->setVisible(!itunes.ignored.empty());
    m_itunesSync->setEnabled(local && local->iTunes);
    // Removing needs more than the section being there: it must also report that a library was
    // synchronised.
    m_itunesRemove->setEnabled(local && local->iTunes && itunes.synchronised);
    // The path is read from the open database itself, not from the presenter, and stays blank
    // while there is none.
    auto* app = m_app();
    m_databasePath->setText(app && app->libraryDatabase ? qs(app->libraryDatabase->path()) : QString());
}

// A cancelled panel does nothing; the presenter reports how the backup or restore went.
void SettingsPage::m_backUp()
{
    // Held in a shared pointer from before the panel opens, so the presenter stays alive until it
    // is given the file.
    const auto local = m_local();
    if (!local || !m_root) return;
    const std::string file =
        m_panel()->chooseNewFile(Util::localizedString("SettingsLocalBackupSelectFile"), kBackupFileType);
    if (!file.empty()) local->backupUserData(file);
}

// The counterpart of m_backUp: it uses the same suffix, so it offers the files that one writes,
// and an empty answer again ends it.
void SettingsPage::m_restore()
{
    const auto local = m_local();
    if (!local || !m_root) return;
    const std::string file =
        m_panel()->chooseFile(Util::localizedString("SettingsLocalRestoreSelectFile"), kBackupFileType);
    if (!file.empty()) local->restoreUserData(file);
}

// Passes functions instead of objects, so the presenter, alert and panel are fetched when the
// shared folder code needs them, not before.
void SettingsPage::m_addFolders()
{
    if (!m_local() || !m_root) return;
    addWatchedFolders({[this] { return m_local(); }, [this] { return m_alert(); }, [this] { return m_panel(); }},
                      "the settings page");
}

void SettingsPage::m_changeDatabasePath()
{
    if (!m_model || !m_root) return;
    const auto chosen = m_panel()->chooseFolders(Util::localizedString("SettingsLibSelectDbPath"));
    // The model is tested a second time because it may have gone while the panel was open. If
    // several folders come back, the first one is used.
    if (chosen.empty() || !m_model) return;
    // With an error code to fill, the directory test returns false for a path it cannot read,
    // where the other overload would throw.
    std::error_code error;
    m_model->changeDatabaseLocation(chosen.front(), std::filesystem::is_directory(chosen.front(), error));
}

void SettingsPage::m_removeFolder(const Settings::SyncFolderEntry& folder, QAbstractButton* button)
{
    auto* app = m_app();
    if (!app || !m_local() || folder.deleting) return;
    // The answer is built on the weak model and on the folder's own values, not on this page, as
    // it may be given some time after the click.
    const auto answer = Controller::GeneralSettingsListModel::removeFolderAnswer(
        m_weakModel, Settings::folderFullPath(folder), folder.volumeUuid, folder.mountPoint);
    // Disabled before the question is asked, so a second click cannot ask it again. The next fill
    // makes a new button, enabled or not by the folder's state.
    button->setEnabled(false);
    askWatchedFolderRemoval(*app, folder, answer);
}

}  // namespace Corvelane::Ui::SettingsPages
