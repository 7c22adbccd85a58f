// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the albums grid's whole read and its kept grids' update after a write share: the
// statement's parts for a sort and grouping, and the reading of a sort value. Database thread.

#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/TrackJoin.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class SqliteStatement;
}

namespace Corvelane::Data::AlbumTileReading {

// The parts of the statement that every plan shares.
struct StatementParts {
    std::string groupColumn;  // empty: not grouped
    std::string groupSelect;
    bool byAlbumArtist = false;
    std::string order;
    std::string sortText;
    std::string artistColumn;
    std::string composerJoin;
    std::set<TrackJoin> joinKinds;
    // The sort values the in-memory merge reads (one column per key of `mergeOrder`).
    std::string sortColumns;
    std::vector<TrackSortDescriptor> mergeOrder;
    bool valid = true;
    // A statement of the albums table leaves its artists' names (the subtitle, a group's
    // heading) and its first artist's sort name to one read of every album's artists.
    bool foldedSubtitle = false;
    bool foldedHeading = false;
    bool foldedSortText = false;

    // The join text with the kinds a filter or rule needs as well. Every statement joins the
    // albums itself, so that kind is never added twice.
    std::string joins(const std::set<TrackJoin>& more = {}) const
    {
        std::set<TrackJoin> kinds = joinKinds;
        kinds.insert(more.begin(), more.end());
        kinds.erase(TrackJoin::Album);
        return composerJoin + LibraryDatabase::joinClausesText(kinds);
    }
};

// Whether every key orders by what the album's own row holds: its title or its artists (no
// descriptors: the title).
bool ordersByAlbumKeys(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors);

// The album row's own copy of an album key, for a statement that reads the albums table.
std::string albumKeyColumn(int32_t key);

// The expression of each of the order's terms over the tracks, without its direction. Empty
// for a key from outside the table.
std::vector<std::string> trackOrderExpressions(const std::vector<TrackSortDescriptor>& order);

// `fromAlbums`: the parts of a statement that reads the albums table alone; `foldNames`: its
// artists' names left to one read of every album's.
StatementParts statementParts(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                              int artistKind, bool fromAlbums = false, bool foldNames = false);

bool isConstantTrue(const Predicate& predicate);

// Whether a rule's statement text reads the clock.
bool readsClock(const std::string& ruleText);

// `ids` as the JSON array a statement's json_each reads.
std::string idsArray(const std::vector<std::int64_t>& ids);

// The value of `column` as the in-memory merge compares it.
AlbumSortValue sortValueOf(const Platform::SqliteStatement& s, int column);

}  // namespace Corvelane::Data::AlbumTileReading
