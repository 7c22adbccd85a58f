// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/AudioSettingsPage.h"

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

namespace Corvelane::Ui {

namespace {

using Settings::AudioRowGroup;
using Settings::AudioRowKind;
using Settings::AudioSettingsPresenter;
using Settings::AudioSettingsRow;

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

// The stages of the chain, top to bottom, each with its gear and its options.
enum class Stage { computer, loading, processing, upsampling, levelling, swVolume, dacVolume, dacInput };
constexpr int kStageCount = 8;

struct StageInfo {
    const char* name;        // the object names' stem
    const char* titleKey;    // the box's title
    const char* panelKey;    // the options panel's title
    const char* gear;        // the gear's object name
    const char* help;        // the options panel's help
};
constexpr StageInfo kStages[kStageCount] = {
    {"computer", "SettingsAudioComputerTitle", "SettingsAudioComputerTitle", "computerSettingsOpenButton",
     "InAppHelp_AudioSettings_Computer"},
    {"loading", "SettingsLoadLoadingTitle", "SettingsLoadLoadingTitle", "loadingOpenButton",
     "InAppHelp_AudioSettings_Loading_Decoding"},
    {"processing", "SettingsLoadProcessingTitle", "SettingsAudioAUTitle", "processingOpenButton",
     "InAppHelp_AudioSettings_Processing"},
    {"upsampling", "SettingsLoadUpsamplingTitle", "SettingsLoadUpsamplingTitle", "upsamplingOpenButton",
     "InAppHelp_AudioSettings_Oversampling"},
    {"volumeLevelling", "SettingsLoadVolLevellingTitle", "SettingsAudioVolumeSection", "volumeLevellingOpenButton",
     "InAppHelp_AudioSettings_Replay_Gain"},
    {"volumeControl", "SettingsLoadSwVolTitle", "SettingsLoadSwVolTitle", "volumeControlOpenButton",
     "InAppHelp_AudioSettings_Internal_Volume"},
    {"dacVolumeControl", "SettingsDacVolCtrl", "SettingsDacVolCtrl", "dacVolumeControlOpenButton",
     "InAppHelp_AudioSettings_Volume_of_the_output_device"},
    {"dacInput", "SettingsDacInput", "SettingsDacInput", "dacInputOpenButton", "InAppHelp_AudioSettings_DAC"},
};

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
    return Stage::computer;
}

// A slider's integer steps per unit of its setting: fractional ranges take tenths.
int sliderScale(const AudioSettingsRow& row)
{
    return row.control == "audioBufferSlider" || row.control == "upsamplingSoxFLenSlider" ? 1 : 10;
}

// One control of the table on screen: its title, its widget(s).
struct Control {
    const AudioSettingsRow* row = nullptr;
    std::size_t index = 0;
    QLabel* title = nullptr;
    QWidget* widget = nullptr;  // the check box, combo box, slider, stepper box or button
    QLineEdit* field = nullptr;
    QLabel* valueText = nullptr;  // a slider's figure, the stepper's step
    QStandardItemModel* items = nullptr;
};

struct StageBox {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* state = nullptr;
    ArtworkView* triangle = nullptr;
    QLabel* signal = nullptr;
    SettingsOpenButton* gear = nullptr;
    QWidget* options = nullptr;
    QGridLayout* grid = nullptr;
    QVBoxLayout* left = nullptr;  // the title's column
};

// "%.1f" with a point whatever the locale.
std::string pointFixed(double value, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    for (char* c = text; *c; ++c)
        if (*c == ',') *c = '.';
    return text;
}

QString rateRunsHtml(const std::vector<Settings::AudioRateRun>& runs)
{
    const QString listed = qColor(Theme::Colour::highlightedText).name();
    const QString dimmed = qColor(Theme::Colour::tertiaryText).name();
    QString html;
    for (const auto& run : runs)
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(run.listed ? listed : dimmed, audioQs(run.text).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
    return html;
}

void setTextColour(QWidget* widget, Theme::Colour colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, qColor(colour));
    widget->setPalette(palette);
}

class AudioRoot final : public QWidget, public ThemeFollower {
public:
    using QWidget::QWidget;
    std::function<void()> onReloadTheme;
    // The page stopped showing: the window went to another of its tabs, or went away.
    std::function<void()> onHidden;
    void reloadTheme() override
    {
        if (onReloadTheme) onReloadTheme();
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (onHidden) onHidden();
    }
};

// Tells the debug log when a box's help button comes and goes: scripts that move the pointer
// over a box's header wait for it.
class HelpShownLog final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && Util::debugLogging())
            logMessage("Audio settings box help " + watched->objectName().toStdString() +
                           (event->type() == QEvent::Show ? " shown" : " hidden"),
                       Util::LogDebug);
        return false;
    }
};

class AudioSettingsPage final : public Controller::DetailedAudioSettingsView,
                                public std::enable_shared_from_this<AudioSettingsPage> {
public:
    AudioSettingsPage(const std::shared_ptr<Controller::DetailedAudioSettingsPresenter>& model,
                      const std::shared_ptr<AudioSettingsPresenter>& settings)
        : m_model(model), m_settings(settings)
    {
    }
    // Opens the window's file analysis; empty: the button does nothing.
    std::function<void()> showAnalyser;
    ~AudioSettingsPage() override
    {
        m_releaseHooks();
        delete m_panel.data();
        delete m_root.data();
    }
    AudioSettingsPage(const AudioSettingsPage&) = delete;
    AudioSettingsPage& operator=(const AudioSettingsPage&) = delete;

    void build(QWidget* host)
    {
        m_root = new AudioRoot(host);
        m_root->setObjectName(QStringLiteral("detailedAudioSettings"));
        m_root->onReloadTheme = [this] { reloadView(); };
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
            if (m_panel && m_panel->isVisible()) m_panel->closePanel();
        };
        m_hookUp();
    }

    // ---- DetailedAudioSettingsView ----
    void reloadView() override
    {
        if (m_root) m_styleBoxes();
        const auto settings = m_settings.lock();
        if (!m_root || !settings) return;
        const auto context = Settings::audioRowsContext(*settings, nullptr);
        m_locked = context.playing;
        // Nothing below writes a setting: the controls are quiet while they are filled.
        m_filling = true;
        m_fillComputer(*settings);
        m_fillDevice(*settings);
        m_fillGears(*settings);
        m_fillControls(*settings, Settings::evaluateAudioSettingsRows(context));
        m_filling = false;
        ++m_fills;
        m_root->setProperty("fills", qulonglong(m_fills));
        if (Util::debugLogging()) logMessage("Audio settings page filled (" + std::to_string(m_fills) + ")", Util::LogDebug);
    }
    void reloadSignalPath(bool) override { m_reloadSignalPath(0); }
    void reloadDacSection(bool) override { m_reloadDac(0); }
    void showLoad(double cpu, const std::string& cpuText, double ram, const std::string& ramText) override
    {
        if (!m_root) return;
        m_cpuGauge->setValue(int(std::lround(std::clamp(cpu, 0.0, 100.0) * 10)));
        m_cpuText->setText(audioQs(cpuText));
        m_ramGauge->setValue(int(std::lround(std::clamp(ram, 0.0, 100.0) * 10)));
        m_ramText->setText(audioQs(ramText));
        // Scripts on a display wait for the gauges' turns.
        if (Util::debugLogging()) logMessage("Audio settings load shown", Util::LogDebug);
    }

private:
    // ---- Hooks of the audio settings ----
    // The settings tell the page of changes made elsewhere (a remote client, the player);
    // several in a row cost one refill on the main queue.
    void m_hookUp()
    {
        const auto settings = m_settings.lock();
        if (!settings) return;
        const std::weak_ptr<AudioSettingsPage> weak = shared_from_this();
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
    void m_releaseHooks()
    {
        const auto settings = m_settings.lock();
        if (!settings) return;
        settings->onViewReload = [](const std::string&) {};
        settings->onSignalPathReload = [](int) {};
        settings->onDacSectionReload = [](int) {};
    }
    void m_scheduleFullReload()
    {
        if (!m_root || m_reloadDue) return;
        m_reloadDue = true;
        QTimer::singleShot(0, m_root, [this] {
            m_reloadDue = false;
            // The model's reload marks itself reloading around the fill, as every host does.
            if (const auto model = m_model.lock())
                model->reload(false);
            else
                reloadView();
        });
    }

    // ---- Building ----
    QLabel* m_label(QWidget* parent, const QString& text, SettingsRole role, const QString& name = {})
    {
        auto* label = new QLabel(text, parent);
        if (!name.isEmpty()) label->setObjectName(name);
        m_roles.emplace_back(label, role);
        return label;
    }

    StageBox m_stageBox(Stage stage)
    {
        const auto& info = kStages[int(stage)];
        const QString stem = QString::fromLatin1(info.name);
        StageBox s;
        QHBoxLayout* row = nullptr;
        auto* left = new QVBoxLayout;
        if (stage == Stage::computer) {
            // The computer is a settings box: its title and help in the header band.
            QBoxLayout* body = nullptr;
            s.box = m_settingsBox(QStringLiteral("computerBox"), info.titleKey, info.help,
                                  QStringLiteral("computerHelpButton"), s.title, body);
            row = new QHBoxLayout;
            body->addLayout(row);
        } else {
            auto* frame = new QFrame(m_root);
            frame->setObjectName(stem + QStringLiteral("Stage"));
            frame->setFrameShape(QFrame::StyledPanel);
            // A stage of the path, heard as one by its title, as the settings boxes are.
            frame->setAccessibleName(oneLineAudioText(info.titleKey));
            exposeAccessiblePanel(*frame);
            s.box = frame;
            row = new QHBoxLayout(s.box);
            s.title = m_label(s.box, oneLineAudioText(info.titleKey), SettingsRole::title, audioName(stem, "titleLabel"));
            left->addWidget(s.title);
        }
        s.state = m_label(s.box, {}, SettingsRole::label, audioName(stem, "stateLabel"));
        s.state->setWordWrap(true);
        left->addWidget(s.state);
        s.left = left;
        row->addLayout(left, 3);
        s.triangle = new ArtworkView(ArtworkKind::settingsTriangle, s.box);
        s.triangle->setObjectName(audioName(stem, "signalTriangle"));
        s.triangle->setFixedSize(16, 16);
        row->addWidget(s.triangle);
        s.signal = m_label(s.box, {}, SettingsRole::subtitle, audioName(stem, "signalLabel"));
        s.signal->setWordWrap(true);
        s.signal->setAlignment(Qt::AlignCenter);
        row->addWidget(s.signal, 2);
        s.gear = new SettingsOpenButton(s.box);
        s.gear->setObjectName(QString::fromLatin1(info.gear));
        s.gear->setAccessibleName(oneLineAudioText(info.panelKey));
        s.gear->setFixedSize(s.gear->sizeHint());
        QObject::connect(s.gear, &QAbstractButton::clicked, s.gear, [this, stage] { m_openOptions(stage); });
        row->addWidget(s.gear);
        // The stage's controls live in the options panel while it shows them.
        s.options = new QWidget(m_root);
        s.options->setObjectName(stem + QStringLiteral("Options"));
        s.options->hide();
        s.grid = new QGridLayout(s.options);
        return s;
    }

    // A box of the page: `name`, its upper-cased title and its help button (shown while the
    // pointer is over the header band) above `body`.
    SettingsBox* m_settingsBox(const QString& name, const char* titleKey, const char* help, const QString& helpName,
                               QLabel*& title, QBoxLayout*& body)
    {
        auto* box = new SettingsBox(m_root);
        box->setObjectName(name);
        box->setAccessibleName(oneLineAudioText(titleKey));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        // The band has no mouse tracking of its own: the box follows the pointer over it.
        auto* band = new QWidget(box);
        band->setFixedHeight(30);
        auto* header = new QHBoxLayout(band);
        header->setContentsMargins(10, 0, 6, 0);
        title = new QLabel(oneLineAudioText(titleKey).toUpper(), band);
        title->setObjectName(name + QStringLiteral("Title"));
        auto* helpButton = new HelpButton(band);
        helpButton->setObjectName(helpName);
        helpButton->helpResource = help;
        helpButton->mainWindow = [this] { return m_root ? m_root->window() : nullptr; };
        helpButton->setAccessibleName(QStringLiteral("Help"));
        helpButton->setFixedSize(helpButton->sizeHint());
        // Shown and hidden under the pointer: the title does not move when it comes and goes.
        QSizePolicy keep = helpButton->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        helpButton->setSizePolicy(keep);
        helpButton->installEventFilter(m_helpWatch);
        header->addWidget(title);
        header->addStretch(1);
        header->addWidget(helpButton);
        column->addWidget(band);
        body = new QVBoxLayout;
        body->setContentsMargins(10, 6, 10, 8);
        column->addLayout(body, 1);
        box->setHelpButton(helpButton);
        m_boxes.push_back({box, title});
        return box;
    }

    // The boxes' look: their colours, their kerned upper-case titles and their sizes, in the
    // font size the user chose.
    void m_styleBoxes()
    {
        const bool large = Theme::largeFontEnabled();
        QFont font = faceFont("Rubik-Regular", large ? 13.5 : 10);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
        for (auto& [box, title] : m_boxes) {
            if (!box) continue;
            box->borderColor = qColor(Theme::Colour::separatorLine);
            box->setHeaderBackgroundColor(qColor(Theme::Colour::panelHeaderBackground));
            title->setFont(font);
            setTextColour(title, Theme::Colour::tertiaryText);
            // At least the sizes of the design; they take the page's width like the rows below,
            // so that a long device name or rate list is never cut.
            if (box->objectName() == QLatin1String("computerBox"))
                box->setMinimumWidth(int(std::ceil(large ? 556.8 : 464)));
            else
                box->setMinimumSize(int(std::ceil(large ? 408 : 340)), int(std::ceil(large ? 184.8 : 154)));
        }
    }

    QWidget* m_deviceBox()
    {
        QLabel* title = nullptr;
        QBoxLayout* body = nullptr;
        auto* box = m_settingsBox(QStringLiteral("audioDeviceBox"), "SettingsAudioOutputDeviceTitle",
                                  "InAppHelp_AudioSettings_Output_Device", QStringLiteral("audioDeviceHelpButton"), title,
                                  body);
        auto* grid = new QGridLayout;
        // The texts and buttons of a row stand apart: without spacing of its own the grid took
        // its box's none, and "Nothing is playing" ran into the analyser's button.
        grid->setHorizontalSpacing(10);
        body->addLayout(grid);
        // A button drawn like a pop-up: the choice it opens is the device chooser's.
        m_deviceButton = new CustPopupButton({}, box);
        m_deviceButton->setObjectName(QStringLiteral("activeDeviceButton"));
        m_deviceButton->setMinimumWidth(160);
        m_roles.emplace_back(m_deviceButton, SettingsRole::popup);
        QObject::connect(m_deviceButton, &QAbstractButton::clicked, m_deviceButton, [this] {
            const auto model = m_model.lock();
            if (!model || !model->appController) return;
            // The chooser opens under this button.
            auto* app = model->appController;
            app->showAudioSettings(true);
            if (app->audioDeviceSelection) app->audioDeviceSelection->beginForButton();
        });
        m_link = m_label(box, {}, SettingsRole::label, QStringLiteral("outputLinkLabel"));
        // A certified device's models, offered again.
        m_certified = new PushButton(audioText("SettingsCertDevTitle"), ButtonType::momentaryPush, box);
        m_certified->setObjectName(QStringLiteral("activeDeviceZovButton"));
        m_roles.emplace_back(m_certified, SettingsRole::button);
        QObject::connect(m_certified, &QAbstractButton::clicked, m_certified, [this] {
            if (const auto settings = m_settings.lock()) settings->proposeCertifiedDeviceModel();
        });
        m_pcmRates = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevPcmRatesLabel"));
        m_pcmRates->setTextFormat(Qt::RichText);
        m_dsdRates = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevDsdRatesLabel"));
        m_dsdRates->setTextFormat(Qt::RichText);
        m_channels = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevChannelsLabel"));
        m_mqa = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevMqaLabel"));
        grid->addWidget(m_deviceButton, 0, 0);
        grid->addWidget(m_link, 0, 1);
        m_certifiedTick = new CertifiedTickView(box);
        m_certifiedTick->setObjectName(QStringLiteral("certifiedTickView"));
        m_certifiedTick->setAccessibleName(audioText("SettingsCertDevTitle"));
        auto* certified = new QHBoxLayout;
        certified->addWidget(m_certifiedTick);
        certified->addWidget(m_certified, 1);
        grid->addLayout(certified, 0, 2);
        grid->addWidget(m_pcmRates, 1, 0, 1, 3);
        grid->addWidget(m_dsdRates, 2, 0, 1, 3);
        grid->addWidget(m_channels, 3, 0);
        grid->addWidget(m_mqa, 3, 1, 1, 2);
        // The lock row: while the output plays, its button stops playback.
        m_lockButton = new ArtworkButton(ArtworkKind::settingsLock, box);
        m_lockButton->setObjectName(QStringLiteral("audioLockedButton"));
        m_lockButton->setCheckable(true);
        m_lockButton->setFixedSize(22, 22);
        QObject::connect(m_lockButton, &QAbstractButton::clicked, m_lockButton, [this] {
            if (const auto settings = m_settings.lock()) settings->onSettingsLockedWarningAnswer(0, false);
        });
        m_lockLabel = m_label(box, {}, SettingsRole::label, QStringLiteral("audioLockedLabel"));
        m_analyser = new PushButton(audioText("AudioFileHdAnalyzerStartAnalysis"), ButtonType::momentaryPush, box);
        m_analyser->setObjectName(QStringLiteral("showHdAnalyzerButton"));
        m_analyser->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_roles.emplace_back(m_analyser, SettingsRole::button);
        // While the output plays: the mini player's technical page, where the playing file is
        // analysed.
        QObject::connect(m_analyser, &QAbstractButton::clicked, m_analyser, [this] {
            if (showAnalyser) showAnalyser();
        });
        grid->addWidget(m_lockButton, 4, 0);
        grid->addWidget(m_lockLabel, 4, 1);
        grid->addWidget(m_analyser, 4, 2);
        return box;
    }

    void m_buildComputer()
    {
        auto& s = m_stages[int(Stage::computer)];
        auto* lines = new QGridLayout;
        m_os = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerOSLabel"));
        m_ram = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerRAMLabel"));
        m_cpu = m_label(s.box, audioText("SettingsAudioComputerCpuLoad"), SettingsRole::label,
                        QStringLiteral("computerCPULabel"));
        const auto gauge = [&s](const char* name) {
            auto* bar = new QProgressBar(s.box);
            bar->setObjectName(QString::fromLatin1(name));
            bar->setRange(0, 1000);
            bar->setTextVisible(false);
            bar->setMaximumHeight(8);
            // The text beside it says the load: a reader passes the gauge by, where a progress
            // bar would be read out at each of its changes, every second.
            exposeAccessibleLayout(*bar);
            return bar;
        };
        m_cpuGauge = gauge("computerCPULoad");
        m_ramGauge = gauge("computerRAMLevel");
        m_cpuText = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerCPULoadLabel"));
        m_ramText = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerRAMLevelLabel"));
        lines->addWidget(m_os, 0, 0, 1, 3);
        lines->addWidget(m_cpu, 1, 0);
        lines->addWidget(m_cpuGauge, 1, 1);
        lines->addWidget(m_cpuText, 1, 2);
        lines->addWidget(m_ram, 2, 0);
        lines->addWidget(m_ramGauge, 2, 1);
        lines->addWidget(m_ramText, 2, 2);
        s.left->addLayout(lines);
    }

    void m_buildControls()
    {
        const auto& rows = Settings::audioSettingsRows();
        m_controls.resize(rows.size());
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const auto& row = rows[n];
            auto& c = m_controls[n];
            c.row = &row;
            c.index = n;
            auto& stage = m_stages[int(stageOf(row))];
            QWidget* parent = stage.options;
            const QString name = audioQs(std::string(row.control));
            const int line = stage.grid->rowCount();
            if (!row.titleKey.empty()) {
                c.title = m_label(parent, audioText(row.titleKey), SettingsRole::label, name + QStringLiteral("Title"));
                stage.grid->addWidget(c.title, line, 0);
            }
            switch (row.kind) {
            case AudioRowKind::toggle: {
                auto* box = new ArtworkButton(ArtworkKind::settingsOnOff, parent);
                box->setCheckable(true);
                QObject::connect(box, &QAbstractButton::clicked, box, [this, n](bool on) { m_apply(n, on ? 1 : 0); });
                c.widget = box;
                break;
            }
            case AudioRowKind::menu: {
                auto* popup = new SettingsPopUpButton(parent);
                c.items = new QStandardItemModel(popup);
                popup->setModel(c.items);
                for (const auto key : row.menuKeys) c.items->appendRow(new QStandardItem(audioText(key)));
                QObject::connect(popup, &QComboBox::activated, popup, [this, n](int index) { m_apply(n, index); });
                c.widget = popup;
                break;
            }
            case AudioRowKind::slider:
            case AudioRowKind::sliderWithField: {
                auto* slider = new SettingsSlider(parent);
                const int scale = sliderScale(row);
                slider->setRange(int(std::lround(row.minimum * scale)), int(std::lround(row.maximum * scale)));
                slider->setMinimumWidth(200);
                // A click on the groove or a key moves it at once; a drag writes when let go.
                QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [this, n, slider, scale](int action) {
                    if (action != QAbstractSlider::SliderMove) m_apply(n, double(slider->sliderPosition()) / scale);
                });
                QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                                 [this, n, slider, scale] { m_apply(n, double(slider->sliderPosition()) / scale); });
                QObject::connect(slider, &QAbstractSlider::sliderMoved, slider,
                                 [this, n, scale](int position) { m_showFigure(n, double(position) / scale); });
                c.widget = slider;
                if (row.kind == AudioRowKind::sliderWithField) {
                    c.field = new QLineEdit(parent);
                    c.field->setObjectName(name + QStringLiteral("Field"));
                    c.field->setMaximumWidth(80);
                    QObject::connect(c.field, &QLineEdit::editingFinished, c.field, [this, n] {
                        auto& c = m_controls[n];
                        if (m_filling || !c.field->isModified()) return;
                        c.field->setModified(false);
                        m_applyText(n, c.field->text().toStdString());
                    });
                } else {
                    c.valueText = m_label(parent, {}, SettingsRole::label, name + QStringLiteral("Text"));
                }
                break;
            }
            case AudioRowKind::stepper: {
                auto* box = new QWidget(parent);
                auto* line = new QHBoxLayout(box);
                line->setContentsMargins(0, 0, 0, 0);
                // The artwork's settings minus and plus buttons on either side of the step.
                auto* down = new ArtworkButton(ArtworkKind::settingsPlus, box);
                down->values.isMinus = true;
                down->setFixedSize(20, 20);
                down->setObjectName(QStringLiteral("volumeStepsDecreaseButton"));
                down->setAccessibleName(audioText("AudioSettingsVolumeStepOption") + QStringLiteral(" \u2212"));
                c.valueText = m_label(box, {}, SettingsRole::label, name + QStringLiteral("Text"));
                auto* up = new ArtworkButton(ArtworkKind::settingsPlus, box);
                up->setFixedSize(20, 20);
                up->setObjectName(QStringLiteral("volumeStepsIncreaseButton"));
                up->setAccessibleName(audioText("AudioSettingsVolumeStepOption") + QStringLiteral(" +"));
                line->addWidget(down);
                line->addWidget(c.valueText);
                line->addWidget(up);
                QObject::connect(down, &QAbstractButton::clicked, down, [this] { m_step(false); });
                QObject::connect(up, &QAbstractButton::clicked, up, [this] { m_step(true); });
                c.widget = box;
                break;
            }
            case AudioRowKind::button: {
                auto* button =
                    new PushButton(row.titleKey.empty() ? QString() : audioText(row.titleKey), ButtonType::momentaryPush, parent);
                m_roles.emplace_back(button, SettingsRole::button);
                QObject::connect(button, &QAbstractButton::clicked, button, [this, n] { m_apply(n, 1); });
                c.widget = button;
                break;
            }
            }
            c.widget->setObjectName(name);
            if (!c.title) c.widget->setAccessibleName(name);
            const int column = c.title ? 1 : 0;
            stage.grid->addWidget(c.widget, line, column, 1, c.title ? 1 : 2);
            if (c.field) stage.grid->addWidget(c.field, line, 2);
            if (c.valueText && row.kind != AudioRowKind::stepper) stage.grid->addWidget(c.valueText, line, 2);
            if (row.control == "audioBufferSlider") {
                // A page of the buffer's slider is 256 MB; the time the buffer plays shows under it.
                static_cast<QSlider*>(c.widget)->setPageStep(256);
                m_bufferTime = m_label(parent, {}, SettingsRole::subtitle, QStringLiteral("audioBufferTimeLabel"));
                stage.grid->addWidget(m_bufferTime, line + 1, 1, 1, 2);
            }
        }
    }

    Control* m_control(std::string_view name)
    {
        for (auto& c : m_controls)
            if (c.row->control == name) return &c;
        return nullptr;
    }

    // ---- Filling ----
    void m_fillComputer(const AudioSettingsPresenter& settings)
    {
        m_os->setText(audioQs(Util::osVersionText()));
        m_ram->setText(audioQs(settings.ramUsageText()));
    }

    void m_fillDevice(const AudioSettingsPresenter& settings)
    {
        m_deviceButton->setText(audioQs(settings.dacName));
        m_deviceButton->setEnabled(!m_locked);
        m_link->setText(audioQs(Settings::audioTransportName(settings.deviceKind, settings.transportType)));
        m_certified->setVisible(settings.manufacturerCertified);
        m_certifiedTick->setVisible(settings.manufacturerCertified);
        m_pcmRates->setText(rateRunsHtml(
            Settings::audioPcmRateRuns(settings.supportedPcmRates, settings.currentDeviceMaxSampleRate())));
        m_dsdRates->setText(rateRunsHtml(Settings::audioDsdRateRuns(settings.supportedDsdRates)));
        m_channels->setText(audioQs(settings.channelsText));
        m_mqa->setText(audioText(settings.mqaRoleText));
        const QString lockText = audioQs(Util::localizedString(
            m_locked ? "Tooltip_Player_Volume_Locker_On" : "Tooltip_Player_Volume_Locker_Off", true));
        // The closed lock while the output plays; the open one, greyed, otherwise.
        m_lockButton->setChecked(m_locked);
        m_lockButton->values.isPlaying = m_locked;
        m_lockButton->setEnabled(m_locked);
        m_lockButton->setToolTip(lockText);
        m_lockButton->setAccessibleName(lockText);
        m_lockButton->update();
        m_lockLabel->setText(lockText);
        setTextColour(m_lockLabel, m_locked ? Theme::Colour::text : Theme::Colour::tertiaryText);
        m_analyser->setEnabled(m_locked);
    }

    // A locked gear stays clickable: its click says why nothing opens.
    void m_fillGears(const AudioSettingsPresenter& settings)
    {
        const QString tip = audioQs(Util::localizedString(
            m_locked ? "Tooltip_AudioSettings_Gearicon_playing" : "Tooltip_AudioSettings_Gearicon", true));
        for (int n = 0; n < kStageCount; ++n) {
            const bool unlocked = !m_locked && (Stage(n) != Stage::dacVolume || settings.dacHasVolume);
            auto* gear = m_stages[n].gear;
            gear->setProperty("unlocked", unlocked);
            gear->setIcon(artworkIcon(unlocked ? "drawSettingsButton" : "drawSettingsLock"));
            gear->setToolTip(tip);
        }
    }

    void m_fillControls(const AudioSettingsPresenter& settings, const std::vector<Settings::AudioRowState>& states)
    {
        for (auto& c : m_controls) {
            const auto& state = states[c.index];
            m_fillMenuItems(c, settings);
            m_show(c, Settings::audioSettingsRowValue(settings, c.row->control));
            c.widget->setVisible(state.visible);
            c.widget->setEnabled(state.enabled);
            if (c.title) {
                c.title->setVisible(state.visible);
                setTextColour(c.title, state.enabled ? Theme::Colour::secondaryText : Theme::Colour::tertiaryText);
            }
            if (c.field) {
                c.field->setVisible(state.visible);
                c.field->setEnabled(state.enabled);
            }
            if (c.valueText && c.row->kind != AudioRowKind::stepper) c.valueText->setVisible(state.visible);
        }
        m_bufferTime->setText(audioQs(settings.bufferDurationText()));
        // A panel whose rows came and went takes its new size where it is.
        if (m_panel && m_panel->isVisible()) m_panel->adjustSize();
    }

    // The menus whose items are the settings' own: rebuilt, with their items' enabling.
    void m_fillMenuItems(Control& c, const AudioSettingsPresenter& settings)
    {
        if (!c.items) return;
        const auto control = c.row->control;
        std::vector<QString> texts;
        std::vector<bool> enabled;
        if (control.starts_with("audioUnitsItem")) {
            texts.push_back(audioText("SettingsAudioVSTNoEffect"));
            for (const auto& [text, position] : settings.effectList) texts.push_back(audioQs(text));
        } else if (control.starts_with("upsamplingCustom")) {
            for (const auto rate : settings.upsamplingTargetRates) texts.push_back(audioQs(Settings::audioTargetRateText(rate)));
        } else if (control == "capabilityDsdBoostButton") {
            for (int gain = 0; gain <= 6; ++gain) texts.push_back(QString::number(gain) + QStringLiteral(" dB"));
        } else if (control == "upsamplingDsdTargetButton") {
            enabled = Settings::audioDsdTargetItemsEnabled(settings.supportedDsdRates);
        } else if (control == "upsamplingTypeButton") {
            enabled = Settings::audioUpsamplingTypeItemsEnabled(!settings.supportedDsdRates.empty());
        } else if (control == "capabilityMqaButton" && !settings.mqaOverrideText.empty() && c.title) {
            c.title->setText(audioQs(settings.mqaOverrideText));
        }
        if (!texts.empty() || control.starts_with("audioUnitsItem") || control.starts_with("upsamplingCustom")) {
            bool same = int(texts.size()) == c.items->rowCount();
            for (int n = 0; same && n < c.items->rowCount(); ++n) same = c.items->item(n)->text() == texts[std::size_t(n)];
            if (!same) {
                c.items->clear();
                for (const auto& text : texts) c.items->appendRow(new QStandardItem(text));
            }
        }
        for (int n = 0; n < c.items->rowCount() && n < int(enabled.size()); ++n)
            c.items->item(n)->setEnabled(enabled[std::size_t(n)]);
    }

    // Puts a value into a control without a signal leaving it.
    void m_show(Control& c, double value)
    {
        const QSignalBlocker quiet(c.widget);
        switch (c.row->kind) {
        case AudioRowKind::toggle: {
            auto* box = static_cast<QAbstractButton*>(c.widget);
            box->setChecked(value != 0);
            const auto text = value != 0 ? c.row->accessibilityOn : c.row->accessibilityOff;
            box->setAccessibleName(text.empty() ? (c.title ? c.title->text() : box->objectName())
                                                : audioQs(std::string(text)));
            break;
        }
        case AudioRowKind::menu: {
            auto* popup = static_cast<QComboBox*>(c.widget);
            const int index = int(value);
            popup->setCurrentIndex(index >= 0 && index < popup->count() ? index : -1);
            if (c.title) popup->setAccessibleName(c.title->text());
            break;
        }
        case AudioRowKind::slider:
        case AudioRowKind::sliderWithField: {
            auto* slider = static_cast<QSlider*>(c.widget);
            const int scale = sliderScale(*c.row);
            if (c.row->control == "audioBufferSlider")
                if (const auto settings = m_settings.lock())
                    slider->setMaximum(int(Settings::audioBufferSliderMaximum(settings->physicalMemoryMebibytes())));
            slider->setValue(int(std::lround(value * scale)));
            if (c.title) slider->setAccessibleName(c.title->text());
            m_showFigure(c.index, value);
            break;
        }
        case AudioRowKind::stepper:
            c.valueText->setText(audioQs(pointFixed(value, "%.1f") + "dB"));
            break;
        case AudioRowKind::button:
            break;
        }
    }

    // A slider's figure beside it: the field's text, or the buffer's size.
    void m_showFigure(std::size_t n, double value)
    {
        auto& c = m_controls[n];
        if (c.field) {
            const QSignalBlocker quiet(c.field);
            const bool whole = c.row->control == "upsamplingSoxFLenSlider";
            c.field->setText(audioQs(whole ? std::to_string(std::lround(value)) : pointFixed(value, "%.1f")));
            c.field->setModified(false);
        } else if (c.valueText) {
            c.valueText->setText(c.row->control == "audioBufferSlider"
                                     ? audioQs(Settings::audioBufferSizeText(std::uint64_t(std::llround(value))))
                                     : QString::number(std::lround(value)) + QStringLiteral("%"));
        }
    }

    // ---- Gestures ----
    void m_apply(std::size_t n, double value)
    {
        const auto settings = m_settings.lock();
        if (m_filling || !settings) return;
        const auto& row = *m_controls[n].row;
        const auto change = Settings::applyAudioSettingsRow(*settings, row.control, value);
        m_afterGesture(n, change);
    }
    void m_applyText(std::size_t n, const std::string& text)
    {
        const auto settings = m_settings.lock();
        if (m_filling || !settings) return;
        m_afterGesture(n, Settings::applyAudioSettingsText(*settings, m_controls[n].row->control, text));
    }
    void m_afterGesture(std::size_t n, const Settings::AudioRowChange& change)
    {
        if (Util::debugLogging())
            logMessage("Audio setting changed on the page: " + std::string(m_controls[n].row->control) + " " +
                           (change.applied ? pointFixed(change.shown, "%g") : std::string("refused")),
                       Util::LogDebug);
        // What was kept shows at once; the rows it shows or hides follow with the next fill.
        m_scheduleFullReload();
    }
    void m_step(bool up)
    {
        const auto settings = m_settings.lock();
        if (m_filling || !settings) return;
        up ? settings->increaseVolumeStep(false) : settings->decreaseVolumeStep(false);
        if (auto* c = m_control("volumeStepsValue")) m_show(*c, settings->volumeStepDb);
        m_scheduleFullReload();
    }

    void m_openOptions(Stage stage)
    {
        const auto settings = m_settings.lock();
        if (!settings || !m_panel) return;
        if (!m_stages[int(stage)].gear->property("unlocked").toBool()) {
            settings->showSettingsLockedWarning();
            return;
        }
        const auto& info = kStages[int(stage)];
        m_panel->showContent(m_stages[int(stage)].options, oneLineAudioText(info.panelKey), info.help,
                             Theme::largeFontEnabled(), m_root);
    }

    // ---- Signal path and device section ----
    void m_stageLook(Stage stage, bool on, bool signal, const std::string& state, const std::string& signalText)
    {
        auto& s = m_stages[int(stage)];
        const bool dim = !on || (m_locked && !signal);
        setTextColour(s.title, dim ? Theme::Colour::tertiaryText : Theme::Colour::text);
        setTextColour(s.state, dim ? Theme::Colour::tertiaryText : Theme::Colour::secondaryText);
        s.state->setText(audioQs(state));
        const bool active = on && signal;
        s.triangle->values.isInactive = !active;
        s.triangle->setProperty("inactive", !active);
        s.triangle->update();
        setTextColour(s.signal, active ? Theme::Colour::text : Theme::Colour::tertiaryText);
        s.signal->setText(audioQs(signalText));
    }

    void m_reloadSignalPath(int part)
    {
        const auto settings = m_settings.lock();
        if (!m_root || !settings) return;
        const bool track = settings->processingActive;
        if (part == 0) {
            m_stageLook(Stage::processing, settings->effectsEnabled, track, settings->processingSummary,
                        settings->processingFormat);
            m_stageLook(Stage::upsampling, settings->forcedUpsampling != 0, track, settings->upsamplingSummary,
                        settings->upsamplingFormat);
            m_stageLook(Stage::levelling, settings->volumeLevelling != 0, track, settings->levellingSummary,
                        settings->levellingFormat);
        }
        if (part == 0 || part == 2) {
            auto& loading = m_stages[int(Stage::loading)];
            loading.state->setText(audioQs(settings->loadingSummary));
            loading.signal->setText(audioQs(settings->loadingFormat));
            if (Util::debugLogging()) logMessage("Audio loading stage: " + settings->loadingSummary, Util::LogDebug);
        }
        if (part == 0 || part == 1)
            m_stageLook(Stage::swVolume, settings->softwareVolume, settings->softwareVolume, settings->swVolumeSummary,
                        settings->swVolumeFormat);
    }

    void m_reloadDac(int part)
    {
        const auto settings = m_settings.lock();
        if (!m_root || !settings) return;
        auto& dac = m_stages[int(Stage::dacVolume)];
        const bool available = settings->dacHasVolume;
        setTextColour(dac.title, available ? Theme::Colour::text : Theme::Colour::tertiaryText);
        setTextColour(dac.state, available ? Theme::Colour::secondaryText : Theme::Colour::tertiaryText);
        dac.state->setText(audioQs(settings->dacVolumeSummary));
        dac.signal->setText(audioQs(settings->dacVolumeFormat));
        const bool unlocked = available && !m_locked;
        dac.gear->setProperty("unlocked", unlocked);
        dac.gear->setIcon(artworkIcon(unlocked ? "drawSettingsButton" : "drawSettingsLock"));
        if (part == 0) {
            auto& input = m_stages[int(Stage::dacInput)];
            input.state->setText(audioQs(settings->dacInputSummary));
            input.signal->setText(audioQs(settings->dacInputFormat));
        }
    }

    // Scripts that drive the program on a display click the panel's controls where this says
    // (screen places: the panel is a window of its own).
    void m_logPanelPlaces()
    {
        if (!m_panel || !Util::debugLogging()) return;
        std::string places = "Audio options panel:";
        for (auto* widget : m_panel->findChildren<QWidget*>()) {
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

    std::weak_ptr<Controller::DetailedAudioSettingsPresenter> m_model;
    std::weak_ptr<AudioSettingsPresenter> m_settings;
    QPointer<AudioRoot> m_root;
    QPointer<AudioOptionsPanel> m_panel;
    std::array<StageBox, kStageCount> m_stages{};
    std::vector<Control> m_controls;
    std::vector<std::pair<QPointer<QWidget>, SettingsRole>> m_roles;
    std::vector<std::pair<QPointer<SettingsBox>, QLabel*>> m_boxes;
    HelpShownLog* m_helpWatch = nullptr;
    AudioCategoryLabel* m_pathCategory = nullptr;
    bool m_filling = false;
    bool m_locked = false;
    bool m_reloadDue = false;
    std::uint64_t m_fills = 0;
    QLabel* m_os = nullptr;
    QLabel* m_ram = nullptr;
    QLabel* m_cpu = nullptr;
    QProgressBar* m_cpuGauge = nullptr;
    QProgressBar* m_ramGauge = nullptr;
    QLabel* m_cpuText = nullptr;
    QLabel* m_ramText = nullptr;
    CustPopupButton* m_deviceButton = nullptr;
    QLabel* m_link = nullptr;
    PushButton* m_certified = nullptr;
    CertifiedTickView* m_certifiedTick = nullptr;
    QLabel* m_pcmRates = nullptr;
    QLabel* m_dsdRates = nullptr;
    QLabel* m_channels = nullptr;
    QLabel* m_mqa = nullptr;
    ArtworkButton* m_lockButton = nullptr;
    QLabel* m_lockLabel = nullptr;
    PushButton* m_analyser = nullptr;
    QLabel* m_bufferTime = nullptr;
};

}  // namespace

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
