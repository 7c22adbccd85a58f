// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/ScriptingBridge.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/log/Log.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/mpris/ScriptingServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace Corvelane::Controller {

using Platform::ScriptingState;
using Platform::ScriptTrack;

namespace {

// The local queue of a player whose output has started; null otherwise (also for the
// mirror of another player, which scripts never edit).
std::shared_ptr<LocalPlayQueue> editableQueue(const std::shared_ptr<PlaybackController>& c)
{
    if (!c || !c->audioOutput) return nullptr;
    return std::dynamic_pointer_cast<LocalPlayQueue>(c->playQueue);
}

// "file://" and the path with each name percent-encoded and its slashes kept.
std::string fileUrlOf(const std::string& path)
{
    std::string url = "file://";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        url += Util::percentEncode(std::string_view(path).substr(start, slash - start));
        if (slash < path.size()) url += '/';
        start = slash + 1;
    }
    return url;
}

constexpr const char* kNextTrackTooLate =
    "It is too late to change the next track: it already follows the playing one without a gap";
constexpr const char* kNoPlayer = "The player is shutting down";
constexpr const char* kNoEditableQueue = "The play queue cannot be changed now";
constexpr const char* kNoStreamingLookup = "Streaming tracks cannot be looked up: no streaming service is signed in";
constexpr const char* kNotAFileUrl = "URL is not a file:// address of this computer";

bool outputBusy(const PlaybackController& c)
{
    // A start pending, a stop in progress, or the output running (playing or paused).
    return c.audioOutput && (c.playbackState() != static_cast<int>(PlaybackState::stopped) || c.audioOutput->isRunning());
}

}  // namespace

struct ScriptingBridge::NowPlaying {
    Data::Track track;
    std::string artist;
    std::string album;
};

std::shared_ptr<ScriptingBridge> ScriptingBridge::attach(const std::shared_ptr<PlaybackController>& controller,
                                                         std::function<void(int button)> answerPopup)
{
    if (!controller) return nullptr;
    std::shared_ptr<ScriptingBridge> bridge(new ScriptingBridge());
    bridge->m_controller = controller;
    std::weak_ptr<ScriptingBridge> weak = bridge;
    Platform::ScriptingHandlers handlers;
    handlers.command = [weak](const std::string& name) {
        if (auto b = weak.lock()) b->command(name);
    };
    handlers.setPlayingTrack = [weak](const ScriptTrack& track, ScriptTrackAnswer answer) {
        if (auto b = weak.lock())
            b->setPlayingTrack(track, std::move(answer));
        else
            answer(kNoPlayer);
    };
    handlers.setNextTrack = [weak](const ScriptTrack& track, ScriptTrackAnswer answer) {
        if (auto b = weak.lock())
            b->setNextTrack(track, std::move(answer));
        else
            answer(kNoPlayer);
    };
    handlers.setPosition = [weak](double seconds) {
        if (auto b = weak.lock()) b->setPosition(seconds);
    };
    handlers.position = [weak] {
        const auto b = weak.lock();
        return b ? b->position() : 0.0;
    };
    if (answerPopup) handlers.answerPopup = std::move(answerPopup);
    bridge->m_server = Platform::ScriptingServer::start(std::move(handlers));
    if (!bridge->m_server) {
        logMessage("Scripting: no session bus, or the name is taken", Util::LogInfo);
        return nullptr;
    }
    auto refresh = [weak] {
        if (auto b = weak.lock()) b->refresh();
    };
    chainCallback(controller->playStateCallback, [refresh](int) { refresh(); });
    chainCallback(controller->nowPlayingChangedCallback, refresh);
    chainCallback(controller->seekedCallback, [refresh](double) { refresh(); });
    bridge->refresh();
    return bridge;
}

ScriptingBridge::~ScriptingBridge() = default;

ScriptingState ScriptingBridge::state() const
{
    ScriptingState state;
    state.version = Util::appVersionText();
    const auto c = m_controller.lock();
    if (!c) return state;
    if (c->audioOutput) {
        const int playback = c->playbackState();
        state.playerState = playback == static_cast<int>(PlaybackState::playing)  ? Platform::kScriptStatePlaying
                            : playback == static_cast<int>(PlaybackState::paused) ? Platform::kScriptStatePaused
                                                                                  : Platform::kScriptStateStopped;
        state.position = position();
        const int slot = c->audioOutput->playingSlot.load();
        if (slot >= 0 && c->audioOutput->slotAt(slot).loader) {
            const std::string location = c->audioOutput->slotAt(slot).loader->location();
            // Local files in one form whatever form the loader was given.
            const std::string path =
                location.rfind("file://", 0) == 0 ? Util::fileUrlToPath(location) : location.find("://") == std::string::npos ? location : "";
            state.url = path.empty() ? location : fileUrlOf(path);
        }
    }
    state.duration = std::isfinite(c->playingDuration) ? c->playingDuration : 0.0;
    if (c->playQueue) {
        if (auto track = c->playQueue->playingTrack()) {
            if (!m_nowPlaying || !m_nowPlaying->track.isSameItem(*track)) {
                auto now = std::make_unique<NowPlaying>(NowPlaying{*track, track->artistsText().value_or(""), {}});
                if (auto album = track->album()) now->album = album->title;
                m_nowPlaying = std::move(now);
            }
            state.title = track->title;
            state.artist = m_nowPlaying->artist;
            state.album = m_nowPlaying->album;
        }
        if (auto picture = c->playQueue->playingTrackArtwork().bytes) state.cover = *picture;
    }
    return state;
}

double ScriptingBridge::position() const
{
    const auto c = m_controller.lock();
    if (!c || !c->audioOutput) return 0.0;
    const double seconds = std::max(0.0, c->playingPosition());
    return std::isfinite(seconds) ? seconds : 0.0;
}

void ScriptingBridge::refresh()
{
    if (m_server) m_server->publish(state());
}

void ScriptingBridge::command(const std::string& name)
{
    const auto c = m_controller.lock();
    if (!c || !c->audioOutput) return;
    const int playback = c->playbackState();
    if (name == "playpause")
        c->playPause();
    else if (name == "stop")
        c->stop();
    else if (name == "pause" && playback == static_cast<int>(PlaybackState::playing))
        c->playPause();
    else if (name == "resume" && playback == static_cast<int>(PlaybackState::paused))
        c->playPause();
    else if (name == "nextTrack")
        c->next();
    else if (name == "previousTrack" || name == "backTrack")
        c->previous();
}

void ScriptingBridge::setPosition(double seconds)
{
    const auto c = m_controller.lock();
    if (!c || !c->audioOutput || !std::isfinite(seconds) || seconds < 0) return;
    // Past the end stays in the track: a script asking for its length means its end.
    if (c->playingDuration > 0) seconds = std::min(seconds, c->playingDuration);
    c->seek(seconds);
}

void ScriptingBridge::setPlayingTrack(const ScriptTrack& track, ScriptTrackAnswer answer)
{
    m_lookUp(track, true, std::move(answer));
}

void ScriptingBridge::setNextTrack(const ScriptTrack& track, ScriptTrackAnswer answer)
{
    // Swapping a track the output already runs on into would leave playback ending with the
    // playing one: the caller is told instead of the old next track playing unasked.
    if (const auto c = m_controller.lock(); c && c->nextTrackJoined()) return answer(kNextTrackTooLate);
    m_lookUp(track, false, std::move(answer));
}

void ScriptingBridge::m_lookUp(const ScriptTrack& track, bool playing, ScriptTrackAnswer answer)
{
    const auto queue = editableQueue(m_controller.lock());
    if (!queue || !queue->fileImporter) return answer(kNoEditableQueue);
    if (!track.type || *track.type != Platform::kScriptTrackFile) {
        // Streaming tracks need a service client; none is signed in in this build.
        return answer(kNoStreamingLookup);
    }
    const std::string path = track.url ? Util::fileUrlToPath(*track.url) : std::string();
    if (path.empty()) return answer(kNotAFileUrl);
    // Reading tags and walking a folder must not hold the main thread.
    Dispatch::runAsync([weak = weak_from_this(), importer = queue->fileImporter, path, playing,
                        answer = std::move(answer)]() mutable {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return answer("No file or folder at " + path);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return answer(path + " is neither a file nor a folder");
        std::vector<Data::Track> tracks = importer({path}, false);
        if (tracks.empty()) return answer(path + " holds no audio this player can play");
        Dispatch::runOnMain([weak, first = std::move(tracks.front()), playing, answer = std::move(answer)] {
            const auto self = weak.lock();
            if (!self) return answer(kNoPlayer);
            answer(playing ? self->applyPlayingTrack(first) : self->applyNextTrack(first));
        });
    });
}

void applyScriptPlayingTrack(LocalPlayQueue& queue, const Data::Track& track, bool outputBusy)
{
    std::vector<Data::Track> tracks;
    std::size_t current = 0;
    {
        LocalPlayQueue::Lock lock(queue);
        const std::size_t n = queue.count();
        tracks.reserve(n);
        for (std::size_t i = 0; i < n; ++i) tracks.push_back(queue.trackAt(i));
        current = queue.playingIndex.load();
    }
    if (tracks.empty()) {
        queue.setTracks({track}, 0, false, std::nullopt, true, true);
        return;
    }
    // The entry that plays now, also with shuffle on: its list index, not its place in the
    // shuffled order, or another track would be replaced and then played.
    current = std::min(current, tracks.size() - 1);
    tracks[current] = track;
    if (outputBusy)
        queue.setTracks(std::move(tracks), current, true, std::nullopt, true, true);
    else
        queue.setTracks(std::move(tracks), 0, false, std::nullopt, true, true);
}

namespace {

bool scriptTrackIsSameFile(const Data::Track& a, const Data::Track& b)
{
    if (a.locationDevOrStreamingId.empty() && a.locationRelPath.empty()) return false;
    return a.locationType == b.locationType && a.locationDevOrStreamingId == b.locationDevOrStreamingId &&
           a.locationRelPath == b.locationRelPath;
}

}  // namespace

bool applyScriptNextTrack(LocalPlayQueue& queue, const Data::Track& track)
{
    std::vector<Data::Track> tracks;
    const auto current = queue.playingTrack();
    if (current) tracks.push_back(*current);
    tracks.push_back(track);
    // A script that asks again for the track already following (until it is joined, say)
    // would otherwise start its load over at every call, and under load never see it joined.
    if (current && queue.count() == 2 && queue.playingIndex.load() == 0 &&
        scriptTrackIsSameFile(queue.trackAt(0), *current) && scriptTrackIsSameFile(queue.trackAt(1), track))
        return false;
    LocalPlayQueue::Lock lock(queue);
    queue.setTracks(std::move(tracks), 0, false, std::nullopt, true, true);
    // The playing entry is the new queue's first wherever it stood before: the queue's own
    // search for it may land elsewhere (a file outside the library has no identity to find),
    // and the next track would then be looked for past the end.
    if (current) {
        queue.playingIndex = 0;
        queue.rewindLoadIndex();
    }
    return true;
}

std::string ScriptingBridge::applyPlayingTrack(const Data::Track& track)
{
    const auto c = m_controller.lock();
    const auto queue = editableQueue(c);
    if (!queue) return kNoEditableQueue;
    applyScriptPlayingTrack(*queue, track, outputBusy(*c));
    return {};
}

std::string ScriptingBridge::applyNextTrack(const Data::Track& track)
{
    const auto c = m_controller.lock();
    const auto queue = editableQueue(c);
    if (!queue) return kNoEditableQueue;
    if (c->nextTrackJoined()) {
        // Joined while the file was being read: the track already following stays.
        logMessage("Scripting: the next track was joined to the playing one before the new one was read",
                   Util::LogInfo);
        return kNextTrackTooLate;
    }
    const int playing = c->audioOutput->playingSlot.load();
    const bool slotPlays = playing == 0 || playing == 1;
    if (!applyScriptNextTrack(*queue, track)) return {};
    // The other slot holds a track of the old queue, or none (the replaced track was the
    // last): either way it is loaded again from the new queue once the queue has told the
    // controller of the change, so the end of the playing track reaches the track named.
    if (slotPlays) Dispatch::runOnMain([queue] { queue->nextTrackChangedCallback(); });
    return {};
}

}  // namespace Corvelane::Controller
