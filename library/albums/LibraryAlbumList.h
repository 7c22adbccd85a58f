// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The album grid of a browse page: every album of the local library, the albums of a smart
// playlist, or those of a plain playlist or of a folder (whose smart and plain playlists are
// read by one statement each and merged in memory), optionally narrowed by a filter, sorted
// by track sort descriptors and optionally one tile per album and group value (genre, album
// artist, year ...).

#include "foundation/records/StreamingService.h"
#include "foundation/records/VignetteItem.h"
#include "library/db/DbChangeSet.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// A value a grid is sorted by, ordered as SQLite orders column values
// (NULL, numbers, texts and blobs, the last two by their bytes).
struct AlbumSortValue {
    int rank = 0;
    double number = 0.0;
    std::string bytes;
    bool operator==(const AlbumSortValue&) const = default;
};

// Fills `items` (emptied first) in display order. Only tracks meeting `filter` count.
// `artistKind` 0 shows album artists, 1 composers. Tiles of reachable locations (and of usable services, in playlists) are
// playable. With `firstTiles`, only the first that many tiles of a grid that reads the albums
// table alone (the library or a smart playlist, ordered by album titles or album artists, and
// not grouped), the top of a long grid shown before the whole read; any other grid gives none
// then. Any thread (blocks on the database thread).
// With `onlyAlbums`, only the tiles of those albums, in the grid's order. With `tileKeys`, a
// grid of the library or a rule ordered by a track's key, or any grid of a plain playlist or a
// folder, gives each tile's values of its order's terms, as its statement sorted by them (the
// track a tile's album was read from); any other grid gives none.
void queryLibraryItems(const std::optional<Playlist>& playlist, const std::optional<Predicate>& filter,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                       int artistKind, LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       const std::set<Streaming::Service>& availableServices,
                       std::vector<Controller::VignetteItem>& items, std::size_t firstTiles = 0,
                       const std::vector<std::int64_t>* onlyAlbums = nullptr,
                       std::vector<std::vector<AlbumSortValue>>* tileKeys = nullptr);

// What a grid of the library or a rule keeps beside its tiles to take the library's later
// writes in: each tile's sort values (its album row's keys, or, ordered by a track's key, the
// values its statement sorted it by), and, by id, every track of the grid's rule (its
// album and length, and whether the library's figures count it) and every album artist's link
// (its row and album), which say what a track's or link's write changed. Shared between the
// states before and after a write that leaves a part as it was.
struct AlbumTilesState {
    struct Track {
        std::int64_t id = 0;
        std::int64_t album = 0;
        double seconds = 0.0;
        bool counted = false;
        bool operator==(const Track&) const = default;
    };
    using Link = std::pair<std::int64_t, std::int64_t>;
    std::shared_ptr<const std::vector<std::vector<AlbumSortValue>>> keys;
    std::shared_ptr<const std::vector<Track>> tracks;
    std::shared_ptr<const std::vector<Link>> links;
    // Under the recently added rule, the track of the rule added first (0: none): the first to
    // leave it as time passes.
    std::int64_t firstAdded = 0;
    // A plain playlist's entries, or those of a folder's plain playlists, by row (the row and
    // its track): which of the entries later written were its own. Its tracks are among those of
    // `tracks`, which for a folder holds its rules' tracks as well.
    std::shared_ptr<const std::vector<Link>> entries;
    // Of a plain playlist or a folder, the playlists whose entries those are, as the JSON array
    // of their ids; of a folder, the rules and plain playlists below it as they were read: any
    // other set of them is another grid.
    std::string entryPlaylists;
    std::string below;
    // Of a folder, the condition its rules' tracks meet as they were read (none without a rule).
    std::optional<Predicate> belowCondition;
};

// Whether a grid of `playlist` takes writes in rather than being read again: the library's, a
// smart playlist's or the recently added albums, in its albums' own order (by album titles or
// album artists, not grouped but by its album artists) or by any track's key, grouped or not;
// a plain playlist's or a folder's in its albums' own order, not grouped (and, in albumTilesState
// and albumTilesChange, without a filter, and for a folder with no rule below it that reads the
// clock or draws lots).
// A rule that reads the clock lets tracks in or out as time goes, unwritten: only the recently
// added rule's, which lets them go alone, takes writes in. A rule drawing lots never does.
bool albumTilesTakeWritesIn(const Playlist& playlist, const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors,
                            bool grouped);

// Under a rule that reads the clock, the track of `playlist`'s grid (with `filter`) added
// first, among `among` when given (0: none): the first to leave the rule as time passes. While
// it is still under the rule, so is every other track the rule held with it. None when the read
// fails. Database thread.
std::optional<std::int64_t> firstAddedUnderRule(const Playlist& playlist, const std::optional<Predicate>& filter,
                                                LibraryDatabase& database,
                                                const std::vector<std::int64_t>* among = nullptr);

// The state of the grid whose `tiles` were just read, with the values that read gave for its
// tiles (`tileKeys`, read again when they are not those of every tile). Database thread; none
// when the grid does not take writes in or a read fails.
std::optional<AlbumTilesState> albumTilesState(const Playlist& playlist, const std::optional<Predicate>& filter,
                                               const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors,
                                               bool grouped, int artistKind,
                                               const std::set<std::string>& availableLocations,
                                               const std::set<Streaming::Service>& availableServices,
                                               const std::vector<Controller::VignetteItem>& tiles,
                                               LibraryDatabase& database,
                                               std::vector<std::vector<AlbumSortValue>> tileKeys = {});

// How the grid's `tiles` change with the rows `written` since its state was taken: the albums
// written, those of the written tracks whose album, rule or length changed (before and after),
// of a link written and of an artist renamed, read again and put in place by their sort values
// (`tiles` holds them all then, and nothing when `tilesChanged` is false); `stateChanged` when a
// track or link changed, `totalsChanged` when any track did (the figures are read again).
// `ownRecord` is set when the grid's playlist record was written. None when that cannot be told
// without reading the grid again: a rule that reads other tables than the tracks' and something
// else was written, more than a few hundred tracks or albums written, a link unknown to the
// state. Database thread.
struct AlbumTilesChange {
    std::vector<Controller::VignetteItem> tiles;
    AlbumTilesState state;
    bool tilesChanged = false;
    bool stateChanged = false;
    bool totalsChanged = false;
};
std::optional<AlbumTilesChange> albumTilesChange(const Playlist& playlist, const std::optional<Predicate>& filter,
                                                 const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors,
                                                 bool grouped, int artistKind,
                                                 const std::set<std::string>& availableLocations,
                                                 const std::set<Streaming::Service>& availableServices,
                                                 const std::vector<Controller::VignetteItem>& tiles,
                                                 const AlbumTilesState& state,
                                                 const std::vector<std::pair<int, DbChange>>& written,
                                                 LibraryDatabase& database, bool& ownRecord);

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
// Whether what the playlist lists moves with the clock as well as with the library's writes:
// its rule, or a rule below it (a folder), reads the current time. Database thread.
bool playlistReadsClock(const Playlist& playlist, LibraryDatabase& database);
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
