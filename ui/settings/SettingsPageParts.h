// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the settings page share: its text helpers, its root widget, one tab's page
// record and the page's class itself. Only the settings page's own files include it.
#pragma once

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

namespace Corvelane::Ui::SettingsPages {

using Settings::GeneralSettingsPresenter;
using Settings::LocalLibrarySettingsPresenter;
using Settings::StreamingSettingsPresenter;

// Declares the settings page as one class whose methods are spread over several source files, with
// the helpers they share. The page is no widget itself: it implements the view interface and keeps
// its widgets under a root that passes on theme changes and show events. State comes from the
// model through the presenters into the fill methods, which write it to controls the build methods
// created; user actions return through callbacks given to the control helpers. Widgets made
// through m_styled are recorded with their role in m_roles, the list that ties them to a style.
QString tr(const char* key);
QString qs(const std::string& text);

// The page's root: it follows the theme switches by styling every text again.
class SettingsRoot final : public QWidget, public ThemeFollower {
public:
    // The root knows nothing of the page: both hooks are set from outside, and an empty one is
    // skipped.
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
        // Runs on each show event, not just the first, so the hook has to bear being called
        // repeatedly.
        if (onShown) onShown();
    }
};

// One page of the tab row: a scrolled column of sections.
struct Page {
    // The record owns nothing, and copying it copies three pointers. The widgets belong to Qt: the
    // scroll area to the stack, the body to the scroll area and the column to the body. All three
    // are null until m_newPage has made them.
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
};

class SettingsPage final : public Controller::GeneralSettingsView {
public:
    // Its life, the refills, the theme, the audio tab, the dialogs and the logged places: SettingsPage.cpp.
    SettingsPage(Controller::GeneralSettingsListModel& model, SettingsPageDialogs dialogs);
    ~SettingsPage() override;
    // Not copyable, because the controls' handlers capture this: a copy would share the widgets
    // while their clicks still went to the first page.
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;
    void create() override;
    void destroy() override;
    void placeIn(std::shared_ptr<Controller::SectionWrapperPort> section) override;
    void reload(bool, bool, std::int64_t initialTab) override;
    void updateFingerprintingControls(const std::string& progress, const std::string& noMbid) override;
    void showPromotionText(std::size_t index, const std::string& label) override;

private:
    // Its life, the refills, the theme, the audio tab, the dialogs and the logged places: SettingsPage.cpp.
    void m_embed();
    // ---- Presenters ----
    Controller::AppController* m_app() const { return m_model ? m_model->appController : nullptr; }
    std::shared_ptr<GeneralSettingsPresenter> m_general() const;
    // Can return null, so callers test the result. Holding the returned pointer also keeps the
    // presenter alive for as long as the call on it lasts.
    std::shared_ptr<LocalLibrarySettingsPresenter> m_local() const;
    std::shared_ptr<StreamingSettingsPresenter> m_streaming() const;
    std::shared_ptr<Settings::MyAccountPagePresenter> m_account() const;
    void m_buildAudioPage();
    void m_dropAudioPage();
    void m_fill();
    void m_showActivity();
    void m_applyTheme();
    void m_drawLogos();
    std::unique_ptr<Alert> m_alert() const;
    // The caller owns the panel. Used as m_panel()->chooseFile(...), it is destroyed at the end of
    // that statement, and just the chosen path remains.
    std::unique_ptr<OpenPanel> m_panel() const;
    void m_navigate(Data::NavViewType type, const char* nameKey);
    void m_showDebugInfo();
    void m_runTextPopup(const QString& windowTitle, const QString& title, const QString& text, bool overWindow);
    void m_logPlaces();

    // The tabs' pages and the controls their sections are made of: SettingsPageControls.cpp.
    Page m_newPage();
    // Registers a widget under its role and hands the same pointer back, so a constructor call can
    // be wrapped in it. A widget made without it has no entry in m_roles.
    template <class W>
    W* m_styled(W* widget, SettingsRole role, const char* name = nullptr)
    {
        if (name) widget->setObjectName(QString::fromLatin1(name));
        // Entries are added and not taken out here, so the list can hold widgets deleted since.
        // Their guarded pointers read as null, which anyone walking the list has to allow for.
        m_roles.emplace_back(widget, role);
        return widget;
    }
    // The role decides the wrapping: a subtitle wraps and the other roles do not, which is why
    // m_row turns it on for its label afterwards.
    QLabel* m_text(QWidget* parent, const QString& text, SettingsRole role, const char* name = nullptr);
    // Makes the line and remembers it, but does not place it; m_head adds it to the column.
    QFrame* m_line(Page& page);
    void m_head(Page& page, const char* titleKey, const char* subtitleKey);
    // The row is already in the page's column when it is returned, so the caller just adds its
    // controls. An empty label gives a row without words.
    QHBoxLayout* m_row(Page& page, const QString& label);
    // The handler's connection is tied to the button and ends with it. The name may be null.
    PushButton* m_button(QWidget* parent, const QString& title, const char* name, std::function<void()> run);
    CheckButton* m_checkButton(QWidget* parent, const QString& label, const char* name);
    // Its callback follows toggled, which setChecked also emits when the state changes, so code
    // that merely shows a value has to block the signals first.
    CheckButton* m_check(Page& page, const char* key, const char* name, std::function<void(bool)> set);
    SettingsPopupButton* m_popupButton(QWidget* parent, const QString& label, const char* name);
    // Its callback follows activated, which Qt emits for a user's choice and not when code sets
    // the index.
    SettingsPopupButton* m_popup(Page& page, const char* key, const char* name, std::function<void(int)> choose);
    HelpButton* m_help(QWidget* parent, const char* resource, const char* name);
    // Connects no handler and adds no entry to m_roles: the caller connects the click, and the
    // font stays as it was at creation until a fill makes a new button.
    PushButton* m_cellButton(const QString& title);

    // The local library tab: SettingsPageLocal.cpp.
    void m_buildLocalPage();
    void m_fillLocal();
    void m_backUp();
    void m_restore();
    void m_addFolders();
    void m_changeDatabasePath();
    void m_removeFolder(const Settings::SyncFolderEntry& folder, QAbstractButton* button);

    // The streaming tab: SettingsPageStreaming.cpp.
    void m_buildStreamingPage();
    void m_applyOnlineService();
    void m_fillStreaming();
    void m_fillBlockChoices(std::size_t index, const StreamingSettingsPresenter::ServiceState& state);
    void m_toggleService(Streaming::Service service);
    void m_toggleLastfm();

    // The appearance and account tabs: SettingsPageAppearance.cpp.
    void m_buildAppearancePage();
    void m_buildAccountPage();
    void m_fillAppearance();
    void m_showSourceOrder(const GeneralSettingsPresenter& general);
    void m_fillAccount();

    // Plain pointers to widgets owned elsewhere: copying or dropping a record neither copies nor
    // deletes a widget.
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
    // Null when there is no model, so it is tested before use, and again after a panel has been
    // open.
    Controller::GeneralSettingsListModel* m_model;
    // For callbacks that may run late: they can find out that the model is gone, which the plain
    // pointer cannot tell them.
    std::weak_ptr<Controller::GeneralSettingsListModel> m_weakModel;
    SettingsPageDialogs m_dialogs;
    std::shared_ptr<Controller::SectionWrapperPort> m_section;
    // Becomes null by itself when the widget is deleted, so the handlers test it before they open
    // a panel.
    QPointer<SettingsRoot> m_root;
    SegmentedControl* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    // Indexed by tab, and the build methods rely on fixed positions: the local library is at 1.
    std::array<Page, 5> m_pages{};
    std::vector<std::pair<QPointer<QWidget>, SettingsRole>> m_roles;
    // Unlike m_roles, these do not notice a deletion, so the list is good only as long as the
    // frames live.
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
    // This and the tab's other control pointers are set by m_buildLocalPage. m_fillLocal uses them
    // without testing for null.
    QTableWidget* m_folders = nullptr;
    // Also the sign of life for the presenter's background callback, which stops once this label
    // is gone.
    QLabel* m_activityLine = nullptr;
    QProgressBar* m_activityBar = nullptr;
    // The folders as of the last fill, in table order: row 2 shows entry 2.
    std::vector<Settings::SyncFolderEntry> m_shownFolders;
    CheckButton* m_syncAtStart = nullptr;
    CheckButton* m_storeMbid = nullptr;
    CheckButton* m_recover = nullptr;
    QLabel* m_fingerprinting = nullptr;
    QLabel* m_noMbid = nullptr;
    // Its entries must stay in the order of the presenter's collation locales, because the
    // position alone says which one was chosen: the third entry sends 2.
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
    // The second half is a bare pointer, not a copy, so its text has to outlive the list, as a
    // string literal does.
    std::vector<std::pair<QLineEdit*, const char*>> m_onlineFields;
    // Appearance.
    ThemeSelectImage* m_darkSwatch = nullptr;
    ThemeSelectImage* m_lightSwatch = nullptr;
    LargeFontSelectButton* m_normalRing = nullptr;
    LargeFontSelectButton* m_largeRing = nullptr;
    // Dark and light are one choice, the two font sizes another. Qt makes radio buttons with the
    // same parent exclusive, so each pair needs a parent or button group of its own, or picking a
    // font would clear the theme.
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
};

}  // namespace Corvelane::Ui::SettingsPages
