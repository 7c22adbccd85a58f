// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the track lists and statistics of a playlist read it: as a folder (the rules of the
// smart playlists below it, ORed, and the rows of the plain ones), through its own rule, or
// through its own rows. Database thread.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/SqlWhere.h"
#include "library/tracks/TrackSql.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Corvelane::Data::PlaylistReading {

enum class Kind { folder, smart, plain, none };

struct Plan {
    Kind kind = Kind::none;
    // smart: the playlist's rule; folder: the OR of the rules below it (absent without one).
    std::optional<Predicate> rule;
    // folder: the ids of the plain playlists below it, decimal and comma-separated.
    std::string plainIds;
    // folder: whether any playlist below it is not a folder.
    bool hasSources = false;
};

// A folder when `expandFolder` is set and the playlist has a child row; else smart when it
// has a readable rule; else plain when it is saved. A streaming record reads as none.
Plan planOf(const Playlist& playlist, bool expandFolder, LibraryDatabase& database);

// A condition on the rows of `tracks` and the joins its text needs. The artist joins give one
// row per matching artist, so a condition using them is kept inside a sub-select of track ids
// and the statement still yields one row per track (or per playlist entry).
struct TrackCondition {
    std::string joins;
    SqlWhere where;
};
TrackCondition conditionOf(const Predicate& predicate);
// " AND (" condition ")" for a filter, nothing without one; the joins go after the FROM.
TrackCondition filterOf(const std::optional<Predicate>& filter);
// The rule that every track meets (the library's own).
bool isConstantTrue(const Predicate& rule);

// Steps `sql` (its values bound after `leading` ids) and hands every row to `read`. False
// when the statement cannot be prepared or stops with an error.
template <typename Read>
bool eachRow(LibraryDatabase& database, const std::string& sql, std::optional<std::int64_t> leading,
             const std::vector<SqlValue>& values, Read read)
{
    auto s = TrackSql::prepare(database.connection(), sql);
    if (!s)
        return false;
    int index = 1;
    if (leading)
        s->bindInt64(index++, *leading);
    bindSqlValues(*s, values, index);
    int code;
    while ((code = s->stepResult()) == TrackSql::Code::Row)
        read(*s);
    return code == TrackSql::Code::Done;
}

// The statement's rows for the ids (bound last, as a JSON array), handed to `read`.
template <typename Read>
bool eachRowOf(LibraryDatabase& database, const std::string& sql, std::vector<SqlValue> values,
               const std::vector<std::int64_t>& ids, Read read)
{
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        list += (i ? "," : "") + std::to_string(ids[i]);
    values.emplace_back(list + "]");
    return eachRow(database, sql, std::nullopt, values, read);
}

// More written tracks than this are read again with the whole list: each costs a few
// statements, the whole list one pass.
constexpr std::size_t kMostWrittenTracks = 512;

// The tracks a change set wrote, each once and in the order written.
struct WrittenTracks {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> seen;
    // False once more were written than a kept list takes in.
    bool take(std::int64_t rowid)
    {
        if (seen.insert(rowid).second)
            ids.push_back(rowid);
        return ids.size() <= kMostWrittenTracks;
    }
};

}  // namespace Corvelane::Data::PlaylistReading
