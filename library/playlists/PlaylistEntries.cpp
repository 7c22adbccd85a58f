// SPDX-License-Identifier: GPL-3.0-or-later
// The entries of manual playlists: reading, appending, replacing, and the history playlist.

#include "library/playlists/Playlist.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/predicates/Predicate.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <stdexcept>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteConnection;

namespace {

// Gates the entry methods below: only a manual or history playlist with a database and an id, no
// streaming service and no predicate text gets through. The callers dereference `database` and
// `playlistId` right after it, so it has to run first. `historyToo` is false for insertTracks and
// removeTracks, so a history playlist can be read, appended to and replaced, but not edited in the
// middle.
bool holdsEntries(const Playlist& playlist, bool historyToo = true)
{
    return playlist.database && !playlist.service && playlist.playlistId && !playlist.predicateText
        && (playlist.type == PlaylistType::normal || (historyToo && playlist.type == PlaylistType::history));
}

// Ids bound per statement, well below SQLite's bind limit.
constexpr std::size_t kIdChunk = 500;

// Runs `edit` in one savepoint (inside the caller's transaction when one is open). A failure
// is logged and leaves the rows as they were.
template <typename Edit>
bool editEntries(const Playlist& playlist, const char* operation, Edit edit)
{
    LibraryDatabase& db = *playlist.database;
    return db.runSync([&] {
        WriteScope scope(db, "playlist_append");
        // The order matters: `edit` runs only once the savepoint is open, and the commit is
        // reached only when `edit` returned true. An edit may therefore stop halfway and just
        // return false.
        if (scope.opened() && edit(db.connection()) && scope.commit()) return true;
        // The error text is read while the scope is still alive, before anything its end does on
        // the same connection could replace it.
        logMessage(std::string(operation) + " for playlist rollback " + playlist.title + ": "
                       + db.connection().errorMessage(),
                   2);
        return false;
    });
}

// The highest position, 0 for an empty playlist; empty when the read failed.
std::optional<std::int64_t> highestPosition(SqliteConnection& connection, std::int64_t playlistId)
{
    auto statement =
        Platform::tryCachedStatement(connection, "SELECT MAX(position) FROM playlists_tracks where playlist_id = ?");
    if (!statement) return std::nullopt;
    statement->bindInt64(1, playlistId);
    // MAX without GROUP BY gives one row even when nothing matches, so anything but a row here is
    // a failed read, not an empty playlist.
    if (statement->stepResult() != SqliteCode::Row) return std::nullopt;
    // The NULL of an empty playlist becomes 0, the same answer as for a playlist whose one entry
    // stands at 0. Appending to either starts at 1.
    return statement->columnIsNull(0) ? 0 : statement->columnInt64(0);
}

// Binds `a`, `b` and `c` to the question marks in the order they stand in `sql`. An update that
// matches no row still ends in Done and counts as success, which insertTracks needs when the
// playlist is empty.
bool runUpdate(SqliteConnection& connection, const char* sql, std::int64_t a, std::int64_t b, std::int64_t c)
{
    auto statement = Platform::tryCachedStatement(connection, sql);
    if (!statement) return false;
    statement->bindInt64(1, a);
    statement->bindInt64(2, b);
    statement->bindInt64(3, c);
    return statement->stepResult() == SqliteCode::Done;
}

// Writes `trackIds` from `position` on. Database thread, inside the caller's scope.
bool insertEntries(SqliteConnection& connection, std::int64_t playlistId, std::int64_t position,
                   const std::vector<std::int64_t>& trackIds)
{
    auto insert = Platform::tryCachedStatement(
        connection, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (?, ?, ?)");
    if (!insert) return false;
    // The order of `trackIds` becomes the playlist's order, and duplicates each get an entry: {7,
    // 7, 9} from position 4 is written at 4, 5 and 6. An empty list writes nothing and succeeds.
    for (std::int64_t id : trackIds) {
        insert->bindInt64(1, playlistId);
        insert->bindInt64(2, position++);
        insert->bindInt64(3, id);
        // Rows inserted before the failing one are still there at this point; it is the caller's
        // uncommitted scope that takes them back.
        if (insert->stepResult() != SqliteCode::Done) return false;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next round depends on this.
        insert->reset();
        insert->clearBindings();
    }
    return true;
}

}  // namespace

Playlist::Playlist(LibraryDatabase* database, std::int64_t playlistId) : database(database)
{
    // Throwing from the constructor means no caller ever holds a playlist whose record could not
    // be loaded.
    if (!load(*this, playlistId)) throw std::runtime_error("Unable to load playlist");
}

// With `service` set, holdsEntries turns this object away, so the entry methods here return empty
// or false for it, and isSamePlaylist compares it by service and streaming id.
Playlist::Playlist(Streaming::Service service, std::string streamingId)
    : type(PlaylistType::streamingNormal), service(service), streamingId(std::move(streamingId))
{
}

// Gives the entries in position order. The inner join drops an entry whose track has no row in
// `tracks`, so the positions returned can have gaps. A failed read ends the list early instead of
// throwing, so an empty result does not prove an empty playlist.
std::vector<PlaylistEntry> Playlist::trackEntries() const
{
    if (!database || !holdsEntries(*this)) return {};
    LibraryDatabase& db = *database;
    return db.runSync([&]() -> std::vector<PlaylistEntry> {
        std::vector<PlaylistEntry> entries;
        auto statement = Platform::tryCachedStatement(
            db.connection(),
            "SELECT plTr.track_id, tracks.total_time_seconds, plTr.position FROM playlists_tracks plTr JOIN tracks "
            "ON tracks.track_id = plTr.track_id WHERE plTr.playlist_id = ? ORDER BY plTr.position");
        if (!statement) return entries;
        statement->bindInt64(1, *playlistId);
        while (statement->stepResult() == SqliteCode::Row)
            entries.push_back(PlaylistEntry{statement->columnInt64(0), statement->columnDouble(1), statement->columnInt64(2)});
        return entries;
    });
}

bool Playlist::appendTracks(const std::vector<std::int64_t>& trackIds) const
{
    if (!holdsEntries(*this)) return false;
    if (trackIds.empty()) return true;
    return editEntries(*this, "appendTracks", [&](SqliteConnection& connection) {
        const auto last = highestPosition(connection, *playlistId);
        // `last` is tested for having a value, not for being non-zero: a highest position of 0
        // still appends, at 1, while a failed read makes the edit fail.
        return last && insertEntries(connection, *playlistId, *last + 1, trackIds);
    });
}

bool Playlist::insertTracks(std::int32_t position, const std::vector<std::int64_t>& trackIds) const
{
    if (!holdsEntries(*this, false)) return false;
    if (trackIds.empty()) return true;
    return editEntries(*this, "insertTracks", [&](SqliteConnection& connection) {
        const auto last = highestPosition(connection, *playlistId);
        if (!last) return false;
        const std::int64_t count = static_cast<std::int64_t>(trackIds.size());
        // Clamps to the range from the front to just past the end. With a highest position of 4, a
        // request for -3 becomes 0, 2 stays 2, and 99 becomes 5, which is a plain append with
        // nothing to move.
        const std::int64_t at = std::max<std::int64_t>(0, std::min<std::int64_t>(position, *last + 1));
        if (at <= *last) {
            // Two moves, so that no row ever meets another at its position, in whatever order
            // the rows are moved: first above every row that stays and every place the second
            // move takes (a row lifted from `at` to `at + lift` would otherwise be where the
            // last one comes down to when `at` is 0), then down to `count` places after where
            // each stood.
            const std::int64_t lift = *last + count + 1;
            // Two tracks inserted at 2 into positions 0 to 4: `lift` is 7, so 2, 3, 4 go to 9, 10,
            // 11, and then 5 is taken off to give 4, 5, 6. Places 2 and 3 are now free. The second
            // update can pick its rows by position alone because the rows that stayed are all
            // below `lift`.
            if (!runUpdate(connection,
                           "UPDATE playlists_tracks SET position = position + ? WHERE playlist_id = ? AND position >= ?",
                           lift, *playlistId, at)
                || !runUpdate(connection,
                              "UPDATE playlists_tracks SET position = position - ? WHERE playlist_id = ? AND position >= ?",
                              lift - count, *playlistId, lift))
                return false;
        }
        return insertEntries(connection, *playlistId, at, trackIds);
    });
}

// Takes positions, not track ids, so one copy of a track can go while another stays. A position
// that holds no entry deletes nothing and is no failure.
bool Playlist::removeTracks(const std::set<std::int64_t>& positions) const
{
    if (!holdsEntries(*this, false)) return false;
    if (positions.empty()) return true;
    return editEntries(*this, "removeTracks", [&](SqliteConnection& connection) {
        auto remove = Platform::tryCachedStatement(connection,
                                                   "DELETE FROM playlists_tracks WHERE playlist_id = ? AND position = ?");
        if (!remove) return false;
        for (std::int64_t position : positions) {
            remove->bindInt64(1, *playlistId);
            remove->bindInt64(2, position);
            if (remove->stepResult() != SqliteCode::Done) return false;
            remove->reset();
            remove->clearBindings();
        }
        remove.release();
        // Renumbering waits until every delete is done, since `positions` refers to the numbering
        // before the call. Removing 1 and 3 from 0 to 4 leaves 0, 2, 4, which become 0, 1, 2. It
        // runs in the same savepoint, so its failure undoes the deletes too.
        return compactPositions(*database, *playlistId);
    });
}

// Renumbers a playlist's entries from 0 without gaps, keeping their order. It opens no scope of
// its own: the caller must hold one, or a failure partway leaves some rows renumbered.
bool Playlist::compactPositions(LibraryDatabase& database, std::int64_t playlistId)
{
    // All rows are collected before the first update, so the read never walks a table whose
    // positions are changing under it.
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    {
        auto read = Platform::tryCachedStatement(
            database.connection(), "SELECT track_id, position FROM playlists_tracks WHERE playlist_id = ? ORDER BY position");
        if (!read) return false;
        read->bindInt64(1, playlistId);
        int code;
        while ((code = read->stepResult()) == SqliteCode::Row) rows.emplace_back(read->columnInt64(0), read->columnInt64(1));
        // The loop also ends on an error; renumbering from a partial list could move rows onto
        // entries that were never read.
        if (code != SqliteCode::Done) return false;
    }
    auto update = Platform::tryCachedStatement(
        database.connection(),
        "UPDATE playlists_tracks SET position = ? WHERE playlist_id = ? AND track_id = ? AND position = ?");
    if (!update) return false;
    // Ascending old positions: a row's new position is never above its old one, so it is free.
    std::int64_t index = 0;
    for (const auto& [trackId, position] : rows) {
        // Rows already in place cost no write. For positions 0, 2, 5 the first is skipped, 2
        // becomes 1 and 5 becomes 2; `index` advances for skipped rows as well.
        if (index != position) {
            update->bindInt64(1, index);
            update->bindInt64(2, playlistId);
            update->bindInt64(3, trackId);
            update->bindInt64(4, position);
            if (update->stepResult() != SqliteCode::Done) return false;
            update->reset();
            update->clearBindings();
        }
        ++index;
    }
    return true;
}

std::optional<std::set<std::int64_t>> Playlist::playlistsContainingTracks(const std::set<std::int64_t>& trackIds,
                                                                         LibraryDatabase& database)
{
    // No ids and no playlist found both give nullopt, so a returned set is never empty.
    if (trackIds.empty()) return std::nullopt;
    std::set<std::int64_t> found;
    // In chunks below the bind limit; a failed read is an error, never "in no playlist".
    const bool read = database.runSync([&] {
        std::vector<std::int64_t> ids(trackIds.begin(), trackIds.end());
        // 1200 ids are read as 500, 500 and 200. DISTINCT works only within one statement; the
        // `found` set merges a playlist that turns up in several chunks.
        for (std::size_t start = 0; start < ids.size(); start += kIdChunk) {
            const std::size_t count = std::min(kIdChunk, ids.size() - start);
            std::string sql = "SELECT DISTINCT playlist_id FROM playlists_tracks WHERE track_id IN (?";
            for (std::size_t i = 1; i < count; ++i) sql += ",?";
            sql += ")";
            auto statement = Platform::tryCachedStatement(database.connection(), sql);
            if (!statement) return false;
            for (std::size_t i = 0; i < count; ++i) statement->bindInt64(static_cast<int>(i + 1), ids[start + i]);
            int code;
            while ((code = statement->stepResult()) == SqliteCode::Row) found.insert(statement->columnInt64(0));
            if (code != SqliteCode::Done) return false;
        }
        return true;
    });
    // Thrown once runSync has returned, so the database work itself only reports success or
    // failure.
    if (!read) throw std::runtime_error("Unable to read the playlists of tracks");
    if (found.empty()) return std::nullopt;
    return found;
}

std::vector<PlaylistTrackMembership> Playlist::trackMemberships(const std::set<std::int64_t>& trackIds,
                                                                LibraryDatabase& database)
{
    return database.runSync([&] {
        std::vector<PlaylistTrackMembership> memberships;
        auto statement = Platform::tryCachedStatement(
            database.connection(), "SELECT playlist_id, position FROM playlists_tracks WHERE track_id = ? ORDER BY position");
        if (!statement) return memberships;
        // The result is ordered by track id, then by position within each track, and is not
        // grouped by playlist. A track that stands twice in a playlist gives two memberships.
        for (std::int64_t trackId : trackIds) {
            statement->bindInt64(1, trackId);
            while (statement->stepResult() == SqliteCode::Row)
                memberships.push_back({statement->columnInt64(0), trackId, static_cast<std::int32_t>(statement->columnInt64(1))});
            statement->reset();
            statement->clearBindings();
        }
        return memberships;
    });
}

// Unlike appendTracks and insertTracks, an empty list is not a no-op here: it clears the playlist.
// New entries are numbered from 0.
bool Playlist::replaceTracks(const std::vector<std::int64_t>& trackIds) const
{
    if (!holdsEntries(*this)) return false;
    LibraryDatabase& db = *database;
    return db.runSync([&] {
        WriteScope scope(db, "playlist_replace");
        auto clear = Platform::tryCachedStatement(db.connection(), "DELETE FROM playlists_tracks WHERE playlist_id = ?");
        if (!scope.opened() || !clear) return false;
        clear->bindInt64(1, *playlistId);
        if (clear->stepResult() != SqliteCode::Done) return false;
        clear.release();
        // The commit is reached only after every insert succeeded, so the delete above and the new
        // entries take effect together.
        return insertEntries(db.connection(), *playlistId, 0, trackIds) && scope.commit();
    });
}

bool Playlist::tracks(bool includeFolderChildren, std::vector<Track>& out) const
{
    return tracks(includeFolderChildren, std::nullopt, std::nullopt, out);
}

bool Playlist::isSamePlaylist(const Playlist& other) const
{
    // If just one side is a streaming playlist, the services differ and the answer is false,
    // whatever the ids are.
    if (service || other.service)
        return service == other.service && streamingId == other.streamingId;
    // Without the first test, two playlists that both lack an id would compare equal.
    return playlistId && playlistId == other.playlistId;
}

}  // namespace Corvelane::Data
