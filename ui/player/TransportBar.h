#pragma once
// The main window's transport bar: the playback buttons and the lock (whose click stops), the
// playing track's cover, favourite, title, album, composer and artists with its source and
// technical line, the position slider between the two time texts, the play queue, history,
// waveform and mini-player buttons, and the volume area with the output device. It is the
// bridge's view while the main window shows and is built once with the window's root view;
// every control it has is written by the bridge alone, every gesture goes to its actions.
// Main thread.

#include "controller/playback/TransportView.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/player/LockPulse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Corvelane::Ui {

class IconButton;
class PositionSlider;
class VolumeSlider;
class TransportActions;
class TransportButton;
class TransportFavoriteButton;
class TransportLockButton;
class TransportPlayQueueButton;
class TransportSpeakerButton;

// The sizes the bar's texts and rows take, normal or large ("UseLargeFont").
struct TransportBarMetrics {
    double titleSize, linkSize, techSize, timeSize, deviceSize, volumeSize;
    int titleTop, favoriteToTitle, albumHeight, artistsTop, artistsHeight, techTop;
};
TransportBarMetrics transportBarMetrics(bool largeFont);

// The tooltip keys of the "InAppHelp" table, by the control's object name.
struct ControlTooltip {
    const char* control;
    const char* key;
};
const std::vector<ControlTooltip>& transportBarTooltips();

// The lock is drawn at this opacity times the pulse's.
class TransportBar final : public BackgroundView, public Controller::TransportView {
public:
    TransportBar(std::shared_ptr<TransportActions> actions, QWidget* parent = nullptr);
    ~TransportBar() override;

    // Where the bar's info line goes (the window's line); empty text hides it.
    std::function<void(const std::string&)> showWindowInfoLine = [](const std::string&) {};
    // The player's state or the enabled actions changed: the menus follow.
    std::function<void()> stateChanged = [] {};

    // The controls a script may click, named.
    std::vector<QWidget*> namedControls() const;
    const LockPulse& lockPulse() const { return m_pulse; }
    // The controls the bar does not place, answered by placeholders.
    QLabel* placeholder(const char* name) const;
    bool active() const { return m_locked; }

    void reloadTheme() override;

    // The port.
    void showPlayState(int state, int enabledMask) override;
    void setTransportEnabled(int mask) override;
    void setLockState(bool locked, bool paused) override;
    void setShuffle(bool on) override;
    void setRepeatMode(int mode) override;
    void setPositionText(const std::string& text) override;
    void setDurationText(const std::string& text) override;
    void setPositionColour(Controller::PositionColour colour) override;
    void setSliderMaximum(double frames) override;
    void setSliderValue(double frames) override;
    void setWaveformShown(bool on) override;
    void setWaveform(std::shared_ptr<const std::vector<std::pair<double, double>>> waveform) override;
    void setLoadStatus(const Controller::TransportLoadStatus& status) override;
    void showInfoLine(const std::optional<std::string>& text) override;
    std::string infoLine() const override;
    void setTrackTitle(const std::string& title) override;
    void setGrouping(const std::string& text) override;
    void setMovement(const std::string& text) override;
    void setAlbumLink(const std::string& text) override;
    void setComposerLink(const std::string& text) override;
    void setArtistLink(const std::string& text) override;
    void setCover(std::shared_ptr<const std::vector<std::uint8_t>> picture) override;
    void setFavorite(bool on) override;
    void setHiResBadge(Controller::HiResBadge badge) override;
    void setTechnicalInfo(const std::string& text) override;
    void setRemainingTracks(std::uint64_t count) override;
    void setVolumeText(const std::string& text) override;
    void setVolumeRange(double minimum, double maximum) override;
    void setVolumeValue(double value, double barValue) override;
    void setVolumeEnabled(bool enabled) override;
    void setMuted(bool muted) override;
    void setVolumeStepsEnabled(bool enabled) override;
    void setDeviceRateText(const std::string& text) override;
    void setDeviceButtonEnabled(bool enabled) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void m_build();
    void m_applyEnabled();
    void m_colourTexts();

    std::shared_ptr<TransportActions> m_actions;
    LockPulse m_pulse;
    int m_mask = 0;
    int m_state = 0;
    bool m_locked = false;
    bool m_volumeEnabled = false;
    bool m_volumeSteps = false;
    std::string m_infoLine;
    std::string m_albumText, m_composerText, m_artistText;
    Controller::PositionColour m_positionColour = Controller::PositionColour::playing;

    QLabel* m_cover = nullptr;
    TransportFavoriteButton* m_favorite = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_album = nullptr;
    QLabel* m_composer = nullptr;
    QLabel* m_separator = nullptr;
    QLabel* m_artists = nullptr;
    QLabel* m_sourceIcon = nullptr;
    QLabel* m_techInfo = nullptr;
    TransportButton* m_shuffle = nullptr;
    TransportButton* m_prev = nullptr;
    TransportButton* m_playPause = nullptr;
    TransportButton* m_next = nullptr;
    TransportButton* m_loop = nullptr;
    TransportLockButton* m_lock = nullptr;
    QLabel* m_position = nullptr;
    PositionSlider* m_positionSlider = nullptr;
    QPushButton* m_duration = nullptr;
    TransportPlayQueueButton* m_playQueue = nullptr;
    IconButton* m_history = nullptr;
    IconButton* m_waveform = nullptr;
    IconButton* m_miniPlayer = nullptr;
    QWidget* m_vline = nullptr;
    TransportSpeakerButton* m_mute = nullptr;
    IconButton* m_minus = nullptr;
    VolumeSlider* m_volume = nullptr;
    IconButton* m_plus = nullptr;
    QLabel* m_volumeText = nullptr;
    IconButton* m_device = nullptr;
    QLabel* m_deviceRate = nullptr;
    IconButton* m_volumeSettings = nullptr;
    // Outlets the bar has no place for: the bridge writes into them all the same.
    std::vector<std::unique_ptr<QLabel>> m_placeholders;
};

}  // namespace Corvelane::Ui
