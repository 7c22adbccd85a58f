// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one writer to the transport view on screen. It keeps what it last showed (positions,
// rates, format) so that the time texts can be recomputed and a newly shown view filled, and
// it is the only place that sends the player's status and position notifications to other
// programs of the session. Main thread.

#include "controller/actions/TrackActions.h"
#include "controller/playback/TransportView.h"
#include "foundation/dispatch/DelayedCall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Data {
class Track;
struct TrackSourceInfo;
}

namespace Corvelane::Controller {

class PlaybackController;
class TransportCopy;

// Where the status and position notifications go (the session bus in the program).
class PlayerStatusPublisher {
public:
    virtual ~PlayerStatusPublisher() = default;
    // "Stopped" without an item; "Playing" or "Paused" with the playing item's URI.
    virtual void postPlayerStatus(const std::string& status, const std::optional<std::string>& itemUri) = 0;
    virtual void postPlayerPosition(std::int64_t seconds) = 0;
};

struct TransportViewState {
    // What the bridge writes to: the record of what was shown, in front of the current view.
    std::shared_ptr<TransportView> viewController;
    int enabledMask = 0;
    std::string formatText;
    int sampleRate = 44100;
    int channels = 2;
    int bitDepth = 16;
    bool hasLfe = false;
    bool hiRes = false;
    double replayGainDb = 0.0;
    std::uint32_t frameRate = 44100;
    std::uint64_t positionFrames = 0;
    std::uint64_t durationFrames = 0;
    bool deviceVolumeInDb = false;
    bool sliderTracking = false;
};

// An address that names a queued item for as long as it exists and never says where its
// audio comes from: "corvelane:track:<id>" for a library track, "<service word>:track:<id>"
// for a streaming item ("tidal:track:123"), "corvelane:radio:<id>", "corvelane:podcast:<id>",
// else "corvelane:queue:<index>".
// A resolved stream address may carry a signed token and changes at every resolution, so it
// is never used.
std::string playingItemUri(const Data::Track& track, std::size_t queueIndex);

class TransportBarBridge {
public:
    // A null view stands for the null view.
    explicit TransportBarBridge(std::shared_ptr<TransportView> view = nullptr);
    ~TransportBarBridge();

    // Follows the controller's status, position, track, volume and format changes from now on; the
    // notifications go to `publisher`, or without one to the session bus when there is one.
    // The controller owns the bridge.
    static void attach(const std::shared_ptr<PlaybackController>& controller,
                       std::shared_ptr<TransportView> view = nullptr,
                       std::unique_ptr<PlayerStatusPublisher> publisher = nullptr);

    void setPlayState(int state);
    void setTransportEnabled(int mask);
    void clearTrackInfo(bool positionOnly);
    void setDuration(std::uint64_t frames, double seconds);
    void setPosition(std::uint64_t frames);
    // outputRate and fileRate convert the source's duration to output frames (0: unknown).
    void setTrackInfo(const Data::TrackSourceInfo& source, const std::optional<Data::Track>& track, bool active,
                      std::uint32_t fileRate, std::uint32_t outputRate);
    void setTechnicalInfo(int mqaKind, int sampleRate, bool active);
    void setDeviceFormat(std::uint32_t frameRate, int sampleRate, int bitDepth, int formatKind, int mqaKind,
                         std::uint32_t formatFlags, int channels);
    void setVolumeDisplay(bool muted, double value, double userSetValue, double decibels);
    // Shows the slider, its text, mute and the step buttons while a device or the software
    // volume applies, and hides them otherwise: a control that changes nothing is never shown.
    void setVolumeControlMode(bool deviceVolume, bool softwareVolume, bool deviceVolumeInDb);
    void updateNextTrack();
    // Swaps the view (window and mini player) and fills the new one with everything shown.
    void setView(std::shared_ptr<TransportView> view);
    // The view on screen; the null view while there is none.
    std::shared_ptr<TransportView> currentView() const;

    // Everything the controller knows of what plays: the track's lines, favourite, source,
    // badge and technical line, shuffle, repeat, what remains of the queue, the cover, the
    // waveform and the device's format.
    void refreshTrackInfo();
    // What the two track buffers hold, for the position slider.
    void refreshLoadStatus();
    // The volume slider, its range and enabled state, mute and the volume text.
    void refreshVolume();
    // The lock: on while a track plays or is paused, pulsing while paused; and whether the
    // output runs it.
    void refreshLock();
    // The waveform drawn in the position slider or not ("WaveformDisplay").
    void setWaveformDisplay(bool on);
    // The position slider is dragged to `frames`: the time texts follow the thumb, and
    // position notices leave slider and texts alone until finishSliderDrag.
    void sliderDragged(double frames);
    // The drag ended at `frames`: the texts show it in their own colour again.
    void finishSliderDrag(double frames);
    // Mute on or off, as the output has it now; nothing before the audio system started.
    void toggleMute();
    // The right-hand time switches between the length and the time left; nothing changes
    // while the item cannot seek.
    void switchTimeDisplay();
    // The status notification for the playing item, as a track change sends it.
    void notifyTrackChanged();
    // What a listener asked to be told. Turning notifications on posts nothing by itself:
    // the item playing then counts as posted, so only later changes are sent.
    void setNotificationMode(int mode);

    // The playing item cannot seek: time texts stay empty.
    bool noPosition = false;
    // 0 none, 1 the status notification, 2 status and position.
    int notificationMode = 0;
    TransportViewState viewState;
    std::weak_ptr<PlaybackController> controller;
    bool showRemainingTime = false;
    Util::DelayedCall pausedMessageTimer;
    std::unique_ptr<PlayerStatusPublisher> publisher;
    // The mini player shows its technical page ("MiniPlayerInTechMode").
    bool miniPlayerInTechMode = false;
    // The favourite and add-to-playlist actions of the playing track.
    TrackActionsBridge trackActions;

private:
    void m_postStatus(const std::string& status);
    void m_showLock(int state);
    std::optional<std::string> m_playingItemUri() const;
    std::string m_remainingText() const;

    std::shared_ptr<TransportCopy> m_copy;
    std::optional<std::int64_t> m_postedSecond;
    std::optional<std::string> m_postedItem;
};

}  // namespace Corvelane::Controller
