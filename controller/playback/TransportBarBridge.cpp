// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/TransportBarBridge.h"

#include "audio/output/AudioOutput.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/PlayingTexts.h"
#include "controller/playback/RemotePlayerEvents.h"
#include "controller/playback/TransportCopy.h"
#include "controller/playback/TransportLinks.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/StreamingService.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/mpris/PlayerNotificationServer.h"
#include "remote/events/RemoteEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Corvelane::Controller {

namespace {

// Keeps a transport bar in step with the playback controller and tells the desktop of the same
// changes. attach hooks the bridge into the controller's callbacks; the handlers read the
// controller's present state and push it to the view through a TransportCopy, so setView can
// change the view behind it. Times are computed from the frame counts and frame rate in viewState,
// so the rate has to be set before the length, and the length before the position. Status and
// position also go to a publisher, with the last posted item and second remembered to hold back
// repeats.
constexpr std::uint64_t kPausedMessageMs = 10000;

// The notifications on the session bus.
class BusPublisher final : public PlayerStatusPublisher {
public:
    explicit BusPublisher(std::unique_ptr<Platform::PlayerNotificationServer> server) : m_server(std::move(server)) {}
    void postPlayerStatus(const std::string& status, const std::optional<std::string>& itemUri) override
    {
        m_server->postStatus(status, itemUri);
    }
    void postPlayerPosition(std::int64_t seconds) override { m_server->postPosition(seconds); }

private:
    std::unique_ptr<Platform::PlayerNotificationServer> m_server;
};


}  // namespace

// Tries the most lasting name first. A library track with id 42 gives "corvelane:track:42"; radio,
// podcast and service tracks use their own id; a temporary file without a service at index 3 gives
// "corvelane:queue:3".
std::string playingItemUri(const Data::Track& track, std::size_t queueIndex)
{
    using Data::ObjectSource;
    // Both conditions matter: a record that has a library id but plays from another source is
    // named by that source.
    if (track.track_id && track.objectSource == ObjectSource::library)
        return "corvelane:track:" + std::to_string(*track.track_id);
    const std::string& id = track.locationDevOrStreamingId;
    if (!id.empty()) {
        if (track.objectSource == ObjectSource::radio)
            return "corvelane:radio:" + id;
        if (track.objectSource == ObjectSource::podcast)
            return "corvelane:podcast:" + id;
        // A service without a word falls through to the queue form, as the address would otherwise
        // begin with a bare ":track:".
        if (track.service && !Streaming::serviceWord(*track.service).empty())
            return std::string(Streaming::serviceWord(*track.service)) + ":track:" + id;
    }
    // This form names a place in the queue and not a track, so it changes when the entry moves.
    return "corvelane:queue:" + std::to_string(queueIndex);
}

TransportBarBridge::TransportBarBridge(std::shared_ptr<TransportView> view)
    : m_copy(std::make_shared<TransportCopy>(std::move(view)))
{
    // The methods below call the view through this pointer without a null test; it is the copy,
    // which stays the same object when the view behind it changes.
    viewState.viewController = m_copy;
    showRemainingTime = Util::UserDefaults::getInteger("DisplayRemainingTime") != 0;
}

TransportBarBridge::~TransportBarBridge() = default;

void TransportBarBridge::attach(const std::shared_ptr<PlaybackController>& controller,
                                std::shared_ptr<TransportView> view, std::unique_ptr<PlayerStatusPublisher> publisher)
{
    if (!controller)
        return;
    auto bridge = std::make_unique<TransportBarBridge>(std::move(view));
    // The bridge finds its controller through lock() and does not own it: the controller owns the
    // bridge, and a strong pointer back would keep both alive for good.
    bridge->controller = controller;
    bridge->setTransportEnabled(63);
    std::weak_ptr<PlaybackController> weak = controller;
    // The bridge lives as long as its owner, the controller: the handlers find it there.
    auto withBridge = [weak](auto action) {
        // Wraps an action so that it receives the controller, the bridge and the callback's own
        // arguments. The locked pointer keeps the controller alive while the action runs.
        // transportBar is looked up at call time, so handlers chained here reach the bridge once
        // it is handed over at the end of attach.
        return [weak, action](auto... args) {
            if (auto c = weak.lock(); c && c->transportBar)
                action(*c, *c->transportBar, args...);
        };
    };
    bridge->publisher = std::move(publisher);
    // A publisher passed in takes the place of the session bus. If the server does not start, the
    // publisher stays empty and the posting methods return early; the bar itself works as before.
    if (!bridge->publisher) {
        auto server = Platform::PlayerNotificationServer::start([weak](int mode) {
            if (auto c = weak.lock(); c && c->transportBar)
                c->transportBar->setNotificationMode(mode);
        });
        if (server)
            bridge->publisher = std::make_unique<BusPublisher>(std::move(server));
        else
            logMessage("Player notifications: no session bus, or the name is taken", Util::LogInfo);
    }
    chainCallback(controller->playStateCallback, withBridge([](PlaybackController& c, TransportBarBridge& b, int state) {
              b.setPlayState(state);
              // A track's change is told while it still starts: its length and place once it plays.
              if (state != 1 && state != 2)
                  return;
              // An unknown or negative duration counts as 0. The length is set before the position
              // because the remaining time is worked out from both: 200 seconds at 44100 Hz are
              // 8,820,000 frames.
              const double duration = c.playingDuration > 0 ? c.playingDuration : 0.0;
              b.setDuration(static_cast<std::uint64_t>(duration * b.viewState.frameRate), duration);
              b.setPosition(c.playedFrames());
          }));
    // The engine may start or stop running without a change of play state, and the track-active
    // mark depends on both.
    chainCallback(controller->outputRunningCallback,
          withBridge([](PlaybackController&, TransportBarBridge& b, bool) { b.refreshLock(); }));
    chainCallback(controller->trackInfoChangedCallback,
          withBridge([](PlaybackController&, TransportBarBridge& b) { b.refreshTrackInfo(); }));
    chainCallback(controller->volumeChangedCallback,
          withBridge([](PlaybackController&, TransportBarBridge& b) { b.refreshVolume(); }));
    chainCallback(controller->nowPlayingChangedCallback, withBridge([](PlaybackController& c, TransportBarBridge& b) {
              // Copied first, since setDuration and setPosition below obey it.
              b.noPosition = c.seekDisabled;
              // An output rate of 0 leaves the last known rate in place, so the times can still be
              // computed.
              if (c.audioOutput && c.audioOutput->outputSampleRate)
                  b.viewState.frameRate = c.audioOutput->outputSampleRate;
              const int state = c.playbackState();
              if (state != 1 && state != 2)
                  return;
              // Every engine notice comes here; the view hears only what changed (the
              // record in front of it drops a text written again unchanged).
              const double duration = c.playingDuration > 0 ? c.playingDuration : 0.0;
              const auto frames = static_cast<std::uint64_t>(duration * b.viewState.frameRate);
              // The comparison is in frames, so a new rate gets through even when the seconds are
              // the same: 100 seconds are 4,410,000 frames at 44100 Hz and 4,800,000 at 48000.
              if (frames != b.viewState.durationFrames)
                  b.setDuration(frames, duration);
              b.setPosition(c.playedFrames());
              b.refreshLoadStatus();
              b.refreshLock();
              b.notifyTrackChanged();
          }));
    // The position in the callback's argument is ignored; the frames played are read from the
    // controller, as in the other handlers.
    chainCallback(controller->seekedCallback, withBridge([](PlaybackController& c, TransportBarBridge& b, double) {
              b.setPosition(c.playedFrames());
          }));
    bridge->miniPlayerInTechMode = Util::UserDefaults::getInteger("MiniPlayerInTechMode") != 0;
    bridge->trackActions.playQueue = controller->playQueue;
    // The bar shows the new mark before the controller's handler runs, and the handler runs even
    // when there is no bar.
    bridge->trackActions.favoriteChanged = [weak](std::optional<Streaming::Service> service, bool favorite) {
        auto c = weak.lock();
        if (!c)
            return;
        if (c->transportBar)
            c->transportBar->viewState.viewController->setFavorite(favorite);
        c->favoriteHandler(service, favorite);
    };
    // The move leaves the local pointer empty, so the first refreshes go through the controller's.
    controller->transportBar = std::move(bridge);
    controller->transportBar->setWaveformDisplay(Util::UserDefaults::getInteger("WaveformDisplay") != 0);
    controller->transportBar->refreshVolume();
    controller->transportBar->refreshTrackInfo();
}

void TransportBarBridge::setView(std::shared_ptr<TransportView> view)
{
    m_copy->retarget(std::move(view));
    // The lock's paused mark comes from the player, not from the view left.
    refreshLock();
}

std::shared_ptr<TransportView> TransportBarBridge::currentView() const
{
    return m_copy->targetPointer();
}

void TransportBarBridge::refreshLock()
{
    auto c = controller.lock();
    if (c)
        m_showLock(c->playbackState());
}

void TransportBarBridge::m_showLock(int state)
{
    auto c = controller.lock();
    // The engine's running flag is written on its own threads: read through its atomic.
    const bool running = c && c->audioOutput && c->audioOutput->isRunning();
    viewState.viewController->setLockState(state == 1 || state == 2, state == 2);
    // With a controller, the mark needs the engine running as well as state 1 or 2: in state 1
    // with the engine not running, the lock state is set but the track is not active. Without a
    // controller the state alone decides.
    viewState.viewController->setTrackActive(c ? running && (state == 1 || state == 2) : state == 1 || state == 2);
}

void TransportBarBridge::setWaveformDisplay(bool on)
{
    viewState.viewController->setWaveformShown(on);
}

// Shows the times for the place under the pointer without storing it: viewState.positionFrames
// keeps the playing position, and nothing is sought here.
void TransportBarBridge::sliderDragged(double frames)
{
    TransportView& view = *viewState.viewController;
    const auto at = frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
    if (viewState.frameRate != 0) {
        view.setPositionText(elapsedTimeText(at, viewState.frameRate));
        if (showRemainingTime)
            view.setDurationText(remainingTimeText(viewState.durationFrames, at, viewState.frameRate));
    }
    // From the first movement on, setPosition returns early, so playback does not pull the slider
    // away from the user. The colour is set once per drag and not on each movement.
    if (!viewState.sliderTracking) {
        viewState.sliderTracking = true;
        view.setPositionColour(PositionColour::dragging);
    }
}

void TransportBarBridge::finishSliderDrag(double frames)
{
    TransportView& view = *viewState.viewController;
    // Lets setPosition through again; the next one brings the slider back to the playing position
    // and renews the remaining time.
    viewState.sliderTracking = false;
    if (viewState.frameRate != 0)
        view.setPositionText(elapsedTimeText(frames > 0 ? static_cast<std::uint64_t>(frames) : 0, viewState.frameRate));
    view.setPositionColour(PositionColour::playing);
}

void TransportBarBridge::toggleMute()
{
    auto c = controller.lock();
    if (!c || !c->audioOutput)
        return;
    c->setMute(!c->audioOutput->isMuted(0), 0);
    // The software volume tells nobody of its mute: the volume outlets are refreshed here.
    if (c->audioOutput->volumeControlType(0) == 4)
        c->refreshVolumeDisplay();
}

void TransportBarBridge::switchTimeDisplay()
{
    if (noPosition)
        return;
    showRemainingTime = !showRemainingTime;
    Util::UserDefaults::setInteger("DisplayRemainingTime", showRemainingTime ? 1 : 0);
    // Switching on goes through setPosition with the stored position, which writes the remaining
    // time too. Switching off needs just the full length put back, from the stored frames.
    if (showRemainingTime)
        setPosition(viewState.positionFrames);
    else if (viewState.frameRate != 0)
        viewState.viewController->setDurationText(elapsedTimeText(viewState.durationFrames, viewState.frameRate));
}

namespace {

// The source decides before the service does: a radio entry that also names a service gets the
// radio icon. The service is asked about in the default case alone.
SourceIconKind sourceIconOf(const Data::Track& track)
{
    using Data::ObjectSource;
    switch (track.objectSource) {
    case ObjectSource::library: return SourceIconKind::libraryFile;
    case ObjectSource::radio: return SourceIconKind::radio;
    case ObjectSource::podcast: return SourceIconKind::podcast;
    case ObjectSource::fileTemp: return SourceIconKind::temporaryFile;
    default: return track.service ? SourceIconKind::streaming : SourceIconKind::temporaryFile;
    }
}

}  // namespace

// Rewrites the bar from the queue's shown track and ends in one of three ways: no track blanks it,
// an idle player leaves the device texts empty, and a playing or paused one fills them. The next
// track's title is renewed on each of these paths.
void TransportBarBridge::refreshTrackInfo()
{
    auto c = controller.lock();
    if (!c)
        return;
    TransportView& view = *viewState.viewController;
    view.setShuffle(c->shuffleActive);
    view.setRepeatMode(c->repeatMode);
    const int state = c->playbackState();
    std::optional<Data::Track> track;
    std::size_t index = 0;
    if (c->playQueue) {
        index = c->playQueue->playingIndex.load();
        track = c->playQueue->shownTrack();
        const std::size_t count = c->playQueue->count();
        // With 10 tracks and index 3 playing, 6 remain. The comparison comes first because the
        // counts are unsigned: an empty queue with index 0 would otherwise wrap to a huge number.
        view.setRemainingTracks(count > index + 1 ? count - index - 1 : 0);
    }
    trackActions.favoriteButton = track && track->favoritedDate ? 1 : 0;
    view.setFavorite(trackActions.favoriteButton == 1);
    // The controller's playing artwork is used in states 1 and 2; an idle player asks for the
    // artwork of the track it shows.
    view.setCover(!track ? nullptr : state == 1 || state == 2 ? c->playingArtwork : c->idleArtwork(*track));
    view.setWaveform(track ? c->playingWaveform() : nullptr);
    refreshLoadStatus();
    if (!track) {
        view.setTrackItem({});
        view.setTrackTitle({});
        view.setGrouping({});
        view.setMovement({});
        view.setAlbumLinks({});
        view.setComposerLinks({});
        view.setArtistLinks({});
        view.setSourceIcon(SourceIconKind::none);
        view.setHiResBadge(HiResBadge::none);
        view.setTechnicalInfo({});
        view.setDeviceRateText({});
        view.setDeviceMqaIcon(false);
        // No place in a track to show: a queue emptied while a track played left the bar at
        // that track's length and how far it went.
        viewState.durationFrames = 0;
        viewState.positionFrames = 0;
        view.setSliderMaximum(0);
        view.setSliderValue(0);
        // Blanked directly and not through setDuration, which would write a time or "--:--" here.
        view.setPositionText({});
        view.setDurationText({});
        updateNextTrack();
        return;
    }
    view.setTrackItem(playingItemUri(*track, index));
    view.setTrackTitle(track->title);
    view.setGrouping(track->grouping.value_or(""));
    view.setAlbumLinks(albumLinks(*track));
    view.setComposerLinks(composerLinks(*track));
    view.setArtistLinks(artistLinks(*track));
    view.setSourceService(track->service ? std::int32_t(*track->service) : 0);
    view.setSourceIcon(sourceIconOf(*track));
    // Either limit is enough, and both are strict: 44100 Hz at 16 bits is not hi-res, while 48000
    // Hz at 24 bits and 96000 Hz at 16 bits are. An MQA track gets its own badge whatever these
    // say.
    viewState.hiRes = track->sampleRate > 48000 || track->bitdepth > 16;
    view.setHiResBadge(track->mqa != 0 ? HiResBadge::mqa : viewState.hiRes ? HiResBadge::hiRes : HiResBadge::none);
    // These fields must be filled before setTechnicalInfo, which reads the format, bit depth,
    // channels and gain from viewState and not from the track.
    viewState.formatText = track->fileType;
    viewState.sampleRate = track->sampleRate;
    viewState.bitDepth = track->bitdepth;
    viewState.channels = track->audioChannels;
    viewState.replayGainDb = track->replayGain.value_or(0.0);
    setTechnicalInfo(track->mqa, track->sampleRate, true);
    if (state != 1 && state != 2) {
        // Nothing reaches the device: its texts stay empty, and the position keeps counting in
        // the rate the next start sets (the idle device's would stretch the next track's times).
        view.setDeviceRateText({});
        view.setDeviceMqaIcon(false);
        updateNextTrack();
        return;
    }
    const PlayingFormat& format = c->playingFormat;
    const DeviceInputTexts device = deviceInputTexts(format.outputRate, format.deviceRate, format.deviceBits,
                                                     format.streamFormat, format.deviceMqaStatus);
    std::string input = device.input;
    // The device text may have several lines; the bar shows it as one.
    std::replace(input.begin(), input.end(), '\n', ' ');
    view.setDeviceRateText(Util::localizedString("TransportToDacPrefix") + input);
    view.setDeviceMqaIcon(format.streamFormat >= 2 || format.deviceMqaStatus != 0);
    if (format.outputRate != 0 && format.outputRate != viewState.frameRate)
        setDeviceFormat(format.outputRate, static_cast<int>(format.deviceRate), format.deviceBits, format.streamFormat,
                        format.deviceMqaStatus, 0, static_cast<int>(format.channels));
    updateNextTrack();
}

void TransportBarBridge::refreshLoadStatus()
{
    auto c = controller.lock();
    TransportLoadStatus status;
    if (c && c->audioOutput && c->playbackState() != 0) {
        // Buffer 0 of the status is the slot now playing and buffer 1 the one after it. Any value
        // other than 1 counts as slot 0, and with slot 1 playing the second index passed to slotAt
        // is 2.
        const int first = c->audioOutput->playingSlot.load() == 1 ? 1 : 0;
        for (int i = 0; i < 2; ++i) {
            const Remote::BufferLoadStatus slot = slotLoadStatus(c->audioOutput->slotAt(first + i));
            status.buffers[i] = {slot.start, slot.end, slot.loadComplete};
        }
    }
    // Sent in the stopped state and without an output too, as a default status, so that the ranges
    // of an earlier track do not stay on show.
    viewState.viewController->setLoadStatus(status);
}

void TransportBarBridge::setVolumeControlMode(bool deviceVolume, bool softwareVolume, bool deviceVolumeInDb)
{
    const bool enabled = deviceVolume || softwareVolume;
    TransportView& view = *viewState.viewController;
    // setVolumeDisplay reads this flag to choose between decibels and a percentage.
    viewState.deviceVolumeInDb = deviceVolumeInDb;
    view.setVolumeEnabled(enabled);
    view.setVolumeStepsEnabled(enabled);
    view.setVolumeControlsShown(enabled);
}

void TransportBarBridge::refreshVolume()
{
    auto c = controller.lock();
    TransportView& view = *viewState.viewController;
    view.setVolumeRange(0.0, 1.0);
    const std::uint32_t device = c && c->audioOutput ? c->audioOutput->volumeControlType(1) : 0;
    const std::uint32_t software = c && c->audioOutput ? c->audioOutput->volumeControlType(2) : 0;
    setVolumeControlMode(device != 0, software != 0, device != 0 && software == 0);
    // With no output to ask, the slider stands at full and unmuted.
    if (!c || !c->audioOutput) {
        view.setMuted(false);
        view.setVolumeValue(1.0, 1.0);
        return;
    }
    const bool muted = c->audioOutput->isMuted(0);
    const double value = c->relativeVolume();
    view.setMuted(muted);
    view.setVolumeValue(c->userSetVolume, value);
    // Replaces the flag setVolumeControlMode has just set, now judged by control type 0; it must
    // be settled before setVolumeDisplay writes the text.
    viewState.deviceVolumeInDb = c->audioOutput->volumeControlType(0) != 0 && c->audioOutput->volumeControlType(0) != 4;
    setVolumeDisplay(muted, value, c->userSetVolume, c->audioOutput->volumeDb(c->audioOutput->volumeControlType(0) == 4 ? 4 : 1));
}

std::optional<std::string> TransportBarBridge::m_playingItemUri() const
{
    auto c = controller.lock();
    if (!c || !c->playQueue)
        return std::nullopt;
    const std::size_t index = c->playQueue->playingIndex.load();
    // The queue's copy of the playing record first; reading the entry may wait for the database.
    const auto track = c->playQueue->shownTrack();
    if (!track)
        return std::nullopt;
    return playingItemUri(*track, index);
}

void TransportBarBridge::m_postStatus(const std::string& status)
{
    if (notificationMode == 0 || !publisher)
        return;
    if (status == "Stopped") {
        // Forgetting the item makes the same track count as a change when it is next noticed after
        // a stop.
        m_postedItem.reset();
        publisher->postPlayerStatus(status, std::nullopt);
        return;
    }
    // Remembered before posting, so that notifyTrackChanged compares against what was last told.
    m_postedItem = m_playingItemUri();
    publisher->postPlayerStatus(status, m_postedItem);
}

void TransportBarBridge::setNotificationMode(int mode)
{
    // When notices are switched on, the current track is taken as already told, so the next engine
    // notice does not announce it as a change. Moving between two modes other than 0 keeps the
    // remembered item.
    if (notificationMode == 0 && mode != 0)
        m_postedItem = m_playingItemUri();
    notificationMode = mode;
}

void TransportBarBridge::notifyTrackChanged()
{
    if (notificationMode == 0 || !publisher)
        return;
    const auto item = m_playingItemUri();
    // This runs on every engine notice, so an item equal to the last one posted is the usual case
    // and ends here.
    if (!item || item == m_postedItem)
        return;
    auto c = controller.lock();
    m_postStatus(c && c->shownPlayState() == 1 ? "Playing" : "Paused");
}

void TransportBarBridge::setPlayState(int state)
{
    TransportView& view = *viewState.viewController;
    view.showPlayState(state, viewState.enabledMask);
    // A stop blanks the times but leaves the track texts, which refreshTrackInfo looks after.
    if (state == 0) {
        view.setDurationText({});
        view.setPositionText({});
    }
    m_showLock(state);
    // The loading state (a start, a stream that stalled) sounds nothing: it is told as paused,
    // as a track change during a start is. A slow stream's later silences are shown here
    // alone: the desktop hears them as the media controls tell them, without a change each.
    const auto c = controller.lock();
    // State 3 is told as "Playing" if the controller's shown state is 1; with any other shown
    // state it is told as "Paused".
    const int told = state == 3 && c && c->shownPlayState() == 1 ? 1 : state;
    m_postStatus(told == 0 ? "Stopped" : told == 1 ? "Playing" : "Paused");
    const std::string paused = Util::localizedString("PausedPlaybackTransientMessage");
    if (state == 2) {
        view.showInfoLine(paused);
        std::weak_ptr<TransportView> weakView = viewState.viewController;
        // The timer holds the view weakly, and clears the line just when it still shows the paused
        // message: a newer message put there within the ten seconds stays.
        pausedMessageTimer.schedule(kPausedMessageMs, false, [weakView, paused] {
            if (auto v = weakView.lock(); v && v->infoLine() == paused)
                v->showInfoLine(std::nullopt);
        });
    } else if (pausedMessageTimer.isScheduled()) {
        // Leaving the paused state early takes the message away at once, under the same test that
        // spares a newer line.
        pausedMessageTimer.cancel();
        if (view.infoLine() == paused)
            view.showInfoLine(std::nullopt);
    }
}

void TransportBarBridge::setTransportEnabled(int mask)
{
    // Kept because setPlayState passes the mask to the view again with each state.
    viewState.enabledMask = mask;
    viewState.viewController->setTransportEnabled(mask);
}

void TransportBarBridge::clearTrackInfo(bool positionOnly)
{
    TransportView& view = *viewState.viewController;
    if (!positionOnly) {
        view.setTrackItem({});
        view.setTrackTitle({});
        view.setTechnicalInfo({});
    }
    view.setPositionText({});
    view.setDurationText({});
    view.setSliderMaximum(0);
    setDuration(0, 0);
    setPosition(0);
}

std::string TransportBarBridge::m_remainingText() const
{
    return remainingTimeText(viewState.durationFrames, viewState.positionFrames, viewState.frameRate);
}

void TransportBarBridge::setDuration(std::uint64_t frames, double seconds)
{
    TransportView& view = *viewState.viewController;
    // Without a position the texts are blanked and the length is not stored; viewState keeps the
    // earlier one.
    if (noPosition) {
        view.setDurationText({});
        view.setPositionText({});
        view.setSliderMaximum(-1);
        return;
    }
    view.setSliderMaximum(static_cast<double>(frames));
    // Stored before the texts are written, because the remaining time is computed from it.
    viewState.durationFrames = frames;
    // Without a rate no time can be given. The full length comes from the seconds argument and not
    // from the frames: whole seconds are passed as frames at a rate of 1, so 200.7 shows as 200
    // seconds, and NaN or a negative value as 0.
    if (viewState.frameRate == 0)
        view.setDurationText("--:--");
    else if (showRemainingTime)
        view.setDurationText(m_remainingText());
    else
        view.setDurationText(elapsedTimeText(
            std::isfinite(seconds) && seconds > 0 ? static_cast<std::uint64_t>(std::trunc(seconds)) : 0, 1));
}

void TransportBarBridge::setPosition(std::uint64_t frames)
{
    if (viewState.sliderTracking || noPosition)
        return;
    TransportView& view = *viewState.viewController;
    view.setSliderValue(static_cast<double>(frames));
    // Stored before m_remainingText reads it, and also when the rate is unknown, so that
    // switchTimeDisplay has a position to work from.
    viewState.positionFrames = frames;
    if (viewState.frameRate == 0) {
        view.setPositionText("--:--");
        if (showRemainingTime)
            view.setDurationText("--:--");
        return;
    }
    // Whole seconds by integer division: 441,000 frames at 44100 Hz are 10, and so are the 44,099
    // frames after that, which is what lets the test below post each second once.
    const auto seconds = static_cast<std::int64_t>(frames / viewState.frameRate);
    view.setPositionText(elapsedTimeText(frames, viewState.frameRate));
    if (showRemainingTime)
        view.setDurationText(m_remainingText());
    // The position moves many times a second; a whole second is posted once.
    if (notificationMode == 2 && publisher && m_postedSecond != seconds) {
        m_postedSecond = seconds;
        publisher->postPlayerPosition(seconds);
    }
}

void TransportBarBridge::setTrackInfo(const Data::TrackSourceInfo& source, const std::optional<Data::Track>& track,
                                      bool active, std::uint32_t fileRate, std::uint32_t outputRate)
{
    TransportView& view = *viewState.viewController;
    viewState.hiRes = track && (track->sampleRate > 48000 || track->bitdepth > 16);
    view.setTrackTitle(source.title);
    viewState.formatText = source.fileType;
    viewState.sampleRate = source.sampleRate;
    viewState.channels = source.audioChannels;
    viewState.bitDepth = source.bitdepth;
    viewState.replayGainDb = source.replayGain.value_or(0.0);
    setTechnicalInfo(source.mqa, source.sampleRate, active);
    // The bar counts in output frames, so the file's length is converted: 441,000 frames at 44100
    // Hz become 960,000 at 96000. With either rate 0 the file's own count is used. Working in
    // double keeps the product from overflowing an integer.
    const double frames = fileRate && outputRate
                              ? static_cast<double>(source.lengthFrames) * outputRate / fileRate
                              : static_cast<double>(source.lengthFrames);
    setDuration(frames > 0 ? static_cast<std::uint64_t>(frames) : 0, source.totalTime);
    if (active)
        updateNextTrack();
    notifyTrackChanged();
}

// Joins the format, the MQA kind, the audio format and the gain with " | " between the parts. The
// rate comes from the argument, the rest from viewState, which callers fill first; the last
// argument is not used.
void TransportBarBridge::setTechnicalInfo(int mqaKind, int sampleRate, bool)
{
    std::string text = viewState.formatText;
    if (mqaKind == 2)
        text += " MQA Studio";
    else if (mqaKind == 1)
        text += " MQA";
    // Negative values are raised to 0 before the casts, which would turn -1 into 4294967295.
    text += " | " + Util::audioFormatText(static_cast<std::uint32_t>(std::max(viewState.bitDepth, 0)),
                                          static_cast<std::uint32_t>(std::max(sampleRate, 0)),
                                          static_cast<std::uint32_t>(std::max(viewState.channels, 0)),
                                          viewState.hasLfe);
    // A missing gain is stored as 0 and so adds nothing; -6.5 adds " | RG: -6.5dB".
    if (viewState.replayGainDb != 0) {
        char gain[48];
        std::snprintf(gain, sizeof gain, " | RG: %.1fdB", viewState.replayGainDb);
        text += gain;
    }
    viewState.viewController->setTechnicalInfo(text);
}

void TransportBarBridge::setDeviceFormat(std::uint32_t frameRate, int, int, int, int, std::uint32_t, int)
{
    // The rate is stored first because setDuration reads it. The stored frames are taken as
    // counted in the new rate: 8,820,000 at 44100 Hz give 200 seconds. A rate of 0 leaves the
    // length text alone.
    viewState.frameRate = frameRate;
    if (frameRate > 0)
        setDuration(viewState.durationFrames, static_cast<double>(viewState.durationFrames) / frameRate);
}

// Mute comes before either unit. In decibels a value of 0 prints as minus infinity whatever the
// device reports; as a percentage 0.37 prints "37%". The user-set volume passed as third argument
// is not used.
void TransportBarBridge::setVolumeDisplay(bool muted, double value, double, double decibels)
{
    char text[48];
    if (muted)
        std::snprintf(text, sizeof text, "MUTE");
    else if (viewState.deviceVolumeInDb)
        std::snprintf(text, sizeof text, "%.1fdB", value == 0 ? -INFINITY : decibels);
    else
        std::snprintf(text, sizeof text, "%.0f%%", 100 * value);
    viewState.viewController->setVolumeText(text);
}

void TransportBarBridge::updateNextTrack()
{
    auto c = controller.lock();
    std::string title = c && c->playQueue ? c->playQueue->nextTrackTitle() : std::string();
    // An empty title, which also stands for a missing controller or queue, is passed on as no next
    // track.
    viewState.viewController->setNextTrack(title.empty() ? std::nullopt : std::optional<std::string>(title));
}

}  // namespace Corvelane::Controller
