#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

using Counts = std::pair<int32_t, double>;

Counts readCounts(LibraryDatabase& database, const std::string& sql, const std::vector<SqlValue>& values)
{
    auto s = prepare(database.connection(), sql);
    if (!s)
        return {0, 0.0};
    bindSqlValues(*s, values);
    if (s->stepResult() != Code::Row)
        return {0, 0.0};
    return {static_cast<int32_t>(s->columnInt64(0)), s->columnIsNull(1) ? 0.0 : s->columnDouble(1)};
}

// Library tracks meeting `condition`. The artist joins give one row per matching artist, so
// the tracks are made distinct before they are counted.
Counts libraryTracks(LibraryDatabase& database, const std::optional<Predicate>& condition)
{
    if (!condition)
        return readCounts(database, "SELECT count(*), sum(total_time_seconds) FROM tracks WHERE tracks.source = 0", {});
    const SqlWhere where = Predicate::toSqlWhere(*condition, "tracks");
    return readCounts(database,
                      "SELECT count(track_id), sum(total_time_seconds) FROM ( SELECT DISTINCT tracks.track_id AS "
                      "track_id, tracks.total_time_seconds AS total_time_seconds FROM tracks"
                          + LibraryDatabase::joinClausesText(Predicate::usedKeys(*condition))
                          + " WHERE tracks.source = 0 AND (" + where.text + ") )",
                      where.values);
}

// Entries of the manual playlists `ids` (decimal, comma-separated) meeting `filter`: one per
// entry, however many artists of its track match.
Counts playlistEntries(LibraryDatabase& database, const std::string& ids, const std::optional<Predicate>& filter)
{
    const SqlWhere where = filter ? Predicate::toSqlWhere(*filter, "tracks") : SqlWhere{};
    return readCounts(
        database,
        "SELECT count(track_id), sum(total_time_seconds) FROM ( SELECT DISTINCT plTr.playlist_id, plTr.position, "
        "tracks.track_id AS track_id, tracks.total_time_seconds AS total_time_seconds FROM playlists_tracks plTr JOIN "
        "tracks ON tracks.track_id = plTr.track_id"
            + (filter ? LibraryDatabase::joinClausesText(Predicate::usedKeys(*filter)) : std::string())
            + " WHERE plTr.playlist_id IN (" + ids + ")" + (filter ? " AND (" + where.text + ")" : std::string())
            + " )",
        where.values);
}

bool hasChildren(LibraryDatabase& database, int64_t playlistId)
{
    auto s = prepare(database.connection(), "SELECT playlist_id FROM playlists WHERE parent_id = ?");
    if (!s)
        return false;
    s->bindInt64(1, playlistId);
    return s->stepResult() == Code::Row;
}

Counts playlistTracks(const Playlist& playlist, const std::optional<Predicate>& filter, LibraryDatabase& database)
{
    // A record not stored (a page's own rule) has no entries or children: its rule decides.
    if (!playlist.playlistId) {
        if (std::optional<Predicate> rule = playlistRule(playlist))
            return libraryTracks(database, withFilter(filter, std::move(*rule)));
        return {0, 0.0};
    }
    const bool folder = hasChildren(database, *playlist.playlistId);
    if (!folder) {
        if (std::optional<Predicate> rule = playlistRule(playlist))
            return libraryTracks(database, withFilter(filter, std::move(*rule)));
        return playlistEntries(database, std::to_string(*playlist.playlistId), filter);
    }
    auto [rules, plainIds] = descendantsOf(playlist, database);
    Counts total{0, 0.0};
    // A track in two playlists of the folder counts in each, as it plays in each.
    if (!rules.empty()) {
        const Counts smart =
            libraryTracks(database, withFilter(filter, Predicate(CompoundType::orPredicate, std::move(rules))));
        total = {total.first + smart.first, total.second + smart.second};
    }
    if (!plainIds.empty()) {
        const Counts plain = playlistEntries(database, plainIds, filter);
        total = {total.first + plain.first, total.second + plain.second};
    }
    return total;
}

}  // namespace

std::pair<int32_t, double> libraryTracksCountAndDuration(const std::optional<Playlist>& playlist,
                                                         const std::optional<Predicate>& filter,
                                                         LibraryDatabase& database)
{
    if (playlist && playlist->service)
        return {playlist->trackCount, playlist->totalDuration};
    LibraryDatabase& db = playlist && playlist->database ? *playlist->database : database;
    return db.runSync(
        [&]() -> Counts {
            if (playlist)
                return playlistTracks(*playlist, filter, db);
            return libraryTracks(db, filter);
        },
        0);
}

}  // namespace Corvelane::Data
