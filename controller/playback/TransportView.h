// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a transport view shows: the transport buttons and the lock, the position and duration
// texts, the position slider with its waveform, the info line, the playing track's title,
// album, composer, artists, cover and technical line, the volume controls and the output
// device. The transport bar bridge is its only writer. Every operation runs on the main
// thread; a view without one of these controls leaves the call empty.

#include "foundation/records/LinkItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

// Where the playing item comes from, as its source icon shows it.
enum class SourceIconKind { none, libraryFile, temporaryFile, streaming, radio, podcast };
// The badge beside the technical line.
enum class HiResBadge { none, hiRes, mqa };
// The colour of the elapsed time: its own, or the transport text colour while the position
// slider is dragged.
enum class PositionColour { playing, dragging };

// What the player's two track buffers hold of their tracks, in frames: the playing one first.
struct TransportLoadStatus {
    struct Buffer {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        bool complete = false;
        bool operator==(const Buffer&) const = default;
    };
    Buffer buffers[2];
    bool operator==(const TransportLoadStatus&) const = default;
};

class TransportView {
public:
    virtual ~TransportView() = default;

    // state 0 stopped, 1 playing, 2 paused; the mask of allowed transport actions.
    virtual void showPlayState(int /*state*/, int /*enabledMask*/) {}
    virtual void setTransportEnabled(int /*mask*/) {}
    // On while a track plays or is paused; `paused` makes it pulse.
    virtual void setLockState(bool /*locked*/, bool /*paused*/) {}
    // The output runs a track (playing or paused): the track's texts take their active colours.
    virtual void setTrackActive(bool /*active*/) {}
    virtual void setShuffle(bool /*on*/) {}
    // 0 off, 1 all, 2 one.
    virtual void setRepeatMode(int /*mode*/) {}
    virtual void setPositionText(const std::string& /*text*/) {}
    virtual void setDurationText(const std::string& /*text*/) {}
    virtual void setPositionColour(PositionColour /*colour*/) {}
    // −1 when the playing item cannot seek.
    virtual void setSliderMaximum(double /*frames*/) {}
    virtual void setSliderValue(double /*frames*/) {}
    virtual void setWaveformShown(bool /*on*/) {}
    // The loader's columns (lowest, highest); null without one.
    virtual void setWaveform(std::shared_ptr<const std::vector<std::pair<double, double>>> /*waveform*/) {}
    virtual void setLoadStatus(const TransportLoadStatus& /*status*/) {}
    // Nothing clears the line.
    virtual void showInfoLine(const std::optional<std::string>& /*text*/) {}
    virtual std::string infoLine() const { return {}; }
    // The playing item as playingItemUri names it, empty without one: a new item is a new
    // track even when its title and artists read as the last one's.
    virtual void setTrackItem(const std::string& /*item*/) {}
    virtual void setTrackTitle(const std::string& /*title*/) {}
    virtual void setGrouping(const std::string& /*text*/) {}
    virtual void setMovement(const std::string& /*text*/) {}
    // The album, composer and artist lines, each a list of links (empty hides a line).
    virtual void setAlbumLinks(const std::vector<Data::LinkItem>& /*links*/) {}
    virtual void setComposerLinks(const std::vector<Data::LinkItem>& /*links*/) {}
    virtual void setArtistLinks(const std::vector<Data::LinkItem>& /*links*/) {}
    // The encoded picture; null clears it.
    virtual void setCover(std::shared_ptr<const std::vector<std::uint8_t>> /*picture*/) {}
    virtual void setFavorite(bool /*on*/) {}
    virtual void setSourceIcon(SourceIconKind /*kind*/) {}
    // The stored streaming service whose logo a streaming source shows (0 Qobuz, 1 HRA, 2 TIDAL);
    // set before the source icon.
    virtual void setSourceService(std::int32_t /*service*/) {}
    virtual void setHiResBadge(HiResBadge /*badge*/) {}
    virtual void setTechnicalInfo(const std::string& /*text*/) {}
    virtual void setRemainingTracks(std::uint64_t /*count*/) {}
    virtual void setVolumeText(const std::string& /*text*/) {}
    virtual void setVolumeRange(double /*minimum*/, double /*maximum*/) {}
    // The slider's value and its level bar's.
    virtual void setVolumeValue(double /*value*/, double /*barValue*/) {}
    virtual void setVolumeEnabled(bool /*enabled*/) {}
    virtual void setMuted(bool /*muted*/) {}
    virtual void setVolumeStepsEnabled(bool /*enabled*/) {}
    // The slider, its text, mute and the step buttons shown, or hidden while no volume
    // control applies.
    virtual void setVolumeControlsShown(bool /*shown*/) {}
    virtual void setDeviceRateText(const std::string& /*text*/) {}
    virtual void setIntegerModeText(const std::string& /*text*/, bool /*on*/) {}
    virtual void setDeviceMqaIcon(bool /*shown*/) {}
    virtual void setNextTrack(const std::optional<std::string>& /*title*/) {}
    // The output-device button, disabled while its popover is open.
    virtual void setDeviceButtonEnabled(bool /*enabled*/) {}
};

// The view while no window exists: every call does nothing.
class NullTransportView final : public TransportView {};

}  // namespace Corvelane::Controller
