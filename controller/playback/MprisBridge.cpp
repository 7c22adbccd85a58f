// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/MprisBridge.h"

#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "library/tracks/Track.h"
#include "platform/mpris/MprisServer.h"

#include <cmath>
#include <optional>

namespace Corvelane::Controller {

namespace {

constexpr double kMicroseconds = 1e6;

// "UseMediaKeys" 0: the desktop's media keys and controls do not reach the player, while the
// name stays on the bus for what plays (and the desktop's Quit and Raise).
bool mediaKeysOn()
{
    return Util::UserDefaults::getInteger("UseMediaKeys") != 0;
}

template <typename... Args>
std::function<void(Args...)> whileMediaKeysOn(std::function<void(Args...)> control)
{
    return [control = std::move(control)](Args... args) {
        if (mediaKeysOn()) control(args...);
    };
}

}  // namespace

std::shared_ptr<MprisBridge> MprisBridge::attach(const std::shared_ptr<PlaybackController>& controller)
{
    if (!controller)
        return nullptr;
    std::shared_ptr<MprisBridge> bridge(new MprisBridge());
    bridge->m_controller = controller;
    std::weak_ptr<MprisBridge> weak = bridge;
    std::weak_ptr<PlaybackController> player = controller;
    auto command = [player](void (PlaybackController::*member)()) {
        return [player, member] {
            if (auto c = player.lock())
                (c.get()->*member)();
        };
    };
    Platform::MprisHandlers handlers;
    // Play and pause follow the remote clients' rules, through the same functions.
    auto remote = std::make_shared<RemotePlayerAdapter>([player] { return player.lock(); });
    handlers.play = [remote] { Remote::playCommand(*remote); };
    // A pause sent while the player is still starting takes effect once it has started,
    // rather than being lost.
    handlers.pause = [remote, player] {
        if (const auto c = player.lock(); c && c->playbackState() == 3) {
            c->pause();
            return;
        }
        Remote::pauseCommand(*remote);
    };
    handlers.playPause = command(&PlaybackController::playPause);
    handlers.stop = [player] {
        if (auto c = player.lock())
            c->stop();
    };
    handlers.next = command(&PlaybackController::next);
    handlers.previous = command(&PlaybackController::previous);
    handlers.seek = [weak](std::int64_t offset) {
        if (auto b = weak.lock())
            b->m_seekBy(offset);
    };
    handlers.setPosition = [weak](const std::string& trackId, std::int64_t position) {
        if (auto b = weak.lock())
            b->m_setPosition(trackId, position);
    };
    handlers.setLoopStatus = [player](const std::string& status) {
        if (auto c = player.lock())
            c->setRepeatMode(status == "Playlist" ? 1 : status == "Track" ? 2 : 0);
    };
    handlers.setShuffle = [player](bool on) {
        if (auto c = player.lock())
            c->setShuffle(on);
    };
    handlers.setVolume = [player](double volume) {
        if (auto c = player.lock())
            c->setVolume(volume);
    };
    // Read live, as the published state is only renewed when something other than the
    // position changes: a client's reading during play moves with the sound.
    handlers.position = [player]() -> std::int64_t {
        const auto c = player.lock();
        const double seconds = c ? c->playingPosition() : 0.0;
        return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds * kMicroseconds) : 0;
    };
    handlers.play = whileMediaKeysOn(std::move(handlers.play));
    handlers.pause = whileMediaKeysOn(std::move(handlers.pause));
    handlers.playPause = whileMediaKeysOn(std::move(handlers.playPause));
    handlers.stop = whileMediaKeysOn(std::move(handlers.stop));
    handlers.next = whileMediaKeysOn(std::move(handlers.next));
    handlers.previous = whileMediaKeysOn(std::move(handlers.previous));
    handlers.seek = whileMediaKeysOn(std::move(handlers.seek));
    handlers.setPosition = whileMediaKeysOn(std::move(handlers.setPosition));
    handlers.setLoopStatus = whileMediaKeysOn(std::move(handlers.setLoopStatus));
    handlers.setShuffle = whileMediaKeysOn(std::move(handlers.setShuffle));
    handlers.setVolume = whileMediaKeysOn(std::move(handlers.setVolume));
    bridge->m_server = Platform::MprisServer::start("corvelane", "Corvelane Forge", std::move(handlers));
    if (!bridge->m_server) {
        logMessage("Media controls: no session bus, or the name is taken", Util::LogInfo);
        return nullptr;
    }
    auto refresh = [weak] {
        if (auto b = weak.lock())
            b->refresh();
    };
    chainCallback(controller->playStateCallback, [refresh](int) { refresh(); });
    chainCallback(controller->nowPlayingChangedCallback, refresh);
    chainCallback(controller->volumeChangedCallback, refresh);
    chainCallback(controller->transportActionsChangedCallback, refresh);
    chainCallback(controller->seekedCallback, [weak](double seconds) {
        if (auto b = weak.lock()) {
            b->refresh();
            b->m_server->seeked(static_cast<std::int64_t>(seconds * kMicroseconds));
        }
    });
    bridge->refresh();
    return bridge;
}

MprisBridge::~MprisBridge() = default;

std::string MprisBridge::currentTrackId() const
{
    auto c = m_controller.lock();
    if (!c || !c->playQueue || c->playQueue->playingIndex.load() >= c->playQueue->count())
        return "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // Library items by their library id, others by their place in the queue: never by where
    // their audio comes from.
    const auto track = c->playQueue->shownTrack();
    if (track && track->track_id)
        return "/org/corvelane/Forge/track/" + std::to_string(*track->track_id);
    return "/org/corvelane/Forge/queue/" + std::to_string(c->playQueue->playingIndex.load());
}

void MprisBridge::refresh()
{
    auto c = m_controller.lock();
    if (!c || !m_server)
        return;
    Platform::MprisState state;
    const int playback = c->playbackState();
    // A track that is still starting or waits for its stream is no sound: the desktop shows it
    // paused, as the transport shows it loading, not playing.
    const int shown = c->shownPlayState();
    state.playbackStatus = shown == 2 || shown == 3 ? "Paused" : shown == 1 ? "Playing" : "Stopped";
    state.loopStatus = c->repeatMode == 1 ? "Playlist" : c->repeatMode == 2 ? "Track" : "None";
    state.shuffle = c->shuffleActive;
    state.volume = c->relativeVolume();
    state.canSetVolume = c->volumeControllable();
    state.positionUs = static_cast<std::int64_t>(c->playingPosition() * kMicroseconds);
    const bool hasTracks = c->playQueue && c->playQueue->count() > 0;
    state.canPlay = hasTracks && (c->allowedActions & actionPlay);
    state.canPause = hasTracks && (c->allowedActions & actionPause);
    state.canGoNext = hasTracks && (c->allowedActions & actionNext);
    state.canGoPrevious = hasTracks && (c->allowedActions & actionPrevious);
    state.canSeek = (playback == 1 || playback == 2) && (c->allowedActions & actionSeek) && !c->seekDisabled &&
                    c->playingDuration > 0;
    state.canControl = mediaKeysOn();
    if (!state.canControl)
        state.canPlay = state.canPause = state.canGoNext = state.canGoPrevious = state.canSeek = false;
    state.trackId = currentTrackId();
    if (c->playQueue) {
        if (auto track = c->playQueue->shownTrack()) {
            state.title = track->title;
            if (auto artists = track->artistsText())
                state.artists = {*artists};
            if (auto album = track->album())
                state.album = album->title;
            if (std::isfinite(track->totalTime) && track->totalTime > 0)
                state.lengthUs = static_cast<std::int64_t>(track->totalTime * kMicroseconds);
        }
    }
    m_server->publish(state);
}

void MprisBridge::m_seekBy(std::int64_t offsetUs)
{
    auto c = m_controller.lock();
    if (!c)
        return;
    // Before the start means the start; past the end means the next track.
    const double target = std::max(0.0, c->playingPosition() + static_cast<double>(offsetUs) / kMicroseconds);
    c->seek(target);
}

void MprisBridge::m_setPosition(const std::string& trackId, std::int64_t positionUs)
{
    auto c = m_controller.lock();
    // Only for the item the desktop is shown, and only inside the length it is shown: while
    // the player changes to that item, the duration it plays by is still the one it leaves.
    if (!c || trackId != currentTrackId() || positionUs < 0)
        return;
    const auto track = c->playQueue ? c->playQueue->shownTrack() : std::nullopt;
    const double length =
        track && std::isfinite(track->totalTime) && track->totalTime > 0 ? track->totalTime : c->playingDuration;
    const double seconds = static_cast<double>(positionUs) / kMicroseconds;
    if (!(seconds <= length))
        return;
    c->seek(seconds);
}

void MprisBridge::setApplicationCommands(std::function<void()> raise, std::function<void()> quit)
{
    if (m_server) m_server->setApplicationCommands(std::move(raise), std::move(quit));
}

}  // namespace Corvelane::Controller
