// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort menu of the library album grids: its twelve entries, the track sort key each
// stands for, and when the chosen order makes index letters meaningful. Also the table-name
// test of their change listeners.

#include "controller/lists/ListModel.h"
#include "foundation/records/VignetteItem.h"
#include "library/db/DbChangeSet.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

// The descriptors of the menu's criteria, in order; an entry outside 0 to 11 is skipped.
std::vector<Data::TrackSortDescriptor> albumSortDescriptors(const std::vector<SortCriterion>& criteria);
// Index letters follow a first key that is text: 0 to 9, 14 or 32.
bool albumSortShowsIndexLetters(const std::vector<Data::TrackSortDescriptor>& descriptors);
// Whether a grid sorted by `descriptors` and grouped cuts into groups: only a first key the
// album query groups by (album artist, genre, composer, instrument, period, style, year, added
// date); any other would give one group of no name.
bool albumSortGroups(const std::vector<Data::TrackSortDescriptor>& descriptors);
// Whether any descriptor sorts by `key`.
bool albumSortUsesKey(const std::vector<Data::TrackSortDescriptor>& descriptors, int key);
using Data::isChangedTable;
// The playlist whose playlists_tracks row `rowid` is; none when the row is gone or cannot be
// read. Any thread but the database thread (waits for it).
std::optional<std::int64_t> playlistOfEntryRow(Data::LibraryDatabase& database, std::int64_t rowid);

// What a change set means to a library album grid showing `tiles`: an album added, or a
// shown album changed or removed, reloads it; any playlist row changes its more-menu.
struct AlbumGridChange {
    bool reload = false;
    bool playlists = false;
};
AlbumGridChange albumGridChange(const Data::DbChangeSet& changes, const std::vector<VignetteItem>& tiles);

}  // namespace Corvelane::Controller
