// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/SettingsPage.h"
#include "ui/settings/WatchedFolderActions.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/startup/OnlineServiceSettings.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Files.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/xdg/FileManagerReveal.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/DetailedAudioSettingsPresenter.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "presenters/settings/ITunesSettingsSection.h"
#include "presenters/settings/LibraryFolderRules.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/MyAccountPagePresenter.h"
#include "presenters/settings/SourceOrderDrop.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/controls/SettingsModalPopup.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Alert.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/Button.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/DelayedPerform.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"
#include "ui/pages/PageFill.h"
#include "ui/pages/PageView.h"
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/SettingsRoles.h"
#include "ui/settings/SourceOrderTable.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace Corvelane::Ui {

namespace {

using Settings::GeneralSettingsPresenter;
using Settings::LocalLibrarySettingsPresenter;
using Settings::StreamingSettingsPresenter;

QString tr(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The page's named boxes and category titles: scripts check which class draws them and where
// they are, as for its controls.
bool namedContainer(const QWidget& widget)
{
    const QString name = widget.objectName();
    return name.endsWith(QLatin1String("Box")) || name.endsWith(QLatin1String("Category"));
}

// A refill asked while one is due joins it: a burst of presenter changes (a fingerprinting
// run reports many a second) costs one refill.
constexpr std::chrono::milliseconds kRefillDelay{100};
// The suffix of the library's backup files.
constexpr const char* kBackupFileType = "corvelane_bck";

// The page's root: it follows the theme switches by styling every text again.
class SettingsRoot final : public QWidget, public ThemeFollower {
public:
    std::function<void()> onReloadTheme;
    std::function<void()> onShown;
    void reloadTheme() override
    {
        if (onReloadTheme) onReloadTheme();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (onShown) onShown();
    }
};

// One page of the tab row: a scrolled column of sections.
struct Page {
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
};

class SettingsPage final : public Controller::GeneralSettingsView {
public:
    SettingsPage(Controller::GeneralSettingsListModel& model, SettingsPageDialogs dialogs)
        : m_model(&model), m_weakModel(std::static_pointer_cast<Controller::GeneralSettingsListModel>(
                               std::shared_ptr<Controller::ListModel>(model.weak_from_this()))),
          m_dialogs(std::move(dialogs))
    {
    }
    ~SettingsPage() override
    {
        m_dropAudioPage();
        delete m_root.data();
    }
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    // ---- GeneralSettingsView ----
    void create() override
    {
        if (m_root) return;
        m_root = new SettingsRoot;
        m_root->setObjectName(QStringLiteral("settingsPage"));
        m_root->onReloadTheme = [this] { m_applyTheme(); };
        // Once the show and its resizes are handled: the places are final then.
        m_root->onShown = [this] {
            QTimer::singleShot(0, m_root, [this] { m_logPlaces(); });
        };
        auto* column = new QVBoxLayout(m_root);
        std::vector<QString> labels;
        static constexpr const char* tabKeys[] = {"SettingsAudioPage", "SettingsLocalPage", "SettingsStreamingPage",
                                                  "SettingsAppearancePage", "SettingsMyAccountPage"};
        for (const char* key : tabKeys) labels.push_back(tr(key).toUpper());
        m_tabs = new SegmentedControl(SegmentedControl::Kind::settings, std::move(labels), m_root);
        m_tabs->setObjectName(QStringLiteral("settingsTabBar"));
        m_tabs->setAccessibleRole(AccessibleItemRole::pageTab);
        m_tabs->setAccessibleName(QStringLiteral("Settings"));
        m_tabs->setSelectedSegment(0);
        m_stack = new QStackedWidget(m_root);
        column->addWidget(m_tabs);
        column->addWidget(m_stack, 1);
        for (std::size_t index = 0; index < m_pages.size(); ++index) {
            m_pages[index] = m_newPage();
            // The page's scroller takes the keyboard: a reader hears its tab's name there.
            m_pages[index].scroll->setAccessibleName(tr(tabKeys[index]));
        }
        m_tabs->onSelect = [this](int index) {
            m_stack->setCurrentIndex(index);
            QTimer::singleShot(0, m_root, [this] { m_logPlaces(); });
        };
        m_buildAudioPage();
        m_buildLocalPage();
        m_buildStreamingPage();
        m_buildAppearancePage();
        m_buildAccountPage();
        m_applyTheme();
        m_embed();
    }
    void destroy() override
    {
        m_refill.cancel();
        m_dropAudioPage();
        delete m_root.data();
        // The widgets went with the root: a later create() builds and fills them again.
        m_roles.clear();
        m_lines.clear();
        m_blocks.clear();
        m_blockServices.clear();
        m_onlineFields.clear();
        m_filled = false;
        m_fills = 0;
    }
    void placeIn(std::shared_ptr<Controller::SectionWrapperPort> section) override
    {
        m_section = std::move(section);
        m_embed();
    }
    void reload(bool, bool, std::int64_t initialTab) override
    {
        if (!m_root) return;
        if (!m_filled) {
            m_filled = true;
            m_fill();
            if (initialTab > 0 && initialTab < m_tabs->segmentCount()) m_tabs->selectSegment(int(initialTab));
            return;
        }
        if (!m_refill.pending()) m_refill.schedule(kRefillDelay, [this] { m_fill(); });
    }
    void updateFingerprintingControls(const std::string& progress, const std::string& noMbid) override
    {
        if (!m_fingerprinting) return;
        m_fingerprinting->setText(qs(progress));
        m_fingerprinting->setVisible(!progress.empty());
        m_noMbid->setText(qs(noMbid));
        m_noMbid->setVisible(!noMbid.empty());
    }
    void showPromotionText(std::size_t index, const std::string& label) override
    {
        if (index < m_blocks.size()) m_blocks[index].state->setText(qs(label));
    }

private:
    void m_embed()
    {
        if (!m_root || !m_section || !embedInSection(m_section.get(), m_root)) return;
        // Inside a page that scrolls, the settings take the page's whole height and scroll
        // each tab on their own.
        fillScrollingPage(m_root, 240);
    }

    // ---- Presenters ----
    Controller::AppController* m_app() const { return m_model ? m_model->appController : nullptr; }
    std::shared_ptr<GeneralSettingsPresenter> m_general() const
    {
        auto* app = m_app();
        return app ? std::dynamic_pointer_cast<GeneralSettingsPresenter>(app->generalSettings) : nullptr;
    }
    std::shared_ptr<LocalLibrarySettingsPresenter> m_local() const
    {
        auto* app = m_app();
        return app ? std::dynamic_pointer_cast<LocalLibrarySettingsPresenter>(app->localLibrarySettings) : nullptr;
    }
    std::shared_ptr<StreamingSettingsPresenter> m_streaming() const
    {
        auto* app = m_app();
        return app ? std::dynamic_pointer_cast<StreamingSettingsPresenter>(app->streamingSettings) : nullptr;
    }
    std::shared_ptr<Settings::MyAccountPagePresenter> m_account() const
    {
        auto* app = m_app();
        return app ? std::dynamic_pointer_cast<Settings::MyAccountPagePresenter>(app->myAccountSettings) : nullptr;
    }

    // ---- Building ----
    Page m_newPage()
    {
        Page page;
        page.scroll = new QScrollArea(m_stack);
        page.scroll->setWidgetResizable(true);
        page.scroll->setFrameShape(QFrame::NoFrame);
        page.body = new QWidget;
        page.column = new QVBoxLayout(page.body);
        page.column->setAlignment(Qt::AlignTop);
        page.scroll->setWidget(page.body);
        m_stack->addWidget(page.scroll);
        // Scrolled, the controls are elsewhere in the window: the scripts read them again.
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            QObject::connect(page.scroll->verticalScrollBar(), &QScrollBar::valueChanged, page.scroll, [this] {
                if (!m_scrollLogPending) {
                    m_scrollLogPending = true;
                    QTimer::singleShot(0, m_root, [this] {
                        m_scrollLogPending = false;
                        m_logPlaces();
                    });
                }
            });
        return page;
    }
    template <class W>
    W* m_styled(W* widget, SettingsRole role, const char* name = nullptr)
    {
        if (name) widget->setObjectName(QString::fromLatin1(name));
        m_roles.emplace_back(widget, role);
        return widget;
    }
    QLabel* m_text(QWidget* parent, const QString& text, SettingsRole role, const char* name = nullptr)
    {
        auto* label = m_styled(new QLabel(text, parent), role, name);
        label->setWordWrap(role == SettingsRole::subtitle);
        return label;
    }
    // The rule under a page's title. Only drawn: a reader goes from the title to the settings.
    QFrame* m_line(Page& page)
    {
        auto* line = new QFrame(page.body);
        line->setFrameShape(QFrame::HLine);
        exposeAccessibleLayout(*line);
        m_lines.push_back(line);
        return line;
    }
    void m_head(Page& page, const char* titleKey, const char* subtitleKey)
    {
        page.column->addWidget(m_text(page.body, tr(titleKey), SettingsRole::title));
        if (subtitleKey) page.column->addWidget(m_text(page.body, tr(subtitleKey), SettingsRole::subtitle));
        auto* line = m_line(page);
        page.column->addWidget(line);
    }
    QHBoxLayout* m_row(Page& page, const QString& label)
    {
        auto* row = new QHBoxLayout;
        if (!label.isEmpty()) row->addWidget(m_text(page.body, label, SettingsRole::label), 1);
        page.column->addLayout(row);
        return row;
    }
    PushButton* m_button(QWidget* parent, const QString& title, const char* name, std::function<void()> run)
    {
        auto* button = m_styled(new PushButton(title, ButtonType::momentaryPush, parent), SettingsRole::button, name);
        QObject::connect(button, &QAbstractButton::clicked, button, [run = std::move(run)] { run(); });
        return button;
    }
    // The box draws no title of its own: the row's label names it for a screen reader.
    CheckButton* m_checkButton(QWidget* parent, const QString& label, const char* name)
    {
        auto* box = m_styled(new CheckButton(QString(), parent), SettingsRole::button, name);
        box->setAccessibleName(label);
        return box;
    }
    CheckButton* m_check(Page& page, const char* key, const char* name, std::function<void(bool)> set)
    {
        auto* row = m_row(page, tr(key));
        auto* box = m_checkButton(page.body, tr(key), name);
        QObject::connect(box, &QAbstractButton::toggled, box, [set = std::move(set)](bool on) { set(on); });
        row->addWidget(box);
        return box;
    }
    SettingsPopupButton* m_popupButton(QWidget* parent, const QString& label, const char* name)
    {
        auto* popup = m_styled(new SettingsPopupButton(parent), SettingsRole::popup, name);
        popup->setAccessibleName(label);
        return popup;
    }
    SettingsPopupButton* m_popup(Page& page, const char* key, const char* name, std::function<void(int)> choose)
    {
        auto* row = m_row(page, tr(key));
        auto* popup = m_popupButton(page.body, tr(key), name);
        QObject::connect(popup, &QComboBox::activated, popup, [choose = std::move(choose)](int index) { choose(index); });
        row->addWidget(popup);
        return popup;
    }
    HelpButton* m_help(QWidget* parent, const char* resource, const char* name)
    {
        auto* help = new HelpButton(parent);
        help->setObjectName(QString::fromLatin1(name));
        help->helpResource = resource;
        help->mainWindow = [this] { return m_root ? m_root->window() : nullptr; };
        help->setAccessibleName(QStringLiteral("Help"));
        help->setFixedSize(help->sizeHint());
        return help;
    }

    // A button of the folders table: the table's rows are low, so the frame is the small one.
    PushButton* m_cellButton(const QString& title)
    {
        auto* button = new PushButton(title);
        button->smallFrame = true;
        const auto style = settingsRoleStyle(SettingsRole::button, Theme::largeFontEnabled());
        button->setFont(faceFont(style.face, style.size));
        return button;
    }

    void m_buildAudioPage()
    {
        auto& page = m_pages[0];
        m_head(page, "SettingsAudioPage", nullptr);
        // The detailed audio settings the page's model holds, over the application's audio
        // settings; without them (headless, no audio settings) only their remote page exists.
        auto* app = m_app();
        const auto detailed = m_model ? std::dynamic_pointer_cast<Controller::DetailedAudioSettingsPresenter>(
                                            m_model->detailedAudioSettings)
                                      : nullptr;
        const auto audio =
            app ? std::dynamic_pointer_cast<Settings::AudioSettingsPresenter>(app->audioSettings) : nullptr;
        if (!detailed || !audio) {
            page.column->addWidget(m_text(page.body, tr("SettingsAudioPageRemoteOnly"), SettingsRole::subtitle));
            return;
        }
        m_detailedAudio = detailed;
        m_audioPage = makeAudioSettingsPage(page.body, detailed, audio, m_dialogs.showAnalyser);
    }
    // The detailed audio settings let go of the page with its widgets.
    void m_dropAudioPage()
    {
        if (const auto detailed = m_detailedAudio.lock(); detailed && detailed->pageView == m_audioPage)
            detailed->pageView.reset();
        m_audioPage.reset();
    }

    void m_buildLocalPage()
    {
        auto& page = m_pages[1];
        m_head(page, "SettingsLocalPageTitle", "SettingsLocalPageSubtitle");
        page.column->addWidget(m_text(page.body, tr("SettingsLocalLibraryTitle"), SettingsRole::title));
        auto* head = m_row(page, tr("SettingsLocalLibrarySubtitle"));
        m_addFolder = m_button(page.body, tr("SettingsLocalLibraryAddButton"), "addFolderButton", [this] { m_addFolders(); });
        head->addWidget(m_addFolder);
        m_folders = new QTableWidget(0, 4, page.body);
        m_folders->setObjectName(QStringLiteral("folderTable"));
        m_folders->setAccessibleName(tr("SettingsLocalLibraryTitle"));
        // Tab leaves the table for the page's next control; the arrows move inside it.
        m_folders->setTabKeyNavigation(false);
        m_folders->setHorizontalHeaderLabels({tr("SettingsLibFolderPathColumn"), tr("SettingsLibFolderStateColumn"),
                                              QString(), QString()});
        m_folders->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_folders->verticalHeader()->hide();
        m_folders->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
        m_activityBar->setRange(0, 1000);
        m_activityBar->setTextVisible(false);
        m_activityBar->setMaximumHeight(6);
        m_activityBar->hide();
        page.column->addWidget(m_activityBar);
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
            row->addWidget(m_button(page.body, tr(entry.button), nullptr, [this, run = entry.run] {
                if (const auto local = m_local()) (local.get()->*run)();
            }));
        }

        page.column->addWidget(m_text(page.body, tr("SettingsLocalSortOrderTitle"), SettingsRole::title));
        m_sortOrder = m_popup(page, "SettingsLocalSortOrderLabel", "sortOrderButton", [this](int index) {
            if (const auto local = m_local(); local && index >= 0) local->setCollationLocale(unsigned(index));
        });

        page.column->addWidget(m_text(page.body, tr("SettingsLibDbPathTitle"), SettingsRole::title));
        page.column->addWidget(m_text(page.body, tr("SettingsLocalLibPathSubtitle"), SettingsRole::subtitle));
        auto* pathRow = new QHBoxLayout;
        m_databasePath = m_text(page.body, QString(), SettingsRole::label, "databasePathLabel");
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

    void m_buildStreamingPage()
    {
        auto& page = m_pages[2];
        page.column->addWidget(m_text(page.body, tr("SettingsStreamingPageTitle"), SettingsRole::title));
        auto* line = m_line(page);
        page.column->addWidget(line);
        m_blocksBox = new QVBoxLayout;
        page.column->addLayout(m_blocksBox);
        auto* lastfmHead = new QHBoxLayout;
        m_lastfmLogo = new QLabel(page.body);
        m_lastfmLogo->setObjectName(QStringLiteral("lastfmLogo"));
        m_lastfmLogo->setFixedSize(59, 20);
        m_lastfmLogo->setAccessibleName(QStringLiteral("Last.fm"));
        lastfmHead->addWidget(m_lastfmLogo);
        lastfmHead->addWidget(m_text(page.body, tr("SettingsStreamingLastfmTitle"), SettingsRole::title), 1);
        page.column->addLayout(lastfmHead);
        page.column->addWidget(m_text(page.body, tr("SettingsStreamingLastfmSubtitle"), SettingsRole::subtitle));
        auto* row = new QHBoxLayout;
        m_lastfmState = m_text(page.body, QString(), SettingsRole::label, "lastfmState");
        row->addWidget(m_lastfmState, 1);
        m_lastfmButton = m_button(page.body, QString(), "lastfmButton", [this] { m_toggleLastfm(); });
        row->addWidget(m_lastfmButton);
        page.column->addLayout(row);

        // The account service every service signs in through, and whom its requests trust.
        page.column->addWidget(m_text(page.body, tr("SettingsOnlineServiceTitle"), SettingsRole::title));
        page.column->addWidget(m_text(page.body, tr("SettingsOnlineServiceSubtitle"), SettingsRole::subtitle));
        const struct {
            const char* label;
            const char* setting;
            const char* name;
        } fields[] = {
            {"SettingsOnlineServiceUrl", Net::kOnlineServiceUrlSetting, "onlineServiceUrlField"},
            {"SettingsOnlineServiceCertificates", Net::kTrustedCertificateSetting, "trustedCertificateField"},
            {"SettingsOnlineServiceTidalImages", Controller::kTidalImageHostSetting, "tidalImageHostField"},
        };
        for (const auto& field : fields) {
            auto* edit = m_styled(new QLineEdit(page.body), SettingsRole::popup, field.name);
            edit->setMinimumWidth(360);
            edit->setAccessibleName(tr(field.label));
            m_row(page, tr(field.label))->addWidget(edit);
            m_onlineFields.push_back({edit, field.setting});
        }
        auto* apply = m_row(page, QString());
        apply->addStretch(1);
        apply->addWidget(m_button(page.body, tr("SettingsOnlineServiceApply"), "onlineServiceApplyButton",
                                  [this] { m_applyOnlineService(); }));
    }

    void m_applyOnlineService()
    {
        auto* app = m_app();
        if (!app) return;
        // An emptied field is stored empty: the part that needs it goes offline, as at start.
        for (auto& [edit, setting] : m_onlineFields) {
            Util::UserDefaults::setString(setting, edit->text().trimmed().toStdString());
            edit->setModified(false);
        }
        app->applyOnlineServiceSettingsChange();
    }

    void m_buildAppearancePage()
    {
        auto& page = m_pages[3];
        m_head(page, "SettingsAppearancePageTitle", nullptr);
        page.column->addWidget(m_text(page.body, tr("SettingsAppearanceThemeTitle"), SettingsRole::title));
        // Each choice is a picture (the theme's swatch, the text size's ring) and its radio text;
        // the pair is exclusive within its own row, not with the other pair.
        const auto choicePair = [this, &page](Button* firstPicture, const char* first, const char* firstName,
                                              Button* secondPicture, const char* second, const char* secondName,
                                              std::function<void(bool)> set) {
            auto* row = new QHBoxLayout;
            auto* a = m_styled(new QRadioButton(tr(first), page.body), SettingsRole::button, firstName);
            auto* b = m_styled(new QRadioButton(tr(second), page.body), SettingsRole::button, secondName);
            a->setAutoExclusive(false);
            b->setAutoExclusive(false);
            // The texts and the pictures beside them are one choice of two, and read as such
            // (a radio button that is not exclusive by itself would read as a check box).
            for (QAbstractButton* choice : {static_cast<QAbstractButton*>(a), static_cast<QAbstractButton*>(b),
                                            static_cast<QAbstractButton*>(firstPicture),
                                            static_cast<QAbstractButton*>(secondPicture)})
                exposeAccessibleButton(*choice, AccessibleButtonRole::radioButton);
            if (firstPicture->accessibleName().isEmpty()) firstPicture->setAccessibleName(a->text());
            if (secondPicture->accessibleName().isEmpty()) secondPicture->setAccessibleName(b->text());
            // One stop per choice, its text: the picture beside it is the same choice again,
            // and Tab would meet each name twice.
            firstPicture->setFocusPolicy(Qt::NoFocus);
            secondPicture->setFocusPolicy(Qt::NoFocus);
            const auto choose = [set, a, b, firstPicture, secondPicture](bool firstOne) {
                a->setChecked(firstOne);
                b->setChecked(!firstOne);
                firstPicture->setState(firstOne ? 1 : 0);
                secondPicture->setState(firstOne ? 0 : 1);
                set(firstOne);
            };
            QObject::connect(a, &QRadioButton::clicked, a, [choose] { choose(true); });
            QObject::connect(b, &QRadioButton::clicked, b, [choose] { choose(false); });
            QObject::connect(firstPicture, &QAbstractButton::clicked, firstPicture, [choose] { choose(true); });
            QObject::connect(secondPicture, &QAbstractButton::clicked, secondPicture, [choose] { choose(false); });
            for (QWidget* widget : {static_cast<QWidget*>(firstPicture), static_cast<QWidget*>(a),
                                    static_cast<QWidget*>(secondPicture), static_cast<QWidget*>(b)})
                row->addWidget(widget);
            row->addStretch(1);
            page.column->addLayout(row);
            return std::pair{a, b};
        };
        m_darkSwatch = new ThemeSelectImage(page.body);
        m_darkSwatch->setObjectName(QStringLiteral("darkThemeSwatch"));
        m_darkSwatch->setDark(true);
        m_darkSwatch->setAccessibleName(QStringLiteral("Dark Mode toggle button: Dark Mode"));
        m_lightSwatch = new ThemeSelectImage(page.body);
        m_lightSwatch->setObjectName(QStringLiteral("lightThemeSwatch"));
        m_lightSwatch->setDark(false);
        m_lightSwatch->setAccessibleName(QStringLiteral("Dark Mode toggle button: Light Mode"));
        std::tie(m_dark, m_light) =
            choicePair(m_darkSwatch, "SettingsAppearanceThemeDark", "darkThemeButton", m_lightSwatch,
                       "SettingsAppearanceThemeLight", "lightThemeButton", [this](bool dark) {
                           if (const auto general = m_general()) general->setDarkMode(dark, false);
                       });
        m_dark->setAccessibleName(QStringLiteral("Dark Mode toggle button: Dark Mode"));
        m_light->setAccessibleName(QStringLiteral("Dark Mode toggle button: Light Mode"));
        m_normalRing = new LargeFontSelectButton(page.body);
        m_normalRing->setObjectName(QStringLiteral("normalFontRing"));
        m_normalRing->setLarge(false);
        m_largeRing = new LargeFontSelectButton(page.body);
        m_largeRing->setObjectName(QStringLiteral("largeFontRing"));
        m_largeRing->setLarge(true);
        std::tie(m_normalFont, m_largeFont) =
            choicePair(m_normalRing, "SettingsAppearanceNormalFont", "normalFontButton", m_largeRing,
                       "SettingsAppearanceLargeFont", "largeFontButton", [this](bool normal) {
                           if (const auto general = m_general()) general->setLargeFont(!normal, false);
                       });
        m_language = m_popup(page, "SettingsAppearanceThemeLang", "languageButton", [this](int index) {
            if (const auto general = m_general(); general && index >= 0) general->setLanguage(unsigned(index));
        });
        m_covers = m_check(page, "SettingsAppearanceTracksListShowCovers", "showCoversButton", [this](bool on) {
            if (const auto general = m_general()) general->setTrackListShowAlbumCovers(on, false);
        });

        if (m_dialogs.startProductTour) {
            auto* tour = m_row(page, tr("SettingsAppearanceStartProductTour"));
            tour->addWidget(m_button(page.body, tr("SettingsAudioVolumeRGStart"), "appearanceProductTourButton",
                                     [this] { m_dialogs.startProductTour(); }));
        }

        page.column->addWidget(m_text(page.body, tr("SettingsAppearanceSourceListTitle"), SettingsRole::title));
        m_extended = m_check(page, "SettingsAppearanceSourceListLocalExtended", "localExtendedButton", [this](bool on) {
            if (const auto general = m_general()) general->setSourceListShowLocalExtended(on, false);
        });
        page.column->addWidget(m_text(page.body, tr("SettingsAppearanceSourceListDisplayOrder"), SettingsRole::label));
        m_sourceOrder = new SourceOrderTable(page.body);
        m_sourceOrder->setToolTip(QString::fromStdString(
            Util::localizedString("Tooltip_SortingEditor_SortingSection_Grab", true)));
        m_sourceOrder->onDrop = [this](const std::vector<int>& rows, int row) {
            const auto general = m_general();
            if (!general) return;
            if (const auto order = Settings::reorderedSources(general->sourceOrder, rows, row))
                general->setSourceListOrder(*order);
        };
        page.column->addWidget(m_sourceOrder);
        m_startupView = m_popup(page, "SettingsAppearanceSourceListStartupViewTitle", "startupViewButton", [this](int index) {
            if (const auto general = m_general(); general && index >= 0) general->setStartupView(unsigned(index), false);
        });

        page.column->addWidget(m_text(page.body, tr("SettingsAppearanceRemoteTitle"), SettingsRole::title));
        m_pairingCode = m_check(page, "SettingsAppearanceRemotePairingNeedsCodeTitle", "pairingCodeButton", [this](bool on) {
            if (const auto general = m_general()) general->setPairingCodeRequired(on, false);
        });
        auto* paired = new QHBoxLayout;
        m_pairedLine = m_text(page.body, QString(), SettingsRole::label, "pairedRemotesLine");
        paired->addWidget(m_pairedLine, 1);
        m_forgetPaired = m_button(page.body, tr("SettingsAppearanceRemoteRemoveAllPaired"), "forgetPairedButton", [this] {
            if (const auto general = m_general()) general->removeAllPairedRemotes();
        });
        paired->addWidget(m_forgetPaired);
        page.column->addLayout(paired);

        page.column->addWidget(m_text(page.body, tr("SettingsMiscKeyCtrlTitle"), SettingsRole::title));
        m_mediaKeys = m_check(page, "SettingsMiscMediaKeys", "mediaKeysButton", [this](bool on) {
            if (const auto general = m_general()) general->setUseMediaKeys(on);
        });
        m_mediaVolume = m_check(page, "SettingsMiscMediaKeysVolCtrl", "mediaKeysVolumeButton", [this](bool on) {
            if (const auto general = m_general()) general->setUseMediaKeysForVolume(on, false);
        });

        page.column->addWidget(m_text(page.body, tr("SettingsAppearanceOthersTitle"), SettingsRole::title));
        m_appleRemote = m_check(page, "SettingsMiscAppleRemote", "appleRemoteButton", [this](bool on) {
            if (const auto general = m_general()) general->setUseAppleRemote(on, false);
            m_appleRemote->setAccessibleName(QStringLiteral("Enable to use Apple infrared Remote Control: ") +
                                             (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
        });
        auto* reset = m_row(page, tr("SettingsAppearanceResetAllWarnings"));
        reset->addWidget(m_button(page.body, tr("SettingsAppearanceResetAllWarnings"), "resetWarningsButton", [this] {
            if (const auto general = m_general()) general->resetAllWarnings();
        }));
    }

    void m_buildAccountPage()
    {
        auto& page = m_pages[4];
        m_accountTitle = m_text(page.body, tr("SettingsMyAccountPage"), SettingsRole::title);
        page.column->addWidget(m_accountTitle);
        page.column->addWidget(m_text(page.body, tr("SettingsMyAccountHelpTitle"), SettingsRole::title));
        page.column->addWidget(m_text(page.body, tr("SettingsMyAccountHelpSubtitle"), SettingsRole::subtitle));
        auto* help = new QHBoxLayout;
        help->addWidget(m_button(page.body, tr("SettingsGeneralDebugInfoButton"), "debugInfoButton", [this] { m_showDebugInfo(); }));
        m_debugLog = m_button(page.body, QString(), "debugLogButton", [this] {
            if (const auto account = m_account()) account->switchDebugLog(!account->debugLogActive);
        });
        help->addWidget(m_debugLog);
        help->addWidget(m_button(page.body, tr("SettingsMyAccountDebugLogShowFolder"), "logFolderButton", [] {
            // The bus call may wait for a file manager to start.
            const std::string log = Util::applicationSupportFolder() + "/corvelane_forge.log";
            Dispatch::runAsync([log] {
                if (!Platform::revealInFileManager(log)) logMessage("The log folder could not be shown", Util::LogWarning);
            });
        }));
        help->addStretch(1);
        page.column->addLayout(help);
        page.column->addWidget(m_text(page.body, tr("SettingsMyAccountUpdatesTitle"), SettingsRole::title));
        m_version = m_text(page.body, QString(), SettingsRole::label, "versionLine");
        page.column->addWidget(m_version);
        auto* updates = new QHBoxLayout;
        updates->addWidget(m_button(page.body, tr("SettingsyAccountUpdatesCheckButton"), "checkUpdatesButton", [this] {
            if (const auto account = m_account()) account->checkForUpdateWithPopups();
        }));
        // The credits button is drawn artwork; its title stays what a screen reader says.
        auto* credits = new CreditsButton(page.body);
        credits->setObjectName(QStringLiteral("creditsButton"));
        credits->setText(tr("SettingsGeneralAcknowledgments"));
        credits->setToolTip(credits->text());
        QObject::connect(credits, &QAbstractButton::clicked, credits, [this] {
            if (!m_app()) return;
            // Without the shipped acknowledgements there is nothing to show.
            const auto text = Util::readSmallFile(Util::resourcesFolder() + "/CREDITS", 4 * 1024 * 1024);
            if (!text) return;
            m_runTextPopup(tr("SettingsGeneralAcknowledgments"), tr("SettingsGeneralAcknowledgments"), qs(*text), false);
        });
        updates->addWidget(credits);
        updates->addStretch(1);
        page.column->addLayout(updates);
        m_updateFrequency = m_popup(page, "SettingsMiscAppUpdatesFreq", "updatesFrequencyButton", [this](int index) {
            if (const auto account = m_account(); account && index >= 0) account->setAutomaticUpdateChecks(index, false);
        });
        auto* automatic = m_row(page, tr("SettingsMiscAppUpdatesAuto"));
        m_updateAuto = new ArtworkButton(ArtworkKind::settingsOnOff, page.body);
        m_updateAuto->setObjectName(QStringLiteral("updatesAutoButton"));
        m_updateAuto->setCheckable(true);
        m_updateAuto->setAccessibleName(tr("SettingsMiscAppUpdatesAuto"));
        QObject::connect(m_updateAuto, &QAbstractButton::clicked, m_updateAuto, [this](bool on) {
            if (const auto account = m_account()) account->setAutomaticUpdateDownloads(on, false);
        });
        automatic->addWidget(m_updateAuto);
    }

    // ---- Filling ----
    void m_fill()
    {
        if (!m_root || !m_model) return;
        m_fillLocal();
        m_fillStreaming();
        m_fillAppearance();
        m_fillAccount();
        ++m_fills;
        // How many refills ran: what the coalescing saves shows here.
        m_root->setProperty("fills", qulonglong(m_fills));
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Settings page filled (" + std::to_string(m_fills) + ")", Util::LogDebug);
    }

    // The synchronisation's line and bar, as the main window shows them.
    void m_showActivity()
    {
        const auto local = m_local();
        const auto activity = local ? local->backgroundLine() : LocalLibrarySettingsPresenter::BackgroundLine{};
        m_activityLine->setText(QString::fromStdString(activity.text));
        m_activityLine->setVisible(!activity.text.empty());
        m_activityBar->setValue(int(std::lround(std::clamp(activity.fraction, 0.0, 1.0) * 1000)));
        m_activityBar->setVisible(!activity.text.empty());
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0 && !activity.text.empty())
            logMessage("Settings background line: " + activity.text + " " +
                           std::to_string(int(std::lround(activity.fraction * 100))) + "%",
                       Util::LogDebug);
    }

    void m_fillLocal()
    {
        const auto local = m_local();
        m_addFolder->setEnabled(local && local->foldersEditable);
        m_shownFolders = local ? local->syncFolders : std::vector<Settings::SyncFolderEntry>();
        const bool dark = Theme::darkModeEnabled();
        const int rows = int(m_shownFolders.size());
        m_folders->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            const auto& folder = m_shownFolders[std::size_t(row)];
            auto* path = new QTableWidgetItem(qs(folder.path));
            path->setForeground(qColor(Theme::Colour::secondaryText));
            m_folders->setItem(row, 0, path);
            const auto state = Settings::folderStateText(folder);
            QString text = state.key.empty() ? qs(state.literal) : tr(state.key.c_str());
            if (state.withDate)
                text += QLocale().toString(QDateTime::fromSecsSinceEpoch(folder.lastSyncTime), QLocale::ShortFormat);
            auto* stateItem = new QTableWidgetItem(text);
            switch (state.colour) {
            case Settings::FolderStateColour::tertiary:
                stateItem->setForeground(qColor(Theme::Colour::tertiaryText));
                break;
            case Settings::FolderStateColour::green:
                stateItem->setForeground(QColor(Qt::darkGreen));
                break;
            case Settings::FolderStateColour::plain:
                stateItem->setForeground(dark ? qColor(Theme::Colour::secondaryText) : QColor(Qt::darkGray));
                break;
            }
            m_folders->setItem(row, 1, stateItem);
            const auto sync = Settings::folderSyncButton(folder);
            auto* syncButton = m_cellButton(tr(sync.key.c_str()));
            syncButton->setEnabled(sync.enabled && local && local->foldersEditable);
            QObject::connect(syncButton, &QAbstractButton::clicked, syncButton, [this, folder] {
                if (const auto local = m_local()) local->resyncFolder(folder.path, folder.volumeUuid, folder.mountPoint);
            });
            setAccessibleCellWidget(*m_folders, row, 2, syncButton);
            auto* remove = m_cellButton(tr("SettingsLibFolderRemoveButton"));
            remove->setObjectName(QStringLiteral("removeFolderButton"));
            remove->setEnabled(!folder.deleting && local && local->foldersEditable);
            QObject::connect(remove, &QAbstractButton::clicked, remove, [this, folder, remove] { m_removeFolder(folder, remove); });
            setAccessibleCellWidget(*m_folders, row, 3, remove);
        }
        m_folders->resizeColumnsToContents();
        m_folders->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_showActivity();
        if (local)
            local->onBackgroundShown = [this, shown = QPointer<QLabel>(m_activityLine)] {
                if (shown) m_showActivity();
            };
        const auto setChecked = [](QAbstractButton* box, bool on) {
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        };
        setChecked(m_syncAtStart, local && local->syncFoldersAtStartup);
        setChecked(m_storeMbid, local && local->storeFingerprintedMbid);
        setChecked(m_recover, local && local->metadataCompletionUponSync);
        {
            const QSignalBlocker quiet(m_sortOrder);
            m_sortOrder->clear();
            if (local)
                for (const auto& locale : local->collationLocales()) m_sortOrder->addItem(qs(locale.displayName));
            const int chosen = local ? local->collationLocaleIndex() : -1;
            if (chosen >= 0 && chosen < m_sortOrder->count()) m_sortOrder->setCurrentIndex(chosen);
        }
        const auto itunes = local && local->iTunes ? local->iTunes->lines() : Settings::ITunesSettingsSection::Lines{};
        const std::string exported = Util::UserDefaults::getString("iTunesLibraryXmlPath");
        m_itunesFile->setText(exported.empty() ? tr("SettingsLibItunesNoFile")
                                               : qs(Settings::formatWithName(Util::localizedString("SettingsLibItunesFile"),
                                                                             exported, 1023)));
        m_itunesLastSync->setText(qs(itunes.lastSync));
        m_itunesIgnored->setText(qs(itunes.ignored));
        m_itunesIgnored->setVisible(!itunes.ignored.empty());
        m_itunesSync->setEnabled(local && local->iTunes);
        m_itunesRemove->setEnabled(local && local->iTunes && itunes.synchronised);
        auto* app = m_app();
        m_databasePath->setText(app && app->libraryDatabase ? qs(app->libraryDatabase->path()) : QString());
    }

    void m_fillStreaming()
    {
        const auto streaming = m_streaming();
        const auto snapshot = streaming ? streaming->snapshot() : nullptr;
        std::vector<Streaming::Service> services;
        if (snapshot)
            for (const auto& state : snapshot->services) services.push_back(state.service);
        // The blocks stay while the services do: what is open in one survives a refill.
        if (services != m_blockServices) {
            for (auto& block : m_blocks) delete block.box;
            m_blocks.clear();
            auto& page = m_pages[2];
            for (const auto service : services) {
                Block block;
                block.box = new QWidget(page.body);
                block.box->setObjectName(QStringLiteral("streamingBlock"));
                const QString number = QString::number(int(service));
                auto* column = new QVBoxLayout(block.box);
                auto* layout = new QHBoxLayout;
                column->addLayout(layout);
                block.logo = new QLabel(block.box);
                block.logo->setObjectName(QStringLiteral("serviceLogo") + number);
                block.logo->setFixedSize(20, 20);
                block.service = std::int32_t(service);
                block.name = m_styled(new QLabel(block.box), SettingsRole::title);
                block.state = m_styled(new QLabel(block.box), SettingsRole::label);
                block.state->setWordWrap(true);
                block.button = m_styled(new PushButton(QString(), ButtonType::momentaryPush, block.box), SettingsRole::button);
                block.button->setObjectName(QStringLiteral("signInButton") + number);
                QObject::connect(block.button, &QAbstractButton::clicked, block.button, [this, service] { m_toggleService(service); });
                layout->addWidget(block.logo);
                layout->addWidget(block.name);
                layout->addWidget(block.state, 1);
                layout->addWidget(block.button);
                // The rows of a signed-in service; only the user's own gestures reach the presenter,
                // so a refill that sets them writes nothing.
                const auto row = [&](QWidget* label, QWidget* control) {
                    auto* line = new QWidget(block.box);
                    auto* lineLayout = new QHBoxLayout(line);
                    lineLayout->setContentsMargins(0, 0, 0, 0);
                    label->setParent(line);
                    control->setParent(line);
                    lineLayout->addWidget(label, 1);
                    lineLayout->addWidget(control);
                    column->addWidget(line);
                    return line;
                };
                block.qualityLabel = m_styled(new QLabel(tr("SettingsStrmQualLabel")), SettingsRole::label);
                block.quality = m_popupButton(nullptr, tr("SettingsStrmQualLabel"), nullptr);
                block.quality->setObjectName(QStringLiteral("qualityPopup") + number);
                block.qualityRow = row(block.qualityLabel, block.quality);
                QObject::connect(block.quality, &QComboBox::activated, block.quality, [this, service](int index) {
                    if (const auto streaming = m_streaming()) streaming->setQuality(service, index, false);
                });
                block.autoplayLabel = m_styled(new QLabel(tr("SettingsStreamingAutoplay")), SettingsRole::label);
                block.autoplay = m_checkButton(nullptr, tr("SettingsStreamingAutoplay"), nullptr);
                block.autoplay->setObjectName(QStringLiteral("autoplayCheck") + number);
                block.autoplayRow = row(block.autoplayLabel, block.autoplay);
                QObject::connect(block.autoplay, &QAbstractButton::clicked, block.autoplay, [this, service](bool on) {
                    if (const auto streaming = m_streaming()) streaming->setAutoplay(service, on, false);
                });
                block.editorialLabel = m_styled(new QLabel, SettingsRole::label);
                block.editorial = m_checkButton(nullptr, QString(), nullptr);
                block.editorial->setObjectName(QStringLiteral("editorialCheck") + number);
                block.editorialRow = row(block.editorialLabel, block.editorial);
                QObject::connect(block.editorial, &QAbstractButton::clicked, block.editorial, [this, service](bool on) {
                    // One service always stays the reference: turning it off is no choice.
                    if (!on) return;
                    if (const auto streaming = m_streaming()) streaming->setReferenceService(service);
                });
                m_blocksBox->addWidget(block.box);
                m_blocks.push_back(block);
            }
            m_blockServices = services;
            m_applyTheme();
        }
        for (std::size_t i = 0; snapshot && i < m_blocks.size(); ++i) {
            const auto& state = snapshot->services[i];
            m_blocks[i].name->setText(qs(state.name));
            // The account line is cut on a character, never inside one.
            std::string line = state.isLoggedIn ? Settings::formatWithName(Util::localizedString("SettingsStrmConnectedAs"),
                                                                          state.accountName, 511)
                                                : Settings::formatWithName(Util::localizedString("SettingsStrmNotConnected"),
                                                                          state.name, 511);
            if (!state.subscription.empty()) line += " — " + state.subscription;
            // A service that cannot sign in says which setting it waits for.
            if (!state.isLoggedIn && !state.notSetUp.empty()) line = state.notSetUp;
            m_blocks[i].state->setText(qs(Util::utf8Prefix(line, 511)));
            m_blocks[i].button->setText(tr(state.isLoggedIn ? "SettingsStrmDisconnect" : "SettingsStrmConnect"));
            // Every service's button reads the same: a reader hears which service it signs in to.
            setAccessibleText(*m_blocks[i].button, itemAccessibleName(m_blocks[i].button->text(), qs(state.name)));
            m_blocks[i].loggedIn = state.isLoggedIn;
            m_fillBlockChoices(i, state);
        }
        const bool lastfm = snapshot && snapshot->lastfmConnected;
        m_lastfmConnected = lastfm;
        m_lastfmState->setText(lastfm ? qs(Settings::formatWithName(Util::localizedString("SettingsStrmConnectedAs"),
                                                                    snapshot->lastfmUserName, 511))
                                      : tr("SettingsStreamingLastfmNotConnected"));
        m_lastfmButton->setText(tr(lastfm ? "SettingsStrmDisconnect" : "SettingsStrmConnect"));
        setAccessibleText(*m_lastfmButton, itemAccessibleName(m_lastfmButton->text(), tr("SettingsStreamingLastfmTitle")));
        m_lastfmButton->setEnabled(bool(streaming));
        // What the user is typing stays; the rest shows what is stored.
        for (auto& [edit, setting] : m_onlineFields)
            if (!edit->isModified()) edit->setText(qs(Util::UserDefaults::getString(setting)));
    }

    // The quality, autoplay and editorial rows of one block, as the snapshot has them.
    void m_fillBlockChoices(std::size_t index, const StreamingSettingsPresenter::ServiceState& state)
    {
        auto& block = m_blocks[index];
        const bool quality = state.isLoggedIn && state.service != Streaming::Service::HRA && !state.qualityChoices.empty();
        block.qualityRow->setVisible(quality);
        if (quality) {
            const QSignalBlocker quiet(block.quality);
            QStringList names;
            for (const auto& name : state.qualityChoices) names << qs(name);
            QStringList shown;
            for (int i = 0; i < block.quality->count(); ++i) shown << block.quality->itemText(i);
            if (shown != names) {
                block.quality->clear();
                block.quality->addItems(names);
            }
            block.quality->setCurrentIndex(state.selectedQuality >= 0 && state.selectedQuality < names.size()
                                               ? state.selectedQuality
                                               : -1);
        }
        block.autoplayRow->setVisible(state.isLoggedIn && state.canAutoplay);
        {
            const QSignalBlocker quiet(block.autoplay);
            block.autoplay->setChecked(state.autoplayActive);
        }
        block.editorialRow->setVisible(state.isLoggedIn && state.canEditorialReference);
        const QString editorial = qs(Settings::formatWithName(Util::localizedString("SettingsStreamingEditorialPrefix"),
                                                              state.name, 511));
        block.editorialLabel->setText(editorial);
        block.editorial->setAccessibleName(editorial);
        {
            const QSignalBlocker quiet(block.editorial);
            block.editorial->setChecked(state.isEditorialReferenceOne);
        }
        // The reference service's box stays on: another service's box moves the reference.
        block.editorial->setEnabled(!state.isEditorialReferenceOne);
    }

    void m_fillAppearance()
    {
        const auto general = m_general();
        if (!general) return;
        const auto setChoice = [](QRadioButton* on, Button* onPicture, QRadioButton* off, Button* offPicture) {
            on->setChecked(true);
            off->setChecked(false);
            onPicture->setState(1);
            offPicture->setState(0);
        };
        general->darkMode ? setChoice(m_dark, m_darkSwatch, m_light, m_lightSwatch)
                          : setChoice(m_light, m_lightSwatch, m_dark, m_darkSwatch);
        general->largeFont ? setChoice(m_largeFont, m_largeRing, m_normalFont, m_normalRing)
                           : setChoice(m_normalFont, m_normalRing, m_largeFont, m_largeRing);
        const auto fillPopup = [](QComboBox* popup, const std::vector<std::string>& names, int selected) {
            const QSignalBlocker quiet(popup);
            popup->clear();
            for (const auto& name : names) popup->addItem(qs(name));
            if (selected >= 0 && selected < popup->count()) popup->setCurrentIndex(selected);
        };
        fillPopup(m_language, general->languageNames, int(general->languageIndex));
        fillPopup(m_startupView, general->startupViewNames, general->startupViewIndex);
        const auto setChecked = [](QAbstractButton* box, bool on) {
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        };
        setChecked(m_covers, general->trackListShowAlbumCovers);
        setChecked(m_extended, general->sourceListShowLocalExtended);
        setChecked(m_pairingCode, general->pairingCodeRequired);
        setChecked(m_mediaKeys, general->useMediaKeys);
        setChecked(m_appleRemote, general->useAppleRemote);
        setChecked(m_mediaVolume, general->useMediaKeysForVolumeControl);
        m_mediaVolume->setEnabled(general->useMediaKeys);
        std::vector<std::string> sources;
        for (const auto& entry : general->sourceOrder) sources.push_back(entry.label);
        m_sourceOrder->setSources(sources);
        m_pairedLine->setText(qs(general->pairedRemotesText()));
        m_forgetPaired->setEnabled(general->pairedRemoteCount() > 0);
    }

    void m_fillAccount()
    {
        const auto account = m_account();
        m_debugLog->setEnabled(bool(account));
        m_debugLog->setText(tr(account && account->debugLogActive ? "SettingsMyAccountDebugLogStop"
                                                                   : "SettingsMyAccountDebugLogStart"));
        m_version->setText(account ? qs(account->versionText) : QString());
        {
            const QSignalBlocker quiet(m_updateFrequency);
            m_updateFrequency->clear();
            if (account)
                for (const auto& name : account->updateFrequencyNames) m_updateFrequency->addItem(qs(name));
            if (account && account->updateFrequencyIndex >= 0 && account->updateFrequencyIndex < m_updateFrequency->count())
                m_updateFrequency->setCurrentIndex(account->updateFrequencyIndex);
        }
        m_updateFrequency->setEnabled(bool(account));
        m_updateAuto->setEnabled(bool(account));
        m_updateAuto->setState(account && account->automaticDownloads ? 1 : 0);
    }

    void m_applyTheme()
    {
        if (!m_root) return;
        const bool large = Theme::largeFontEnabled();
        for (auto& [widget, role] : m_roles) {
            if (!widget) continue;
            const auto style = settingsRoleStyle(role, large);
            widget->setFont(faceFont(style.face, style.size));
            if (style.colour) {
                QPalette palette = widget->palette();
                palette.setColor(QPalette::WindowText, qColor(*style.colour));
                widget->setPalette(palette);
            }
        }
        const auto tabs = settingsRoleStyle(SettingsRole::popup, large);
        m_tabs->setFont(faceFont(tabs.face, tabs.size));
        m_tabs->fitSegmentsToLabels();
        for (auto* line : m_lines) {
            QPalette palette = line->palette();
            QColor colour = qColor(Theme::Colour::separatorLine);
            colour.setAlphaF(0.2f);
            palette.setColor(QPalette::WindowText, colour);
            line->setPalette(palette);
            line->setMaximumWidth(int(settingsTopLineMaxWidth(large)));
        }
        // The language names may follow the interface language: rebuilt, the choice kept.
        if (const auto general = m_general(); general && m_language) {
            const QSignalBlocker quiet(m_language);
            const int selected = m_language->currentIndex();
            m_language->clear();
            for (const auto& name : general->languageNames) m_language->addItem(qs(name));
            if (selected >= 0 && selected < m_language->count()) m_language->setCurrentIndex(selected);
        }
        m_drawLogos();
        m_root->updateGeometry();
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage(std::string("Settings page styled: ") + (large ? "large" : "normal") + " font, " +
                           (Theme::darkModeEnabled() ? "dark" : "light"),
                       Util::LogDebug);
    }

    // The logos are images of the artwork in the appearance of the moment: drawn again at
    // each theme switch.
    void m_drawLogos()
    {
        const bool dark = Theme::darkModeEnabled();
        const double ratio = m_root->devicePixelRatioF();
        if (m_lastfmLogo) {
            const QSize size = m_lastfmLogo->size();
            m_lastfmLogo->setPixmap(artworkPixmap(
                Artwork::imageOf("drawLastfmLogo", size.width(), size.height(), {dark, true, true, false}), ratio));
        }
        for (auto& block : m_blocks) {
            const QSize size = block.logo->size();
            block.logo->setPixmap(
                artworkPixmap(streamingSmallLogo(block.service, size.width(), size.height(), true, false), ratio));
        }
    }

    // ---- Gestures ----
    std::unique_ptr<Alert> m_alert() const
    {
        return m_dialogs.alert ? m_dialogs.alert() : makeMessageBoxAlert(m_root ? m_root->window() : nullptr);
    }
    std::unique_ptr<OpenPanel> m_panel() const
    {
        return m_dialogs.openPanel ? m_dialogs.openPanel() : makeFolderDialogOpenPanel(m_root ? m_root->window() : nullptr);
    }

    // A cancelled panel does nothing; the presenter reports how the backup or restore went.
    void m_backUp()
    {
        const auto local = m_local();
        if (!local || !m_root) return;
        const std::string file =
            m_panel()->chooseNewFile(Util::localizedString("SettingsLocalBackupSelectFile"), kBackupFileType);
        if (!file.empty()) local->backupUserData(file);
    }
    void m_restore()
    {
        const auto local = m_local();
        if (!local || !m_root) return;
        const std::string file =
            m_panel()->chooseFile(Util::localizedString("SettingsLocalRestoreSelectFile"), kBackupFileType);
        if (!file.empty()) local->restoreUserData(file);
    }

    void m_addFolders()
    {
        if (!m_local() || !m_root) return;
        addWatchedFolders({[this] { return m_local(); }, [this] { return m_alert(); }, [this] { return m_panel(); }},
                          "the settings page");
    }

    // A page of the content area, recorded in the history.
    void m_navigate(Data::NavViewType type, const char* nameKey)
    {
        auto* app = m_app();
        if (!app || !app->navigation) return;
        Data::NavItem item;
        item.viewType = type;
        item.name = Util::localizedString(nameKey);
        item.integerId = -1;
        app->navigation->navigateTo(item, true);
    }

    void m_changeDatabasePath()
    {
        if (!m_model || !m_root) return;
        const auto chosen = m_panel()->chooseFolders(Util::localizedString("SettingsLibSelectDbPath"));
        if (chosen.empty() || !m_model) return;
        std::error_code error;
        m_model->changeDatabaseLocation(chosen.front(), std::filesystem::is_directory(chosen.front(), error));
    }

    void m_removeFolder(const Settings::SyncFolderEntry& folder, QAbstractButton* button)
    {
        auto* app = m_app();
        if (!app || !m_local() || folder.deleting) return;
        const auto answer = Controller::GeneralSettingsListModel::removeFolderAnswer(
            m_weakModel, Settings::folderFullPath(folder), folder.volumeUuid, folder.mountPoint);
        button->setEnabled(false);
        askWatchedFolderRemoval(*app, folder, answer);
    }

    void m_toggleService(Streaming::Service service)
    {
        const auto streaming = m_streaming();
        if (!streaming) return;
        for (const auto& block : m_blocks)
            if (block.loggedIn && block.button && block.button->objectName().endsWith(QString::number(int(service)))) {
                streaming->disconnect(service, [](bool, const std::string&) {});
                return;
            }
        streaming->connect(service);
    }

    void m_toggleLastfm()
    {
        const auto streaming = m_streaming();
        if (!streaming) return;
        if (m_lastfmConnected)
            streaming->disconnectLastfm([](bool, const std::string&) {});
        else
            streaming->connectLastfm();
    }

    void m_showDebugInfo()
    {
        const auto account = m_account();
        if (!account) return;
        const std::string report = account->debugInfoText();
        // The report goes to the clipboard with the popup that shows it.
        if (auto* clipboard = QApplication::clipboard()) clipboard->setText(qs(report));
        m_runTextPopup(tr("SettingsGeneralDebugInfoButton"), tr("SettingsGeneralDebugInfoViewTitle"), qs(report), true);
    }

    // The acknowledgements and the debug information: a modal text window over the page's
    // window (on its middle half when `overWindow`), closed by its OK button or its frame.
    // Returns once it is closed.
    void m_runTextPopup(const QString& windowTitle, const QString& title, const QString& text, bool overWindow)
    {
        QWidget* window = m_root ? m_root->window() : nullptr;
        auto* popup = new SettingsModalPopup(window);
        // The run deletes it when it ends, also when the window goes first.
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setWindowTitle(windowTitle);
        popup->setTitle(title);
        popup->setText(text);
        popup->closeButton()->setText(tr("OkButton"));
        popup->closeButton()->setAccessibleName(tr("OkButton"));
        if (overWindow && window) popup->setGeometry(settingsModalPopupFrame(window->frameGeometry()));
        popup->onShown = [popup] {
            if (!placesLogged()) return;
            std::vector<QWidget*> controls = {popup, popup->titleLabel(), popup->textView(), popup->closeButton()};
            logMessage(classesLine("Settings modal popup controls:", controls), Util::LogDebug);
            std::string places = "Settings modal popup places:";
            for (QWidget* control : controls)
                places += placeText(control->objectName().toStdString(),
                                    QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
            logMessage(places, Util::LogDebug);
        };
        popup->runModal();
        if (placesLogged()) logMessage("Settings modal popup closed", Util::LogDebug);
    }

    // Scripts that drive the window on a display click the page's controls where this says.
    void m_logPlaces()
    {
        if (!m_root || Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
        QWidget* window = m_root->window();
        for (auto* layout : window->findChildren<QLayout*>()) layout->activate();
        std::string places = "Settings page tab " + std::to_string(m_tabs->selectedSegment()) + ":";
        const auto place = [&places, window](const std::string& name, QWidget* widget, QRect r) {
            r.moveTopLeft(widget->mapTo(window, r.topLeft()));
            places += placeText(name, r);
        };
        for (int i = 0; i < m_tabs->segmentCount(); ++i) place("tab" + std::to_string(i), m_tabs, m_tabs->segmentRect(i));
        for (auto* widget : m_stack->currentWidget()->findChildren<QWidget*>()) {
            // Only what a click can reach: a control scrolled out of the page is left out.
            if (widget->objectName().isEmpty() || !widget->isVisible() || widget->visibleRegion().isEmpty()) continue;
            if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QAbstractSlider*>(widget) &&
                !qobject_cast<QComboBox*>(widget) && widget->objectName() != QLatin1String("folderTable") &&
                !namedContainer(*widget))
                continue;
            place(widget->objectName().toStdString(), widget, widget->rect());
        }
        std::vector<QWidget*> controls = {m_tabs};
        for (auto* widget : m_stack->currentWidget()->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                dynamic_cast<ArtworkView*>(widget) || widget->objectName().contains(QLatin1String("Logo")) ||
                namedContainer(*widget))
                controls.push_back(widget);
        logMessage(classesLine("Settings page controls of tab " + std::to_string(m_tabs->selectedSegment()) + ":", controls),
                   Util::LogDebug);
        if (m_sourceOrder && m_sourceOrder->isVisible())
            for (int row = 0; row < m_sourceOrder->rowCount(); ++row)
                place("sourceRow" + std::to_string(row), m_sourceOrder->viewport(),
                      m_sourceOrder->visualItemRect(m_sourceOrder->item(row, 1)));
        logMessage(places, Util::LogDebug);
    }

    struct Block {
        QWidget* box = nullptr;
        QLabel* logo = nullptr;
        std::int32_t service = 0;
        QLabel* name = nullptr;
        QLabel* state = nullptr;
        PushButton* button = nullptr;
        QWidget* qualityRow = nullptr;
        QLabel* qualityLabel = nullptr;
        SettingsPopupButton* quality = nullptr;
        QWidget* autoplayRow = nullptr;
        QLabel* autoplayLabel = nullptr;
        CheckButton* autoplay = nullptr;
        QWidget* editorialRow = nullptr;
        QLabel* editorialLabel = nullptr;
        CheckButton* editorial = nullptr;
        bool loggedIn = false;
    };

    Controller::GeneralSettingsListModel* m_model;
    std::weak_ptr<Controller::GeneralSettingsListModel> m_weakModel;
    SettingsPageDialogs m_dialogs;
    std::shared_ptr<Controller::SectionWrapperPort> m_section;
    QPointer<SettingsRoot> m_root;
    SegmentedControl* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<Page, 5> m_pages{};
    std::vector<std::pair<QPointer<QWidget>, SettingsRole>> m_roles;
    std::vector<QFrame*> m_lines;
    DelayedPerform m_refill;
    bool m_filled = false;
    // A scroll has asked for the places line to be written again.
    bool m_scrollLogPending = false;
    std::uint64_t m_fills = 0;
    // Audio.
    std::weak_ptr<Controller::DetailedAudioSettingsPresenter> m_detailedAudio;
    std::shared_ptr<Controller::DetailedAudioSettingsView> m_audioPage;
    // Local library.
    PushButton* m_addFolder = nullptr;
    QTableWidget* m_folders = nullptr;
    QLabel* m_activityLine = nullptr;
    QProgressBar* m_activityBar = nullptr;
    std::vector<Settings::SyncFolderEntry> m_shownFolders;
    CheckButton* m_syncAtStart = nullptr;
    CheckButton* m_storeMbid = nullptr;
    CheckButton* m_recover = nullptr;
    QLabel* m_fingerprinting = nullptr;
    QLabel* m_noMbid = nullptr;
    SettingsPopupButton* m_sortOrder = nullptr;
    QLabel* m_itunesFile = nullptr;
    QLabel* m_itunesLastSync = nullptr;
    QLabel* m_itunesIgnored = nullptr;
    PushButton* m_itunesSync = nullptr;
    PushButton* m_itunesRemove = nullptr;
    QLabel* m_databasePath = nullptr;
    // Streaming.
    QVBoxLayout* m_blocksBox = nullptr;
    std::vector<Block> m_blocks;
    std::vector<Streaming::Service> m_blockServices;
    QLabel* m_lastfmLogo = nullptr;
    QLabel* m_lastfmState = nullptr;
    PushButton* m_lastfmButton = nullptr;
    bool m_lastfmConnected = false;
    std::vector<std::pair<QLineEdit*, const char*>> m_onlineFields;
    // Appearance.
    ThemeSelectImage* m_darkSwatch = nullptr;
    ThemeSelectImage* m_lightSwatch = nullptr;
    LargeFontSelectButton* m_normalRing = nullptr;
    LargeFontSelectButton* m_largeRing = nullptr;
    QRadioButton* m_dark = nullptr;
    QRadioButton* m_light = nullptr;
    QRadioButton* m_normalFont = nullptr;
    QRadioButton* m_largeFont = nullptr;
    SettingsPopupButton* m_language = nullptr;
    CheckButton* m_covers = nullptr;
    CheckButton* m_extended = nullptr;
    SettingsPopupButton* m_startupView = nullptr;
    SourceOrderTable* m_sourceOrder = nullptr;
    CheckButton* m_pairingCode = nullptr;
    QLabel* m_pairedLine = nullptr;
    PushButton* m_forgetPaired = nullptr;
    CheckButton* m_mediaKeys = nullptr;
    CheckButton* m_appleRemote = nullptr;
    CheckButton* m_mediaVolume = nullptr;
    // Account.
    QLabel* m_accountTitle = nullptr;
    PushButton* m_debugLog = nullptr;
    QLabel* m_version = nullptr;
    SettingsPopupButton* m_updateFrequency = nullptr;
    ArtworkButton* m_updateAuto = nullptr;
};

}  // namespace

std::shared_ptr<Controller::GeneralSettingsView> makeSettingsPage(Controller::GeneralSettingsListModel& model,
                                                                  SettingsPageDialogs dialogs)
{
    return std::make_shared<SettingsPage>(model, std::move(dialogs));
}

}  // namespace Corvelane::Ui
