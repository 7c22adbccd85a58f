// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The directory's podcast feed, with one page of its episodes, and the play target of one
// episode, read into the library's records: the feed as a podcast album, each episode as a
// track whose album is the feed.

#include "library/albums/Album.h"
#include "library/tracks/Track.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

struct FeedRecord {
    Data::Album album{1, 0, std::string()};
    std::uint64_t total = 0;  // episodes of the whole feed
    std::vector<Data::Track> episodes;
};

// `feed` when the reply is the feed `feedId` with a title; nothing otherwise (a title
// rejection). Throws only what allocation throws. Any thread, as below.
std::optional<FeedRecord> readFeed(const char* data, std::size_t length, std::uint64_t feedId);

enum class EpisodePlayOutcome { track, noAddress, noTitle };
struct EpisodePlay {
    EpisodePlayOutcome outcome = EpisodePlayOutcome::noAddress;
    std::optional<Data::Track> track;
};
// The episode of a play target requested with `key`, as a track with its feed as album.
EpisodePlay readEpisodePlay(const char* data, std::size_t length, const std::string& key);

}  // namespace Corvelane::Streaming
