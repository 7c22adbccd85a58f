// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/AudioVolumeWindow.h"

#include "controller/app/PresenterPorts.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/player/AnchoredWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cstdio>

namespace Corvelane::Ui {

namespace {

// Shows a small window of volume settings above the button that opens it, and keeps its controls
// in step with the audio settings presenter. The factory makes the object, builds the widgets and
// then shows them, in that order. What the user does in a control goes through m_write to the
// presenter, and reloadView then reads the presenter's values back into the controls, so they show
// what was stored rather than what was asked for. The presenter is held weakly: once it is gone, a
// change is dropped and the controls stay as they are.
QString volumeText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

// The window deletes itself some time after it closes, and this object may outlive it. The
// QPointer then turns null, but the plain pointers to its child widgets do not, so test m_window
// before using any of them.
class AudioVolumeWindow final : public Controller::AudioVolumeSettingsPresenter,
                                public std::enable_shared_from_this<AudioVolumeWindow> {
public:
    explicit AudioVolumeWindow(AudioVolumeWindowLinks links) : m_links(std::move(links)) {}
    // The callback is emptied before the close, so the holder that is just letting this object go
    // is not told of it again.
    ~AudioVolumeWindow() override
    {
        if (m_window) {
            m_window->onClosed = [] {};
            m_window->closeWindow();
        }
    }

    // Called once, before showAbove or reloadView, which need the widgets made here. The controls
    // get their values and enabled states only in reloadView.
    void build()
    {
        m_window = new AnchoredWindow;
        m_window->setObjectName(QStringLiteral("audioVolumeSettings"));
        // As the transport's button that opens it is named.
        m_window->setWindowTitle(QStringLiteral("Volume Settings"));
        m_window->onClosed = m_links.closed;
        auto* grid = new QGridLayout(m_window);
        m_warning = new QLabel(volumeText("SettingsAudioDisabledOnPlayback"), m_window);
        m_warning->setObjectName(QStringLiteral("playingWarningLabel"));
        QPalette warning = m_warning->palette();
        warning.setColor(QPalette::WindowText, qColor(Theme::Colour::highlightedText));
        m_warning->setPalette(warning);
        grid->addWidget(m_warning, 0, 0, 1, 2);
        const auto title = [this, grid](const char* key, int row) {
            auto* label = new QLabel(volumeText(key), m_window);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, qColor(Theme::Colour::secondaryText));
            label->setPalette(palette);
            grid->addWidget(label, row, 0);
            return label;
        };
        title("SettingsAudioVolumeLevelingType", 1);
        m_levelling = new QComboBox(m_window);
        m_levelling->setObjectName(QStringLiteral("volumeLevellingButton"));
        // The order is the stored value: 0 none, 1 by album, 2 by track. The handler below passes
        // the index on as it is, and reloadView selects by the same number.
        for (const char* key : {"SettingsAudioVolumeLevellingNone", "SettingsAudioVolumeLevellingByAlbum",
                                "SettingsAudioVolumeLevellingByTrack"})
            m_levelling->addItem(volumeText(key));
        m_levelling->setAccessibleName(volumeText("SettingsAudioVolumeLevelingType"));
        // activated comes only from the user's choice, not from setCurrentIndex, so a reload never
        // writes the setting back.
        QObject::connect(m_levelling, &QComboBox::activated, m_levelling, [this](int index) {
            m_write([index](Settings::AudioSettingsPresenter& s) { s.setVolumeLevelling(unsigned(index), false); });
        });
        grid->addWidget(m_levelling, 1, 1);

        title("AudioSettingsVolumeStepOption", 2);
        auto* steps = new QWidget(m_window);
        auto* line = new QHBoxLayout(steps);
        line->setContentsMargins(0, 0, 0, 0);
        m_down = new QToolButton(steps);
        m_down->setObjectName(QStringLiteral("volumeStepDecrease"));
        m_down->setText(QStringLiteral("\u2212"));
        m_down->setAccessibleName(volumeText("AudioSettingsVolumeStepOption") + QStringLiteral(" \u2212"));
        m_step = new QLabel(steps);
        m_step->setObjectName(QStringLiteral("volumeStepsValue"));
        m_up = new QToolButton(steps);
        m_up->setObjectName(QStringLiteral("volumeStepIncrease"));
        m_up->setText(QStringLiteral("+"));
        m_up->setAccessibleName(volumeText("AudioSettingsVolumeStepOption") + QStringLiteral(" +"));
        line->addWidget(m_down);
        line->addWidget(m_step);
        line->addWidget(m_up);
        QObject::connect(m_down, &QToolButton::clicked, m_down, [this] {
            m_write([](Settings::AudioSettingsPresenter& s) { s.decreaseVolumeStep(false); });
        });
        QObject::connect(m_up, &QToolButton::clicked, m_up, [this] {
            m_write([](Settings::AudioSettingsPresenter& s) { s.increaseVolumeStep(false); });
        });
        grid->addWidget(steps, 2, 1);

        title("SettingsAudioVolumeMaxLevelPercent", 3);
        m_max = new QSlider(Qt::Horizontal, m_window);
        m_max->setObjectName(QStringLiteral("maxVolumeSlider"));
        m_max->setRange(0, 100);
        m_max->setPageStep(10);
        m_max->setAccessibleName(volumeText("SettingsAudioVolumeMaxLevelPercent"));
        const auto setMax = [this] {
            // The position, not value(): actionTriggered is emitted before the value follows. A
            // page step up from 40 has sliderPosition 50 here while value() still says 40.
            const double percent = m_max->sliderPosition();
            m_write([percent](Settings::AudioSettingsPresenter& s) { s.setVolumeMaxLevel(percent, false); });
        };
        // A drag is written once, when the handle is released: its moves are skipped while the
        // handle is down. Key and page steps, and moves without the handle held, have no release
        // to wait for and are written at once.
        QObject::connect(m_max, &QAbstractSlider::actionTriggered, m_max, [this, setMax](int action) {
            if (action != QAbstractSlider::SliderMove || !m_max->isSliderDown()) setMax();
        });
        QObject::connect(m_max, &QAbstractSlider::sliderReleased, m_max, setMax);
        grid->addWidget(m_max, 3, 1);

        title("SettingsAudioVolumeUseSwControl", 4);
        m_software = new QCheckBox(m_window);
        m_software->setObjectName(QStringLiteral("volumeSwActive"));
        m_software->setAccessibleName(volumeText("SettingsAudioVolumeUseSwControl"));
        QObject::connect(m_software, &QCheckBox::clicked, m_software, [this](bool on) {
            m_write([on](Settings::AudioSettingsPresenter& s) { s.setSoftwareVolume(on, false); });
        });
        grid->addWidget(m_software, 4, 1);

        auto* settings = new QPushButton(volumeText("AudioSettingsChangeSettings"), m_window);
        settings->setObjectName(QStringLiteral("settingsOpenButton"));
        settings->setFlat(true);
        QObject::connect(settings, &QPushButton::clicked, settings, [this] {
            // Copied before the close, so that the call after it does not depend on m_links still
            // being there.
            const auto open = m_links.openSettings;
            if (m_window) m_window->closeWindow();
            open();
        });
        grid->addWidget(settings, 5, 0, 1, 2);
    }

    void showAbove(QWidget* button)
    {
        // Filled first, so the playback warning is already shown or hidden when the window is
        // sized and placed.
        reloadView();
        if (!m_window || !button) return;
        m_window->showBeside(button, false, false);
        m_window->logPlaces("Audio volume settings:");
    }

    // ---- Controller::AudioVolumeSettingsPresenter ----
    void reloadView() override
    {
        const auto settings = m_links.settings.lock();
        if (!m_window || !settings) return;
        const bool playing = settings->settingsLocked;
        m_warning->setVisible(playing);
        {
            const QSignalBlocker quiet(m_levelling);
            // Clamped to the three entries: a stored 7 selects 2, by track, and -1 selects 0,
            // where an index of -1 would leave the box blank.
            m_levelling->setCurrentIndex(std::clamp(settings->volumeLevelling, 0, 2));
        }
        char step[32];
        std::snprintf(step, sizeof step, "%.1fdB", settings->volumeStepDb);
        // The C locale may print a decimal comma: "0,5dB" becomes "0.5dB".
        for (char* c = step; *c; ++c)
            if (*c == ',') *c = '.';
        m_step->setText(QString::fromLatin1(step));
        {
            const QSignalBlocker quiet(m_max);
            // Rounded to the nearest whole percent, as the cast alone would cut the fraction off:
            // 72.6 shows as 73, 72.4 as 72.
            m_max->setValue(int(settings->volumeMaxLevel + 0.5));
        }
        {
            const QSignalBlocker quiet(m_software);
            m_software->setChecked(settings->softwareVolume);
        }
        m_levelling->setEnabled(!playing);
        m_down->setEnabled(!playing);
        m_up->setEnabled(!playing);
        m_max->setEnabled(!playing);
        // Needs a volume control to be available as well as unlocked settings.
        m_software->setEnabled(!playing && settings->volumeControlAvailable);
    }
    // A closed window lives on until its deferred deletion, so a pointer that is still set does
    // not mean open.
    bool isWindowOpen() const override { return m_window && m_window->isVisible() && !m_window->closing(); }
    void showPlaybackLock(bool, const std::string&) override { reloadView(); }

private:
    // Reloads even when the presenter left the value unchanged, which puts the control back to the
    // stored one.
    void m_write(const std::function<void(Settings::AudioSettingsPresenter&)>& change)
    {
        if (const auto settings = m_links.settings.lock()) change(*settings);
        reloadView();
    }

    AudioVolumeWindowLinks m_links;
    QPointer<AnchoredWindow> m_window;
    QLabel* m_warning = nullptr;
    QComboBox* m_levelling = nullptr;
    QToolButton* m_down = nullptr;
    QToolButton* m_up = nullptr;
    QLabel* m_step = nullptr;
    QSlider* m_max = nullptr;
    QCheckBox* m_software = nullptr;
};

}  // namespace

std::shared_ptr<Controller::AudioVolumeSettingsPresenter> makeAudioVolumeWindow(AudioVolumeWindowLinks links,
                                                                               QWidget* button)
{
    auto window = std::make_shared<AudioVolumeWindow>(std::move(links));
    // Separate from the constructor: the window is built and shown once the shared pointer already
    // owns the object.
    window->build();
    window->showAbove(button);
    return window;
}

}  // namespace Corvelane::Ui
