// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page's life: made and placed, reloaded and refilled, the theme followed, the audio
// tab embedded, the alerts, panels and text windows it opens, and the places it logs.
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPageParts.h"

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

SettingsPage::SettingsPage(Controller::GeneralSettingsListModel& model, SettingsPageDialogs dialogs)
    : m_model(&model), m_weakModel(std::static_pointer_cast<Controller::GeneralSettingsListModel>(
                           std::shared_ptr<Controller::ListModel>(model.weak_from_this()))),
      m_dialogs(std::move(dialogs))
{
}

SettingsPage::~SettingsPage()
{
    m_dropAudioPage();
    delete m_root.data();
}

// ---- GeneralSettingsView ----
void SettingsPage::create()
{
    if (m_root) return;
    m_root = new SettingsRoot;
    m_root->setObjectName(QStringLiteral("settingsPage"));
    // Built anew at each opening, out of sight: a reader hears the page as it shows, where the
    // keyboard lands, not the names its controls are given first.
    keepQuietUntilShown(*m_root);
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
        // A reader that walks the window's objects finds each tab's page named by its tab.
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

void SettingsPage::destroy()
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

void SettingsPage::placeIn(std::shared_ptr<Controller::SectionWrapperPort> section)
{
    m_section = std::move(section);
    m_embed();
}

void SettingsPage::reload(bool, bool, std::int64_t initialTab)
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

void SettingsPage::updateFingerprintingControls(const std::string& progress, const std::string& noMbid)
{
    if (!m_fingerprinting) return;
    m_fingerprinting->setText(qs(progress));
    m_fingerprinting->setVisible(!progress.empty());
    m_noMbid->setText(qs(noMbid));
    m_noMbid->setVisible(!noMbid.empty());
}

void SettingsPage::showPromotionText(std::size_t index, const std::string& label)
{
    if (index < m_blocks.size()) m_blocks[index].state->setText(qs(label));
}

void SettingsPage::m_embed()
{
    if (!m_root || !m_section || !embedInSection(m_section.get(), m_root)) return;
    // Inside a page that scrolls, the settings take the page's whole height and scroll
    // each tab on their own.
    fillScrollingPage(m_root, 240);
}

std::shared_ptr<GeneralSettingsPresenter> SettingsPage::m_general() const
{
    auto* app = m_app();
    return app ? std::dynamic_pointer_cast<GeneralSettingsPresenter>(app->generalSettings) : nullptr;
}

std::shared_ptr<LocalLibrarySettingsPresenter> SettingsPage::m_local() const
{
    auto* app = m_app();
    return app ? std::dynamic_pointer_cast<LocalLibrarySettingsPresenter>(app->localLibrarySettings) : nullptr;
}

std::shared_ptr<StreamingSettingsPresenter> SettingsPage::m_streaming() const
{
    auto* app = m_app();
    return app ? std::dynamic_pointer_cast<StreamingSettingsPresenter>(app->streamingSettings) : nullptr;
}

std::shared_ptr<Settings::MyAccountPagePresenter> SettingsPage::m_account() const
{
    auto* app = m_app();
    return app ? std::dynamic_pointer_cast<Settings::MyAccountPagePresenter>(app->myAccountSettings) : nullptr;
}

void SettingsPage::m_buildAudioPage()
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
void SettingsPage::m_dropAudioPage()
{
    if (const auto detailed = m_detailedAudio.lock(); detailed && detailed->pageView == m_audioPage)
        detailed->pageView.reset();
    m_audioPage.reset();
}

// ---- Filling ----
void SettingsPage::m_fill()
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
void SettingsPage::m_showActivity()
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

void SettingsPage::m_applyTheme()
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
    // The folders' rows carry the colours of the appearance they were filled in.
    if (m_folders && m_addFolder) m_fillLocal();
    m_root->updateGeometry();
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage(std::string("Settings page styled: ") + (large ? "large" : "normal") + " font, " +
                       (Theme::darkModeEnabled() ? "dark" : "light"),
                   Util::LogDebug);
}

// The logos are images of the artwork in the appearance of the moment: drawn again at
// each theme switch.
void SettingsPage::m_drawLogos()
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
std::unique_ptr<Alert> SettingsPage::m_alert() const
{
    return m_dialogs.alert ? m_dialogs.alert() : makeMessageBoxAlert(m_root ? m_root->window() : nullptr);
}

std::unique_ptr<OpenPanel> SettingsPage::m_panel() const
{
    return m_dialogs.openPanel ? m_dialogs.openPanel() : makeFolderDialogOpenPanel(m_root ? m_root->window() : nullptr);
}

// A page of the content area, recorded in the history.
void SettingsPage::m_navigate(Data::NavViewType type, const char* nameKey)
{
    auto* app = m_app();
    if (!app || !app->navigation) return;
    Data::NavItem item;
    item.viewType = type;
    item.name = Util::localizedString(nameKey);
    item.integerId = -1;
    app->navigation->navigateTo(item, true);
}

void SettingsPage::m_showDebugInfo()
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
void SettingsPage::m_runTextPopup(const QString& windowTitle, const QString& title, const QString& text, bool overWindow)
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
void SettingsPage::m_logPlaces()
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

}  // namespace Corvelane::Ui::SettingsPages

namespace Corvelane::Ui {

using SettingsPages::SettingsPage;

std::shared_ptr<Controller::GeneralSettingsView> makeSettingsPage(Controller::GeneralSettingsListModel& model,
                                                                  SettingsPageDialogs dialogs)
{
    return std::make_shared<SettingsPage>(model, std::move(dialogs));
}

}  // namespace Corvelane::Ui
