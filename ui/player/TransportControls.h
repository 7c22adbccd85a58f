// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every transport view is made of: the playback buttons and the lock, the track's cover,
// favourite and lines, the position slider between its two time texts, the play queue,
// history, waveform and mini-player buttons, the volume area and the output device, with the
// port's writes into them and the gestures wired to the actions. Each view (the transport bar,
// the mini player's pages) lays out the ones it shows and keeps the others as placeholders,
// never placed, that the bridge writes into all the same. Main thread.

#include "controller/playback/TransportView.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/player/LockPulse.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Corvelane::Ui {

class IconButton;
class MultipleLinksTextField;
class PositionSlider;
class ScrollingTextField;
class TransportActions;
class TransportButton;
class TransportFavoriteButton;
class TransportLockButton;
class TransportPlayQueueButton;
class TransportSpeakerButton;
class VolumeSlider;

// The tooltip keys of the "InAppHelp" table, by the control's object name.
struct ControlTooltip {
    const char* control;
    const char* key;
};

class TransportControls : public BackgroundView, public Controller::TransportView {
public:
    TransportControls(std::shared_ptr<TransportActions> actions, Theme::Colour background, QWidget* parent);
    ~TransportControls() override;

    TransportActions& actions() const { return *m_actions; }
    const LockPulse& lockPulse() const { return m_pulse; }
    // A control the view does not place, by its object name; null for a placed one.
    QWidget* placeholder(const char* name) const;
    // A track plays or is paused on a running output.
    bool active() const { return m_active; }

    void showPlayState(int state, int enabledMask) override;
    void setTransportEnabled(int mask) override;
    void setLockState(bool locked, bool paused) override;
    void setTrackActive(bool active) override;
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
    void setTrackItem(const std::string& item) override;
    void setTrackTitle(const std::string& title) override;
    void setGrouping(const std::string& text) override;
    void setMovement(const std::string& text) override;
    void setAlbumLinks(const std::vector<Data::LinkItem>& links) override;
    void setComposerLinks(const std::vector<Data::LinkItem>& links) override;
    void setArtistLinks(const std::vector<Data::LinkItem>& links) override;
    void setCover(std::shared_ptr<const std::vector<std::uint8_t>> picture) override;
    void setFavorite(bool on) override;
    void setSourceIcon(Controller::SourceIconKind kind) override;
    void setSourceService(std::int32_t service) override;
    void setHiResBadge(Controller::HiResBadge badge) override;
    void setTechnicalInfo(const std::string& text) override;
    void setRemainingTracks(std::uint64_t count) override;
    void setVolumeText(const std::string& text) override;
    void setVolumeRange(double minimum, double maximum) override;
    void setVolumeValue(double value, double barValue) override;
    void setVolumeEnabled(bool enabled) override;
    void setMuted(bool muted) override;
    void setVolumeStepsEnabled(bool enabled) override;
    void setVolumeControlsShown(bool shown) override;
    void setDeviceRateText(const std::string& text) override;
    void setIntegerModeText(const std::string& text, bool on) override;
    void setDeviceMqaIcon(bool shown) override;
    void setDeviceButtonEnabled(bool enabled) override;

protected:
    // Once the view has placed its controls: the rest become placeholders, the tooltips are
    // set and the theme applied.
    void finishLayout(const std::vector<ControlTooltip>& tooltips);
    // The album, composer and artist lines become links that open their pages (a view in the
    // window that shows pages).
    void letLinksOpenPages();
    // The colours that depend on whether a track is active.
    virtual void colourTexts() = 0;
    // The source icon and the quality badge drawn again: in the appearance of the moment, enabled
    // while a track is active and faded otherwise.
    void showSourceAndBadge();
    // The time texts keep the size of their widest text at their font: a new second then
    // repaints them without a new layout of the view.
    void fixTimeTextSizes();
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QLabel* m_cover = nullptr;
    TransportFavoriteButton* m_favorite = nullptr;
    // The title glides when it is wider than its place; the album, composer and artists are
    // link fields.
    ScrollingTextField* m_title = nullptr;
    QLabel* m_grouping = nullptr;
    QLabel* m_movement = nullptr;
    MultipleLinksTextField* m_album = nullptr;
    MultipleLinksTextField* m_composer = nullptr;
    QLabel* m_separator = nullptr;
    MultipleLinksTextField* m_artists = nullptr;
    QLabel* m_sourceIcon = nullptr;
    QLabel* m_hiRes = nullptr;
    Controller::SourceIconKind m_sourceKind = Controller::SourceIconKind::none;
    std::int32_t m_sourceService = 0;
    Controller::HiResBadge m_badge = Controller::HiResBadge::none;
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
    TransportSpeakerButton* m_mute = nullptr;
    IconButton* m_minus = nullptr;
    VolumeSlider* m_volume = nullptr;
    IconButton* m_plus = nullptr;
    QLabel* m_volumeText = nullptr;
    IconButton* m_device = nullptr;
    QLabel* m_deviceRate = nullptr;
    QLabel* m_intMode = nullptr;
    QLabel* m_deviceMqa = nullptr;
    IconButton* m_volumeSettings = nullptr;
    QLabel* m_infoLine = nullptr;
    Controller::PositionColour m_positionColour = Controller::PositionColour::playing;

private:
    void m_applyEnabled();
    // Tells a reader the track shown, a moment later, once, while it is in play.
    void m_tellTrack();

    std::shared_ptr<TransportActions> m_actions;
    LockPulse m_pulse;
    int m_mask = 0;
    bool m_locked = false;
    bool m_active = false;
    // Playing, paused or starting: a track is in play, and only such a track is told.
    bool m_inPlay = false;
    bool m_volumeEnabled = false;
    bool m_volumeSteps = false;
    // Whether the position slider has a time to read: without one it is no stop.
    bool m_positionReadable = false;
    bool m_hasComposer = false, m_hasArtists = false;
    std::string m_trackItem;
    std::vector<std::unique_ptr<QWidget>> m_placeholders;
};

// The interface font's digits are all of one width already: the time texts do not jitter.
void setFontSize(QWidget* widget, double designSize);
void setTextColour(QWidget* widget, Theme::Colour colour);
void setTextColour(QWidget* widget, const QColor& colour);
// What a line of the view shows (a label, the title, a links field).
QString lineText(const QWidget* widget);

}  // namespace Corvelane::Ui
