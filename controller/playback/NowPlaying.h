// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The now-playing document remote clients receive as their "T" event: the playing track,
// the albums before and after it, the source's and the device's formats and what remains
// of the queue. A record gathered from the controller on the main thread, and the writer
// that turns it into compact JSON.

#include "controller/playback/PlayingFormat.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class PlaybackController;

// What the playing loader reports of its source.
struct PlayingSource {
    std::uint32_t sampleRate = 44100;
    std::uint32_t bitDepth = 16;
    std::uint32_t channels = 2;
    std::uint64_t channelMap = 3;
    double gainDb = 0.0;
    // The current MQA segment, when the source decodes MQA.
    bool hasMqa = false;
    int mqaAuthenticity = 0;
    std::uint32_t mqaRate = 0;
    std::uint32_t mqaBits = 0;
};

struct NowPlayingInfo {
    // The playing track; without one the queue's track at the playing index, when any, is
    // written as "stoppedTrack".
    std::optional<Data::Track> track;
    std::optional<Data::Track> stoppedTrack;
    std::optional<Data::Album> previousAlbum;
    std::optional<Data::Album> nextAlbum;
    // Present while a loader plays.
    std::optional<PlayingSource> source;
    // For a streaming track: whether it is among the service's favourites.
    bool streamingFavorite = false;
    int playingBitDepth = 16;
    bool seekDisabled = false;
    // The picture of the playing track, already scaled for the clients.
    std::shared_ptr<const std::vector<std::uint8_t>> artwork;
    std::size_t indexInPlayQueue = 0;
    // The local queue only.
    std::optional<std::size_t> remainingTracks;
    std::optional<double> remainingSeconds;
    PlayingFormat format;
};

// The JSON object, without the event letter. Writing a library track may load its album
// and artists (blocking on the database thread).
std::string nowPlayingJson(NowPlayingInfo& info);

// "localdb://image/<id>" for a library album with a cover, the 1280-pixel address (else
// the large, else the small picture) for a streaming album; empty otherwise.
std::string albumPictureUri(const Data::Album& album);

// The cover of a library track's album as the library stores it; null when it has none or
// keeps only an address (no picture service is reachable from here). Main thread (waits
// for the database thread).
std::shared_ptr<const std::vector<std::uint8_t>> storedAlbumCover(Data::Track& track);

// What plays now; nothing without a play queue. Main thread.
std::optional<NowPlayingInfo> gatherNowPlaying(PlaybackController& controller, unsigned artworkSize);

}  // namespace Corvelane::Controller
