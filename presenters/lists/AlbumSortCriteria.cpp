// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumSortCriteria.h"

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <unordered_set>

namespace Corvelane::Controller {

namespace {

// Album sort menu entry -> track sort key.
constexpr int kSortKeys[] = {2, 5, 4, 3, 7, 8, 9, 16, 17, 25, 31, 18};

}  // namespace

// The criteria keep their order, so the first valid one becomes the leading key. For example,
// criterion 2 descending followed by criterion 12 gives a single descriptor, key 4 descending.
std::vector<Data::TrackSortDescriptor> albumSortDescriptors(const std::vector<SortCriterion>& criteria)
{
    std::vector<Data::TrackSortDescriptor> descriptors;
    descriptors.reserve(criteria.size());
    for (const auto& criterion : criteria) {
        // This test must come before the table lookup. The negative half matters because the cast
        // to an unsigned index would turn -1 into a huge position far outside the table.
        if (criterion.criterion < 0 || criterion.criterion >= static_cast<std::int64_t>(std::size(kSortKeys)))
            continue;
        descriptors.push_back(
            Data::TrackSortDescriptor{kSortKeys[static_cast<std::size_t>(criterion.criterion)], criterion.ascending});
    }
    return descriptors;
}

bool albumSortShowsIndexLetters(const std::vector<Data::TrackSortDescriptor>& descriptors)
{
    if (descriptors.empty()) return false;
    const int key = descriptors.front().key;
    // Of the keys in the menu's table, 2, 3, 4, 5, 7, 8 and 9 pass and 16, 17, 18, 25 and 31 do
    // not. Keys 14 and 32 are not in that table, so they only arrive in descriptors built
    // elsewhere.
    return (key >= 0 && key <= 9) || key == 14 || key == 32;
}

bool albumSortGroups(const std::vector<Data::TrackSortDescriptor>& descriptors)
{
    if (descriptors.empty()) return false;
    const int key = descriptors.front().key;
    // This is narrower than the index-letter test in one place and wider in another: key 2 has
    // letters but no groups, while 16 and 17 have groups but no letters.
    return key == 3 || key == 4 || key == 5 || key == 7 || key == 8 || key == 9 || key == 16 || key == 17;
}

bool albumSortUsesKey(const std::vector<Data::TrackSortDescriptor>& descriptors, int key)
{
    // Unlike the two tests above, which look at the leading key, this one searches the whole list;
    // an empty list gives false.
    return std::any_of(descriptors.begin(), descriptors.end(),
                       [key](const Data::TrackSortDescriptor& d) { return d.key == key; });
}

AlbumGridChange albumGridChange(const Data::DbChangeSet& changes, const std::vector<VignetteItem>& tiles)
{
    std::unordered_set<std::int64_t> shown;
    for (const auto& tile : tiles) shown.insert(tile.albumId);
    AlbumGridChange result;
    for (const auto& change : changes.inserted) {
        // A new album may belong here: only the query can tell.
        if (isChangedTable(change.table, "albums")) result.reload = true;
        else if (isChangedTable(change.table, "playlists")) result.playlists = true;
    }
    // Deletions and updates are treated alike: an album row counts only when its row id is among
    // the shown tiles, while a playlist row always counts. Both flags can end up set by one change
    // set.
    for (const auto* list : {&changes.deleted, &changes.updated}) {
        for (const auto& change : *list) {
            if (isChangedTable(change.table, "albums") && shown.count(change.rowid)) result.reload = true;
            else if (isChangedTable(change.table, "playlists")) result.playlists = true;
        }
    }
    return result;
}

std::optional<std::int64_t> playlistOfEntryRow(Data::LibraryDatabase& database, std::int64_t rowid)
{
    try {
        // The lambda can capture by reference because the call waits for it. A statement that
        // cannot be prepared and a row id that is not found both come back as none.
        return database.runSync([&]() -> std::optional<std::int64_t> {
            auto s = Data::TrackSql::prepare(database.connection(), "SELECT playlist_id FROM playlists_tracks WHERE rowID = ?");
            if (!s) return std::nullopt;
            s->bindInt64(1, rowid);
            if (s->stepResult() != Platform::SqliteCode::Row) return std::nullopt;
            return s->columnInt64(0);
        });
    } catch (const std::exception&) {
        // A statement that fails counts as no row.
        return std::nullopt;
    }
}

}  // namespace Corvelane::Controller
