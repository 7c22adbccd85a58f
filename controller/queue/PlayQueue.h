// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ordered list of tracks the player works through, as the playback controller sees it.
// Two implementations exist: the local queue, which keeps its own tracks, and the mirror of
// an external player. Operations that only make sense for an external player have empty
// bodies here.

#include "library/tracks/TrackSourceInfo.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

struct VignetteItem;

// How a queue hands a prepared source to the controller. ok false comes with a default record.
using TrackSourceCallback = std::function<void(Data::TrackSourceInfo& source, bool& ok)>;

// The picture of the playing track: an address or bytes, at most one of them.
struct ArtworkResult {
    std::string address;
    std::shared_ptr<std::string> bytes;
};

class PlayQueue : public std::enable_shared_from_this<PlayQueue> {
public:
    // The "no track" index a hook may carry after an edit emptied the queue.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit PlayQueue(Data::LibraryDatabase* database) : database(database) {}
    virtual ~PlayQueue() = default;
    PlayQueue(const PlayQueue&) = delete;
    PlayQueue& operator=(const PlayQueue&) = delete;

    // Any thread unless said otherwise; the local queue guards its content with its own lock.
    virtual bool isITunesQueue() const { return false; }
    virtual void deactivate() { active = false; }
    virtual void setPlayingIndex(std::size_t trackIndex) { playingIndex = trackIndex; }
    virtual bool setShuffleMode(bool on) = 0;
    virtual bool setRepeatMode(int mode) = 0;
    virtual void rewindLoadIndex() {}
    virtual std::optional<Data::Track> playingTrack() const { return std::nullopt; }
    // The tile (an album, a playlist, a station, a feed) the playing track's playback was
    // started from; none when the queue does not know.
    virtual std::shared_ptr<const VignetteItem> playingSource() const { return nullptr; }
    // The track the transport and the desktop name: the copy of the one that plays, else the
    // entry at the playing index, which stays named while nothing plays (the last track once
    // the queue played out, the one Next or Previous chose, the one a start resumes). None
    // while the playing index is past the end.
    std::optional<Data::Track> shownTrack();
    virtual std::size_t count() const = 0;
    virtual Data::Track trackAt(std::size_t trackIndex) = 0;
    virtual std::optional<std::size_t> previousIndex(std::size_t) { return std::nullopt; }
    virtual std::optional<std::size_t> nextIndex(std::size_t) { return std::nullopt; }
    virtual std::size_t playOrderPosition(std::size_t trackIndex) const { return trackIndex; }
    virtual std::size_t trackIndexAtPosition(std::size_t position) const { return position; }
    virtual void fetchNextTrackSource(TrackSourceCallback done) = 0;
    virtual void fetchCurrentTrackSource(TrackSourceCallback done) = 0;
    virtual void fetchTrackSource(std::size_t trackIndex, TrackSourceCallback done) = 0;
    virtual ArtworkResult playingTrackArtwork() { return {}; }
    virtual std::string nextTrackTitle() { return {}; }
    virtual void restoreState(const std::pair<std::int64_t, std::int64_t>&) {}
    virtual void setPlayerPolling(bool) {}
    virtual void setPlayerVolume(double) {}
    virtual void pausePlayer() {}
    virtual void resumePlayer() {}
    virtual void stopPlayer() {}
    virtual bool previousPlayerTrack() { return false; }
    virtual bool nextPlayerTrack() { return false; }
    virtual void setPlayerState(int) {}
    virtual void playerStatusChanged(int) {}
    virtual void playingPositionChanged(int, double, double) {}

    // Track index whose source was fetched last (or is being fetched), and its play position.
    std::atomic<std::size_t> loadIndex{0};
    std::atomic<std::size_t> loadPosition{0};

    // Hooks the playback controller installs before the queue is used (main thread). Every
    // one but isPlayerIdle is called on the main thread.
    std::function<bool()> isPlayerIdle = [] { return true; };
    // (startPlaying, keepViews): the list changed, or only its state when keepViews is true.
    std::function<void(bool, bool)> queueChangedCallback = [](bool, bool) {};
    // (trackIndex, nextIndex, playingChanged, nextChanged, userStart, userStart, message)
    std::function<void(std::size_t, std::size_t, bool, bool, bool, bool, const std::string&)> startPlaybackCallback =
        [](std::size_t, std::size_t, bool, bool, bool, bool, const std::string&) {};
    // A track now follows the last one: prepare it.
    std::function<void()> advanceCallback = [] {};
    // The track after the playing one changed: drop the prepared one and prepare again.
    std::function<void()> nextTrackChangedCallback = [] {};

    std::atomic<bool> active{false};
    Data::LibraryDatabase* const database;
    std::atomic<bool> shuffle{false};
    std::atomic<int> repeatMode{0};
    std::atomic<std::size_t> playingIndex{0};
};

}  // namespace Corvelane::Controller
