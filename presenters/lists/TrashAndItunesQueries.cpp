// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TrashAndItunesQueries.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Controller {

namespace {

namespace Code = Platform::SqliteCode;

// The text returned here is pasted straight into an SQL statement, so a sort key reaches the
// database only as one of these literals. A key without a case, such as 3 or 7, gives null, which
// trashOrderClause takes as a term to leave out.
const char* trashColumn(std::int32_t key)
{
    switch (key) {
    case 0: return "title COLLATE NOCASE";
    case 1: return "artists_names COLLATE NOCASE";
    case 2: return "album_title COLLATE NOCASE";
    case 4: return "genre COLLATE NOCASE";
    case 5: return "composer_name COLLATE NOCASE";
    case 6: return "grouping COLLATE NOCASE";
    case 11: return "total_time_seconds";
    case 12: return "track_number";
    case 13: return "disc_number";
    case 22: return "sample_rate";
    case 23: return "bitdepth";
    case 31: return "location_rel_path COLLATE NOCASE";
    case 32: return "file_type COLLATE NOCASE";
    default: return nullptr;
    }
}

// The position is the list's size before the track is added, so it has to be taken first: the
// first row gets 0, the second 1. Rows appended to a list that already holds tracks go on counting
// from there.
void appendRow(Data::LibraryDatabase& database, const Platform::SqliteStatement& statement, PositionedTracks& out)
{
    out.positions.push_back(static_cast<std::int64_t>(out.tracks.size()));
    out.tracks.push_back(Data::Track::fromRow(statement, &database));
}

}  // namespace

// Keys 0 ascending, 3 descending and 12 descending give " ORDER BY title COLLATE NOCASE ASC,
// track_number DESC": key 3 has no column and drops out.
std::string trashOrderClause(const std::optional<std::vector<Data::TrackSortDescriptor>>& descriptors)
{
    std::string order;
    if (!descriptors) return order;
    for (const auto& descriptor : *descriptors) {
        const char* column = trashColumn(descriptor.key);
        if (!column) continue;
        // The separator depends on the text built so far, not on the descriptor's place, so a
        // skipped first descriptor still leaves the next one to open the clause.
        order += order.empty() ? " ORDER BY " : ", ";
        order += column;
        order += descriptor.ascending ? " ASC" : " DESC";
    }
    return order;
}

// `out` is not cleared, so ids already in it stay in front of the new ones.
bool queryTrashedTrackIds(Data::LibraryDatabase& database,
                          const std::optional<std::vector<Data::TrackSortDescriptor>>& descriptors,
                          std::vector<std::int64_t>& out)
{
    auto statement =
        Data::TrackSql::prepare(database.connection(), "SELECT track_id FROM trashed_tracks" + trashOrderClause(descriptors));
    if (!statement) return false;
    while (statement->stepResult() == Code::Row) out.push_back(statement->columnInt64(0));
    return true;
}

// One prepared statement is run again for each id. That makes the result follow the order of
// `persistentIds`, and an id listed twice brings its track twice. At most one row is taken per id.
bool matchItunesPlaylistItems(Data::LibraryDatabase& database, const std::vector<std::int64_t>& persistentIds,
                              PositionedTracks& out)
{
    const std::string sql =
        "SELECT " + std::string(Data::Track::rowColumnList()) + " FROM tracks WHERE itunes_persistent_id = ?";
    auto statement = Data::TrackSql::prepare(database.connection(), sql);
    if (!statement) return false;
    for (const auto id : persistentIds) {
        statement->bindInt64(1, id);
        if (statement->stepResult() == Code::Row) appendRow(database, *statement, out);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come before the next id is bound.
        statement->reset();
        statement->clearBindings();
    }
    return true;
}

// Here the ids are a set to the database: an id listed twice brings its track once, unlike in
// matchItunesPlaylistItems, and the order comes from `orderClause` alone.
bool sortItunesPlaylistItems(Data::LibraryDatabase& database, const std::vector<std::int64_t>& persistentIds,
                             const std::string& orderClause, PositionedTracks& out)
{
    const std::string sql = "SELECT " + std::string(Data::Track::rowColumnList()) +
                            " FROM tracks WHERE itunes_persistent_id IN (SELECT value FROM json_each(?1))" + orderClause;
    auto statement = Data::TrackSql::prepare(database.connection(), sql);
    if (!statement) return false;
    // Ids 5 and -7 are bound as "[5,-7]". No ids give "[]", from which json_each reads no value,
    // so the query ends with no track and still counts as done.
    statement->bindText(1, "[" + itunesIdList(persistentIds) + "]");
    int code;
    while ((code = statement->stepResult()) == Code::Row) appendRow(database, *statement, out);
    // The loop stops at the first result that is not a row. Only a finished statement is a
    // success; on an error the rows read before it stay in `out`.
    return code == Code::Done;
}

// No parameter is bound here, so `sql` has to carry its values itself.
bool runTrackQuery(Data::LibraryDatabase& database, const std::string& sql, PositionedTracks& out)
{
    auto statement = Data::TrackSql::prepare(database.connection(), sql);
    if (!statement) return false;
    while (statement->stepResult() == Code::Row) appendRow(database, *statement, out);
    return true;
}

std::string itunesIdList(const std::vector<std::int64_t>& persistentIds)
{
    std::string list;
    for (const auto id : persistentIds) {
        // Testing the text rather than an index keeps the comma between ids only: 3 and -1 give
        // "3,-1", and no ids give an empty text.
        if (!list.empty()) list += ",";
        list += std::to_string(id);
    }
    return list;
}

std::string itunesPlaylistAlbumsQuery(const std::optional<std::vector<Data::TrackSortDescriptor>>& order,
                                      int subtitleType)
{
    // Either subtitle is selected as the seventh column, so readItunesAlbumRows reads it at index
    // 6 without knowing which one was asked for.
    const bool composer = subtitleType == 1;
    std::string orderBy;
    if (order) {
        for (const auto& descriptor : *order)
            orderBy += (orderBy.empty() ? " ORDER BY " : ", ") + Data::TrackSortDescriptor::sqlOrderTerm(descriptor, "tracks");
    }
    // The join yields one row per matching track and GROUP BY folds them: an album with three
    // tracks in the playlist comes out once. The outer join to the composer keeps albums that have
    // none.
    return "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, album.parent_dev_or_strmid, "
           "album.favorite_date, " +
           std::string(composer ? "album_composer.name" : "get_album_artists(tracks.album_id)") +
           " FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id" +
           (composer ? " LEFT OUTER JOIN artists album_composer ON album.composer_id = album_composer.artist_id" : "") +
           kItunesPlaylistTracksCondition + " GROUP BY album.album_id" + orderBy;
}

// Columns are read by number, so the order here has to change together with the select list of
// itunesPlaylistAlbumsQuery.
bool readItunesAlbumRows(Data::LibraryDatabase& database, const std::string& albumQuery, const std::string& idArray,
                         const std::set<std::string>& availableDevices, std::vector<VignetteItem>& tiles)
{
    auto statement = Data::TrackSql::prepare(database.connection(), albumQuery);
    if (!statement) {
        logMessage("iTunes playlist albums: " + database.connection().errorMessage(), Util::LogError);
        return true;
    }
    statement->bindText(1, idArray);
    while (statement->stepResult() == Code::Row) {
        VignetteItem tile;
        tile.albumId = statement->columnInt64(0);
        // A NULL text reads as the empty one.
        tile.title = statement->columnText(1);
        tile.imageId = Data::TrackSql::optInt64(*statement, 2);
        // 1 MQA, 2 MQA studio; anything else stored there is no MQA.
        const std::int64_t mqa = statement->columnInt64(3);
        // The range is tested on the 64-bit value before it is narrowed; 4294967297 would
        // otherwise turn into 1 and pass as MQA.
        tile.mqa = mqa >= 0 && mqa <= 2 ? static_cast<std::int32_t>(mqa) : 0;
        tile.playable = idSetContains(availableDevices, statement->columnText(4));
        tile.favorite = !statement->columnIsNull(5);
        tile.subtitle = statement->columnText(6);
        tiles.push_back(tile);
    }
    return true;
}

bool countItunesPlaylistTracks(const std::string& condition, Data::LibraryDatabase& database,
                               const std::string& idArray, std::int64_t& trackCount, double& totalSeconds)
{
    // Both results are zeroed before the query is prepared, so the early returns below leave zeros
    // and not the caller's old values.
    trackCount = 0;
    totalSeconds = 0.0;
    auto statement =
        Data::TrackSql::prepare(database.connection(), "SELECT count(*), sum(total_time_seconds) FROM tracks" + condition);
    if (!statement) return true;
    statement->bindText(1, idArray);
    if (statement->stepResult() != Code::Row) return true;
    trackCount = statement->columnInt64(0);
    // In SQLite sum() over no rows, or over NULL lengths alone, is NULL, while count(*) still
    // gives a row.
    totalSeconds = statement->columnIsNull(1) ? 0.0 : statement->columnDouble(1);
    return true;
}

}  // namespace Corvelane::Controller
