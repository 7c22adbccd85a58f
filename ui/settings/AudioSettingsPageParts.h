// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the audio settings page share: its text helpers, the stages of the chain,
// a control and a stage's box on screen, its root widget and the page's class itself. Only the
// audio settings page's own files include it.
#pragma once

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

namespace Corvelane::Ui::AudioSettingsPages {

using Settings::AudioRowGroup;
using Settings::AudioRowKind;
using Settings::AudioSettingsPresenter;
using Settings::AudioSettingsRow;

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

QString audioText(std::string_view key);
QString oneLineAudioText(std::string_view key);
QString audioQs(const std::string& text);
QString audioName(const QString& stem, const char* part);
Stage stageOf(const AudioSettingsRow& row);
int sliderScale(const AudioSettingsRow& row);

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

std::string pointFixed(double value, const char* format);
QString rateRunsHtml(const std::vector<Settings::AudioRateRun>& runs);
void setTextColour(QWidget* widget, Theme::Colour colour);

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
    // Its life, the presenters hooked up, the reloads and the logged places: AudioSettingsPage.cpp.
    AudioSettingsPage(const std::shared_ptr<Controller::DetailedAudioSettingsPresenter>& model, const std::shared_ptr<AudioSettingsPresenter>& settings);
    ~AudioSettingsPage() override;
    AudioSettingsPage(const AudioSettingsPage&) = delete;
    AudioSettingsPage& operator=(const AudioSettingsPage&) = delete;
    void build(QWidget* host);
    void reloadView() override;
    void reloadSignalPath(bool) override { m_reloadSignalPath(0); }
    void reloadDacSection(bool) override { m_reloadDac(0); }
    void showLoad(double cpu, const std::string& cpuText, double ram, const std::string& ramText) override;

    // Opens the window's file analysis; empty: the button does nothing.
    std::function<void()> showAnalyser;

private:
    // Its life, the presenters hooked up, the reloads and the logged places: AudioSettingsPage.cpp.
    void m_hookUp();
    void m_releaseHooks();
    void m_scheduleFullReload();
    void m_reloadSignalPath(int part);
    void m_reloadDac(int part);
    void m_logPanelPlaces();

    // The stages' boxes and the controls built: AudioSettingsPageBoxes.cpp.
    QLabel* m_label(QWidget* parent, const QString& text, SettingsRole role, const QString& name = {});
    StageBox m_stageBox(Stage stage);
    SettingsBox* m_settingsBox(const QString& name, const char* titleKey, const char* help, const QString& helpName, QLabel*& title, QBoxLayout*& body);
    void m_styleBoxes();
    QWidget* m_deviceBox();
    void m_buildComputer();
    void m_buildControls();
    Control* m_control(std::string_view name);
    void m_stageLook(Stage stage, bool on, bool signal, const std::string& state, const std::string& signalText);

    // The boxes and controls filled from the presenters: AudioSettingsPageFilling.cpp.
    void m_fillComputer(const AudioSettingsPresenter& settings);
    void m_fillDevice(const AudioSettingsPresenter& settings);
    void m_fillGears(const AudioSettingsPresenter& settings);
    void m_fillControls(const AudioSettingsPresenter& settings, const std::vector<Settings::AudioRowState>& states);
    void m_fillMenuItems(Control& c, const AudioSettingsPresenter& settings);
    void m_show(Control& c, double value);
    void m_showFigure(std::size_t n, double value);

    // A control changed, stepped or opened: AudioSettingsPageGestures.cpp.
    void m_apply(std::size_t n, double value);
    void m_applyText(std::size_t n, const std::string& text);
    void m_afterGesture(std::size_t n, const Settings::AudioRowChange& change);
    void m_step(bool up);
    void m_openOptions(Stage stage);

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
    ArtworkButton* m_certified = nullptr;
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

}  // namespace Corvelane::Ui::AudioSettingsPages
