// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// A statement that cannot be prepared or stops with an error is a failure, never an empty
// list the caller would show as "nothing here".
bool failed(SqliteConnection& c, const char* what)
{
    // The text logged is the connection's latest error, so call this before anything else runs on
    // `c`. It returns false so that a caller can log and leave in one statement.
    logMessage(std::string(what) + " failed: " + c.errorMessage(), Util::LogError);
    return false;
}

}  // namespace

// Fills `out` in list order with light entries instead of full tracks. A refused sort key returns
// false without a log line; a failed statement returns false with one. Rows read before an error
// stay in `out`, so callers must go by the result and not by the size of the list.
bool Track::folderTrackEntries(const std::string& deviceUuid, const std::string& folder,
                               const std::optional<std::vector<TrackSortDescriptor>>& sort, bool includeSubfolders,
                               LibraryDatabase& db, std::vector<TrackListEntry>& out)
{
    std::string ordering = " ORDER BY tracks.location_rel_path ASC";
    // A third column is selected with or without a sort, so the reading loop can use index 2 in
    // both cases.
    const char* textColumn = ", ''";
    const bool sorted = sort && !sort->empty();
    if (sorted) {
        // Keys reach here from remote clients: one outside the column table refuses the
        // request instead of building statement text from it.
        auto clause = orderByClause(*sort, "tracks");
        if (!clause)
            return false;
        ordering = *clause;
        textColumn = sortTextColumn(sort->front().key);
    }
    // The folder itself, or also everything below it.
    const std::string condition = includeSubfolders
        ? "AND " + FolderPrefix::condition("tracks.parent_folder", 2, 3) + " "
        : "AND tracks.parent_folder = ?2 ";
    const std::string sql = std::string("SELECT tracks.track_id, tracks.total_time_seconds") + textColumn
        + " FROM tracks \t\t\t\t\t  WHERE tracks.source = 0 AND tracks.location_dev_or_strmid = ?1 " + condition
        + ordering;

    SqliteConnection& c = db.connection();
    auto s = prepare(c, sql);
    if (!s)
        return failed(c, "Folder track listing");
    s->bindText(1, deviceUuid).bindText(2, FolderPrefix::exact(folder));
    // The statement has a ?3 only when subfolders are included, so it is bound only then.
    if (includeSubfolders)
        s->bindText(3, FolderPrefix::below(folder));
    int code;
    while ((code = s->stepResult()) == Code::Row) {
        TrackListEntry entry;
        entry.track_id = s->columnInt64(0);
        entry.totalTime = s->columnDouble(1);
        if (!s->columnIsNull(2))
            entry.sortValue = s->columnBlob(2);
        out.push_back(std::move(entry));
    }
    if (code != Code::Done)
        return failed(c, "Folder track listing");
    // The statement is given back before the sort texts are handled, as that step works on the
    // same database.
    s.release();
    if (sorted) {
        const int key = sort->front().key;
        // For these four keys the finished entries also pass through sortTextsOfTracks; for other
        // keys the text read by the query is final here.
        if (key == 1 || key == 2 || key == 3 || key == 5)
            TrackSortDescriptor::sortTextsOfTracks(sort->front(), out, &db);
    }
    return true;
}

bool Track::tagValueSuggestions(LibraryDatabase& db, TagField field, const std::string& typed, int32_t maximum,
                                std::vector<std::string>& out)
{
    // A column name cannot be bound as a parameter, so it comes from these literals and never from
    // the caller's text.
    const char* column = "grouping";
    switch (field) {
    case TagField::grouping:
        column = "grouping";
        break;
    case TagField::genre:
        column = "genre";
        break;
    case TagField::instrument:
        column = "instrument";
        break;
    case TagField::style:
        column = "style";
        break;
    case TagField::period:
        column = "period";
        break;
    }
    const std::string c(column);
    // LIKE leaves out rows whose value is NULL. Grouping with NOCASE turns "Rock" and "rock" into
    // one suggestion, spelled as in one of the rows.
    const std::string sql = "SELECT " + c + " FROM tracks WHERE " + c + " LIKE ? ESCAPE '\\' AND source = 0 GROUP BY "
        + c + " COLLATE NOCASE ORDER BY " + c + " COLLATE NOCASE LIMIT ?";
    auto s = prepare(db.connection(), sql);
    if (!s)
        return failed(db.connection(), "Tag value suggestions");
    // Typing "ro" binds "ro%", which also finds "Rock", since SQLite's LIKE ignores ASCII case by
    // default. With nothing typed the pattern is "%" and matches every value that is not NULL. A
    // `maximum` of 0 gives no rows, and a negative one lifts the limit.
    s->bindText(1, escapeLike(typed) + "%").bindInt64(2, maximum);
    int code;
    while ((code = s->stepResult()) == Code::Row)
        out.push_back(s->columnText(0));
    if (code != Code::Done)
        return failed(db.connection(), "Tag value suggestions");
    return true;
}

bool Track::allGenres(LibraryDatabase& db, std::vector<std::string>& out)
{
    // Grouping is by exact text here, so "Rock" and "rock" are two genres, unlike in the
    // suggestions.
    auto s = prepare(db.connection(), "SELECT genre FROM tracks WHERE source = 0 GROUP BY genre ORDER BY genre");
    if (!s)
        return failed(db.connection(), "Genre list");
    // NULL and the empty text are two groups to SQLite but one entry in the list: the flag lets
    // the first through and drops the second. Both sort before other texts, so that entry comes
    // first.
    bool emptyAdded = false;
    int code;
    while ((code = s->stepResult()) == Code::Row) {
        const std::string genre = s->columnIsNull(0) ? std::string() : s->columnText(0);
        if (!genre.empty()) {
            out.push_back(genre);
        } else if (!emptyAdded) {
            out.emplace_back();
            emptyAdded = true;
        }
    }
    if (code != Code::Done)
        return failed(db.connection(), "Genre list");
    return true;
}

}  // namespace Corvelane::Data
