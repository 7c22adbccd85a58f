// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The album grid of a browse page: every album of the local library, the albums of a smart
// playlist, or those of a plain playlist or of a folder (whose smart and plain playlists are
// read by one statement each and merged in memory), optionally narrowed by a filter, sorted
// by track sort descriptors and optionally one tile per album and group value (genre, album
// artist, year ...).

#include "foundation/records/StreamingService.h"
#include "foundation/records/VignetteItem.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// Fills `items` (emptied first) in display order. Only tracks meeting `filter` count.
// `artistKind` 0 shows album artists, 1 composers. Tiles of reachable locations (and of usable services, in playlists) are
// playable. With `firstTiles`, only the first that many tiles of a grid that reads the albums
// table alone (the library or a smart playlist, ordered by album titles or album artists, and
// not grouped), the top of a long grid shown before the whole read; any other grid gives none
// then. Any thread (blocks on the database thread).
void queryLibraryItems(const std::optional<Playlist>& playlist, const std::optional<Predicate>& filter,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                       int artistKind, LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       const std::set<Streaming::Service>& availableServices,
                       std::vector<Controller::VignetteItem>& items, std::size_t firstTiles = 0);

// The stored rule of a playlist; absent when it has none or its text does not read as one.
std::optional<Predicate> playlistRule(const Playlist& playlist);
// The rules of the smart playlists below `playlist` (itself included; folders are walked) and
// the ids of the manual ones, decimal and comma-separated. Other kinds count for nothing.
// Database thread.
struct PlaylistDescendants {
    std::vector<Predicate> smartRules;
    std::string plainIds;
};
PlaylistDescendants descendantsOf(const Playlist& playlist, LibraryDatabase& database);
// `condition`, and the filter as well when one is given.
Predicate withFilter(const std::optional<Predicate>& filter, Predicate condition);

// (count, seconds) of the library tracks meeting `filter`, or of the playlist's tracks (a
// folder: those of every playlist below it) meeting it. A track counts once however many of
// its artists match; a track standing twice in a manual playlist counts twice. A streaming
// playlist answers from its record. Any thread (blocks on the database thread).
std::pair<int32_t, double> libraryTracksCountAndDuration(const std::optional<Playlist>& playlist,
                                                         const std::optional<Predicate>& filter,
                                                         LibraryDatabase& database);

}  // namespace Corvelane::Data
