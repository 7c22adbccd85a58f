// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the bridge last wrote into the current transport view, kept so that a view made
// current later (the mini player and the main window swapping, the mini player's pages) is
// filled with the same texts, buttons, slider and volume, and so that a value written again
// unchanged does not reach the view: the position notices arrive many times a second, the
// texts change once a second. Main thread.

#include "controller/playback/TransportView.h"

#include <memory>
#include <optional>

namespace Corvelane::Controller {

class TransportCopy final : public TransportView {
public:
    explicit TransportCopy(std::shared_ptr<TransportView> target);

    TransportView& target() const { return *m_target; }
    const std::shared_ptr<TransportView>& targetPointer() const { return m_target; }
    // Makes `view` the target and writes everything shown so far into it.
    void retarget(std::shared_ptr<TransportView> view);
    // Forgets what was written, so the next write of each value reaches the view.
    void forget();

    void showPlayState(int state, int enabledMask) override;
    void setTransportEnabled(int mask) override;
    void setLockState(bool locked, bool paused) override;
    void setTrackActive(bool active) override;
    void setShuffle(bool on) override;
    void setRepeatMode(int mode) override;
    void setPositionText(const std::string& text) override;
    void setDurationText(const std::string& text) override;
    void setPositionColour(PositionColour colour) override;
    void setSliderMaximum(double frames) override;
    void setSliderValue(double frames) override;
    void setWaveformShown(bool on) override;
    void setWaveform(std::shared_ptr<const std::vector<std::pair<double, double>>> waveform) override;
    void setLoadStatus(const TransportLoadStatus& status) override;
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
    void setSourceIcon(SourceIconKind kind) override;
    void setSourceService(std::int32_t service) override;
    void setHiResBadge(HiResBadge badge) override;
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
    void setNextTrack(const std::optional<std::string>& title) override;
    void setDeviceButtonEnabled(bool enabled) override;

private:
    struct Shown {
        std::optional<std::pair<int, int>> playState;
        std::optional<int> enabledMask;
        std::optional<std::pair<bool, bool>> lock;
        std::optional<bool> trackActive;
        std::optional<bool> shuffle;
        std::optional<int> repeatMode;
        std::optional<std::string> position, duration;
        std::optional<PositionColour> positionColour;
        std::optional<double> sliderMaximum, sliderValue;
        std::optional<bool> waveformShown;
        std::optional<std::shared_ptr<const std::vector<std::pair<double, double>>>> waveform;
        std::optional<TransportLoadStatus> loadStatus;
        std::optional<std::optional<std::string>> infoLine;
        std::optional<std::string> item, title, grouping, movement;
        std::optional<std::vector<Data::LinkItem>> album, composer, artists;
        std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> cover;
        std::optional<bool> favorite;
        std::optional<SourceIconKind> sourceIcon;
        std::optional<std::int32_t> sourceService;
        std::optional<HiResBadge> hiResBadge;
        std::optional<std::string> technical;
        std::optional<std::uint64_t> remaining;
        std::optional<std::string> volumeText;
        std::optional<std::pair<double, double>> volumeRange, volumeValue;
        std::optional<bool> volumeEnabled, muted, volumeSteps, volumeShown;
        std::optional<std::string> deviceRate;
        std::optional<std::pair<std::string, bool>> integerMode;
        std::optional<bool> deviceMqa;
        std::optional<std::optional<std::string>> nextTrack;
        std::optional<bool> deviceButton;
    };
    void m_replay();

    std::shared_ptr<TransportView> m_target;
    Shown m_shown;
};

}  // namespace Corvelane::Controller
