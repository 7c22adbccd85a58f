// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kept reads of library track lists (KeptListings): the rows a remote client's new view of
// a list starts from while the library file is unchanged.

#include "library/playlists/Playlist.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/KeptListings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

struct LightTrackRows;

// What one read of a list gave: its record, its rows in order, the stored positions and rows
// of a plain playlist's entries in its own order, the figures of its header and its letters.
struct KeptTrackListing {
    Data::Playlist playlist;
    std::optional<std::vector<std::int64_t>> positions;
    // The rows of those entries, by which the playlist's later writes of them are known.
    std::optional<std::vector<std::int64_t>> entryRows;
    bool sorted = false;
    // A folder's sources as the rows were read (Data::Playlist::sourcesText).
    std::string sources;
    // The sort the rows were read in.
    std::vector<Data::TrackSortDescriptor> sort;
    std::shared_ptr<const LightTrackRows> light;
    std::size_t count = 0;
    double seconds = 0.0;
    KeptIndexLetters letters;
};

// Which list a read is of: its kind, what it lists (a playlist, a genre, a folder) and the
// order it was read in.
struct KeptTrackListingKey {
    int contentKind = 0;
    std::int64_t playlistId = 0;
    std::string source;
    std::vector<Data::TrackSortDescriptor> sort;
    bool sortManual = false;
    bool operator==(const KeptTrackListingKey&) const = default;
};

// A client usually lists one view at a time; two let a second client's other list, or the
// same list in another order, stay beside it.
KeptListings<KeptTrackListingKey, KeptTrackListing>& keptTrackListings();

// How a kept listing's entries (its light rows, always there) change with the rows written
// since it was read; none when that cannot be told without reading the list again. `record` starts as the kept one, and is
// replaced when the list's own record was written (its title, its place).
using KeptTrackListingChange = std::function<std::optional<Data::TrackEntriesChange>(
    const KeptTrackListing& kept, const std::vector<std::pair<int, Data::DbChange>>& written, Data::Playlist& record)>;

// The kept read of `key` from before the library's own last writes, brought up to date with
// them through `change`, kept in its place and returned: a write (a play counted, a track
// retagged, added or removed) costs a new view what it changed, not the whole list again.
// Null when there is none, or it must be read again. Database thread.
std::shared_ptr<const KeptTrackListing> keptTrackListingBroughtUpToDate(
    const std::shared_ptr<Data::LibraryDatabase>& database, const KeptTrackListingKey& key, const LibraryFileStamp& now,
    const KeptTrackListingChange& change);

}  // namespace Corvelane::Controller
