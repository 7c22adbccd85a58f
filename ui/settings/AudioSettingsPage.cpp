// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings page's life: made and built, hooked up to its presenters, reloaded whole or
// in part, the processor and memory load shown, and the places of its options panel logged.
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/AudioSettingsPageParts.h"


#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/AudioSettingsRows.h"
#include "presenters/settings/AudioSettingsTexts.h"
#include "presenters/settings/DetailedAudioSettingsPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/AudioCategoryLabel.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/SettingsBox.h"
#include "ui/controls/SettingsSlider.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"
#include "ui/settings/AudioOptionsPanel.h"
#include "ui/settings/SettingsRoles.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QEvent>
#include <QHideEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Corvelane::Ui::AudioSettingsPages {

QString audioText(std::string_view key)
{
    return QString::fromStdString(Util::localizedString(key));
}

// A title the strings break for a narrow box, on one line: its words, one space apart.
QString oneLineAudioText(std::string_view key)
{
    return audioText(key).simplified();
}

QString audioQs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A stage's widget name: the stage's stem, then the part ("loading" and "stateLabel" give
// "loadingStateLabel").
QString audioName(const QString& stem, const char* part)
{
    QString name = QString::fromLatin1(part);
    name[0] = name[0].toUpper();
    return stem + name;
}

// Maps a settings row to the stage box whose options hold its control; m_buildControls puts the
// control into that stage's grid. The volume group is split by control name:
// "volumeReplayGainButton" goes to levelling, and the group's other rows go to software volume. A
// volume row that belongs to levelling therefore has to be named here.
Stage stageOf(const AudioSettingsRow& row)
{
    switch (row.group) {
    case AudioRowGroup::computer: return Stage::computer;
    case AudioRowGroup::loading: return Stage::loading;
    case AudioRowGroup::processing: return Stage::processing;
    case AudioRowGroup::upsampling: return Stage::upsampling;
    case AudioRowGroup::volume: return row.control == "volumeReplayGainButton" ? Stage::levelling : Stage::swVolume;
    case AudioRowGroup::dacVolume: return Stage::dacVolume;
    case AudioRowGroup::dacInput: return Stage::dacInput;
    }
    // Reached only by a group value outside the cases above; such a row lands among the computer's
    // options.
    return Stage::computer;
}

// A slider's integer steps per unit of its setting: fractional ranges take tenths.
int sliderScale(const AudioSettingsRow& row)
{
    // m_buildControls multiplies the row's range by this scale and divides slider positions by it
    // again, so both directions must use the same number. At scale 10 a setting of 3.5 sits at
    // position 35, and 35 / 10 gives back 3.5.
    return row.control == "audioBufferSlider" || row.control == "upsamplingSoxFLenSlider" ? 1 : 10;
}

// "%.1f" with a point whatever the locale.
std::string pointFixed(double value, const char* format)
{
    char text[32];
    // snprintf takes its decimal mark from the C locale, so 3.5 may come out as "3,5"; the loop
    // below turns that comma into a point. Text longer than 31 characters is cut to fit the
    // buffer.
    std::snprintf(text, sizeof text, format, value);
    for (char* c = text; *c; ++c)
        if (*c == ',') *c = '.';
    return text;
}

// Joins the runs into one rich-text line, each in the lit or the dimmed colour. The colours are
// written into the HTML itself, so a change of theme shows only once the text is made again.
QString rateRunsHtml(const std::vector<Settings::AudioRateRun>& runs)
{
    const QString listed = qColor(Theme::Colour::highlightedText).name();
    const QString dimmed = qColor(Theme::Colour::tertiaryText).name();
    QString html;
    // Escaping comes before the spaces are replaced; the other way round the ampersand of each
    // "&nbsp;" would be escaped and shown as text. Hard spaces keep a run from breaking across
    // lines.
    for (const auto& run : runs)
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(run.listed ? listed : dimmed, audioQs(run.text).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
    return html;
}

// Changes the text colour alone and keeps the rest of the widget's palette. No colour group is
// given, so a disabled widget gets the same colour as an enabled one.
void setTextColour(QWidget* widget, Theme::Colour colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, qColor(colour));
    widget->setPalette(palette);
}

// Makes no widgets and sets no hooks: m_hookUp needs shared_from_this, which works only once a
// shared_ptr owns the page. Hence build is a separate call after construction.
AudioSettingsPage::AudioSettingsPage(const std::shared_ptr<Controller::DetailedAudioSettingsPresenter>& model,
                  const std::shared_ptr<AudioSettingsPresenter>& settings)
    : m_model(model), m_settings(settings)
{
}

AudioSettingsPage::~AudioSettingsPage()
{
    // The hooks go first, so that the settings cannot call into a page whose widgets are being
    // deleted. The panel goes before the root, its home. Either may already be gone with the host,
    // and deleting null does nothing.
    m_releaseHooks();
    delete m_panel.data();
    delete m_root.data();
}

// The order matters: the help watch must exist before a settings box installs it as event filter,
// and the stage boxes before m_buildComputer and m_buildControls fill their layouts and option
// grids. The hooks come last, since their handlers write to these widgets.
void AudioSettingsPage::build(QWidget* host)
{
    m_root = new AudioRoot(host);
    m_root->setObjectName(QStringLiteral("detailedAudioSettings"));
    // The signal path's and the converter's texts take the appearance's colours again too.
    m_root->onReloadTheme = [this] {
        // reloadView runs first because it refreshes m_locked, which the two calls after it read
        // when they choose colours and the gear's icon. Part 0 means every stage the function
        // covers.
        reloadView();
        m_reloadSignalPath(0);
        m_reloadDac(0);
    };
    if (host && host->layout()) host->layout()->addWidget(m_root);
    auto* column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    m_helpWatch = new HelpShownLog(m_root);
    // The signal-path rows, beside their category written upwards along them.
    auto* path = new QHBoxLayout;
    m_pathCategory = new AudioCategoryLabel(m_root);
    m_pathCategory->setObjectName(QStringLiteral("processingPathCategory"));
    m_pathCategory->setStringValue(audioText("SettingsAudioProcessingPath"));
    m_pathCategory->setAccessibleName(m_pathCategory->stringValue());
    exposeAccessibleLabel(*m_pathCategory);
    path->addWidget(m_pathCategory);
    auto* rows = new QVBoxLayout;
    path->addLayout(rows, 1);
    for (int n = 0; n < kStageCount; ++n) {
        m_stages[n] = m_stageBox(static_cast<Stage>(n));
        // Stage 0 has to be the computer: its box stands at the top, followed by the device box
        // and the path, and the remaining stages stack in the rows beside the category label.
        if (n == 0) {
            column->addWidget(m_stages[n].box);
            column->addWidget(m_deviceBox());
            column->addLayout(path);
        } else {
            rows->addWidget(m_stages[n].box);
        }
    }
    m_buildComputer();
    m_buildControls();
    m_panel = new AudioOptionsPanel(m_root);
    m_panel->setObjectName(QStringLiteral("audioOptionsPanel"));
    m_panel->onShown = [this] { m_logPanelPlaces(); };
    m_panel->onClosed = [] {
        if (Util::debugLogging()) logMessage("Audio options panel closed", Util::LogDebug);
    };
    // The options belong to this page: they do not stay over the window's other tabs.
    m_root->onHidden = [this] {
        // Closing also hands the stage's options back to the page, so a later click on a gear can
        // open them again.
        if (m_panel && m_panel->isVisible()) m_panel->closePanel();
    };
    m_hookUp();
}

// ---- DetailedAudioSettingsView ----
void AudioSettingsPage::reloadView()
{
    // The boxes are restyled even when the settings are gone; the fill below needs both the
    // widgets and the settings.
    if (m_root) m_styleBoxes();
    const auto settings = m_settings.lock();
    if (!m_root || !settings) return;
    const auto context = Settings::audioRowsContext(*settings, nullptr);
    // Playing locks the page. The value is kept because m_stageLook and m_reloadDac use it between
    // fills.
    m_locked = context.playing;
    // Nothing below writes a setting: the controls are quiet while they are filled.
    m_filling = true;
    m_fillComputer(*settings);
    m_fillDevice(*settings);
    m_fillGears(*settings);
    m_fillControls(*settings, Settings::evaluateAudioSettingsRows(context));
    m_filling = false;
    // The count is also put on the root as the "fills" property, so a completed refill can be told
    // from outside by the number going up.
    ++m_fills;
    m_root->setProperty("fills", qulonglong(m_fills));
    if (Util::debugLogging()) logMessage("Audio settings page filled (" + std::to_string(m_fills) + ")", Util::LogDebug);
}

void AudioSettingsPage::showLoad(double cpu, const std::string& cpuText, double ram, const std::string& ramText)
{
    if (!m_root) return;
    // The gauges run from 0 to 1000, in tenths of a percent: 37.26 becomes 372.6 and is set as
    // 373. A load outside 0 to 100 is clamped for the gauge, while its text is shown as given.
    m_cpuGauge->setValue(int(std::lround(std::clamp(cpu, 0.0, 100.0) * 10)));
    m_cpuText->setText(audioQs(cpuText));
    m_ramGauge->setValue(int(std::lround(std::clamp(ram, 0.0, 100.0) * 10)));
    m_ramText->setText(audioQs(ramText));
    // Scripts on a display wait for the gauges' turns.
    if (Util::debugLogging()) logMessage("Audio settings load shown", Util::LogDebug);
}

// ---- Hooks of the audio settings ----
// The settings tell the page of changes made elsewhere (a remote client, the player);
// several in a row cost one refill on the main queue.
void AudioSettingsPage::m_hookUp()
{
    const auto settings = m_settings.lock();
    if (!settings) return;
    // The settings keep these callbacks, so they hold the page weakly: a strong pointer would keep
    // the page alive for as long as the hooks stay set.
    const std::weak_ptr<AudioSettingsPage> weak = shared_from_this();
    // The argument is ignored, as any such change refills the whole page. This hook alone is
    // queued; the two below update their labels at once.
    settings->onViewReload = [weak](const std::string&) {
        if (const auto page = weak.lock()) page->m_scheduleFullReload();
    };
    settings->onSignalPathReload = [weak](int part) {
        if (const auto page = weak.lock()) page->m_reloadSignalPath(part);
    };
    settings->onDacSectionReload = [weak](int part) {
        if (const auto page = weak.lock()) page->m_reloadDac(part);
    };
}

// Puts in empty functions rather than null ones, so that calling a hook stays valid after the page
// has gone; calling an empty std::function throws.
void AudioSettingsPage::m_releaseHooks()
{
    const auto settings = m_settings.lock();
    if (!settings) return;
    settings->onViewReload = [](const std::string&) {};
    settings->onSignalPathReload = [](int) {};
    settings->onDacSectionReload = [](int) {};
}

void AudioSettingsPage::m_scheduleFullReload()
{
    // Three changes in one turn of the event loop make one refill: the first sets the flag and
    // starts the timer, the other two return here.
    if (!m_root || m_reloadDue) return;
    m_reloadDue = true;
    // With m_root as its context the timer is dropped when the root is destroyed, so the captured
    // page is not used after that. The flag is cleared before the reload, so a change reported
    // during it queues another.
    QTimer::singleShot(0, m_root, [this] {
        m_reloadDue = false;
        // The model's reload marks itself reloading around the fill, as every host does.
        if (const auto model = m_model.lock())
            model->reload(false);
        else
            reloadView();
    });
}

// Part 0 refreshes the whole path, 1 the software volume alone and 2 the loading stage alone.
void AudioSettingsPage::m_reloadSignalPath(int part)
{
    const auto settings = m_settings.lock();
    if (!m_root || !settings) return;
    const bool track = settings->processingActive;
    if (part == 0) {
        // The stage's own switch decides "on", the running processing decides "signal". With
        // effects on but nothing processed, the triangle is inactive, and the title is dimmed only
        // while the page is locked.
        m_stageLook(Stage::processing, settings->effectsEnabled, track, settings->processingSummary,
                    settings->processingFormat);
        m_stageLook(Stage::upsampling, settings->forcedUpsampling != 0, track, settings->upsamplingSummary,
                    settings->upsamplingFormat);
        m_stageLook(Stage::levelling, settings->volumeLevelling != 0, track, settings->levellingSummary,
                    settings->levellingFormat);
    }
    if (part == 0 || part == 2) {
        // Loading has no on or off state, so only its texts change, not its colours or triangle.
        auto& loading = m_stages[int(Stage::loading)];
        loading.state->setText(audioQs(settings->loadingSummary));
        loading.signal->setText(audioQs(settings->loadingFormat));
        if (Util::debugLogging()) logMessage("Audio loading stage: " + settings->loadingSummary, Util::LogDebug);
    }
    // The same flag serves as "on" and "signal", so this stage does not depend on
    // processingActive, and the lock never dims it while it is on.
    if (part == 0 || part == 1)
        m_stageLook(Stage::swVolume, settings->softwareVolume, settings->softwareVolume, settings->swVolumeSummary,
                    settings->swVolumeFormat);
}

void AudioSettingsPage::m_reloadDac(int part)
{
    const auto settings = m_settings.lock();
    if (!m_root || !settings) return;
    auto& dac = m_stages[int(Stage::dacVolume)];
    const bool available = settings->dacHasVolume;
    setTextColour(dac.title, available ? Theme::Colour::text : Theme::Colour::tertiaryText);
    setTextColour(dac.state, available ? Theme::Colour::secondaryText : Theme::Colour::tertiaryText);
    dac.state->setText(audioQs(settings->dacVolumeSummary));
    dac.signal->setText(audioQs(settings->dacVolumeFormat));
    // The gear shows its open look only when the device has a volume and nothing was playing at
    // the last fill. The "unlocked" property carries the same state as the icon, so the two must
    // change together.
    const bool unlocked = available && !m_locked;
    dac.gear->setProperty("unlocked", unlocked);
    dac.gear->setIcon(artworkIcon(unlocked ? "drawSettingsButton" : "drawSettingsLock"));
    // Any other part leaves the device input's texts as they are.
    if (part == 0) {
        auto& input = m_stages[int(Stage::dacInput)];
        input.state->setText(audioQs(settings->dacInputSummary));
        input.signal->setText(audioQs(settings->dacInputFormat));
    }
}

// Scripts that drive the program on a display click the panel's controls where this says
// (screen places: the panel is a window of its own).
void AudioSettingsPage::m_logPanelPlaces()
{
    // Without debug logging the walk over the panel's children is skipped altogether.
    if (!m_panel || !Util::debugLogging()) return;
    std::string places = "Audio options panel:";
    for (auto* widget : m_panel->findChildren<QWidget*>()) {
        // Unnamed and hidden widgets are left out. An entry reads name, left and top, then size,
        // such as " someButton 100,40 60x20;".
        if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        places += " " + widget->objectName().toStdString() + " " + std::to_string(at.x()) + "," +
                  std::to_string(at.y()) + " " + std::to_string(widget->width()) + "x" +
                  std::to_string(widget->height()) + ";";
    }
    logMessage(places, Util::LogDebug);
    logMessage(classesLine("Audio options panel controls:",
                           {m_panel->view(), m_panel->title(), m_panel->helpButton(), m_panel->closeButton()}),
               Util::LogDebug);
}

}  // namespace Corvelane::Ui::AudioSettingsPages

namespace Corvelane::Ui {

using AudioSettingsPages::AudioSettingsPage;

// Ties the steps together in the order they need: a shared_ptr first, then build, and only then
// the model learns of its view, so it never gets a page without widgets. The model may be null.
std::shared_ptr<Controller::DetailedAudioSettingsView> makeAudioSettingsPage(
    QWidget* host, const std::shared_ptr<Controller::DetailedAudioSettingsPresenter>& model,
    const std::shared_ptr<Settings::AudioSettingsPresenter>& settings, std::function<void()> showAnalyser)
{
    auto page = std::make_shared<AudioSettingsPage>(model, settings);
    page->showAnalyser = std::move(showAnalyser);
    page->build(host);
    if (model) model->pageView = page;
    return page;
}

}  // namespace Corvelane::Ui
