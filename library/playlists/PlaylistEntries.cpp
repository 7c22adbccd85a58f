// The entries of manual playlists: reading, appending, replacing, and the history playlist.

#include "library/playlists/Playlist.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <stdexcept>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteConnection;

namespace {

bool holdsEntries(const Playlist& playlist)
{
    return !playlist.service && playlist.playlistId && !playlist.predicateText
        && (playlist.type == PlaylistType::normal || playlist.type == PlaylistType::history);
}

// Writes `trackIds` from `position` on. Database thread, inside the caller's scope.
bool insertEntries(SqliteConnection& connection, std::int64_t playlistId, std::int64_t position,
                   const std::vector<std::int64_t>& trackIds)
{
    auto insert = Platform::tryCachedStatement(
        connection, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (?, ?, ?)");
    if (!insert) return false;
    for (std::int64_t id : trackIds) {
        insert->bindInt64(1, playlistId);
        insert->bindInt64(2, position++);
        insert->bindInt64(3, id);
        if (insert->stepResult() != SqliteCode::Done) return false;
        insert->reset();
        insert->clearBindings();
    }
    return true;
}

}  // namespace

Playlist::Playlist(LibraryDatabase* database, std::int64_t playlistId) : database(database)
{
    if (!load(*this, playlistId)) throw std::runtime_error("Unable to load playlist");
}

Playlist::Playlist(Streaming::Service service, std::string streamingId)
    : type(PlaylistType::streamingNormal), service(service), streamingId(std::move(streamingId))
{
}

Playlist Playlist::history(LibraryDatabase& database)
{
    Playlist playlist(&database);
    std::optional<std::int64_t> id = database.runSync([&]() -> std::optional<std::int64_t> {
        auto find = Platform::tryCachedStatement(database.connection(),
                                                 "SELECT playlist_id FROM playlists WHERE type = 18 LIMIT 1");
        if (find && find->stepResult() == SqliteCode::Row) return find->columnInt64(0);
        WriteScope scope(database, "history_playlist");
        auto insert = Platform::tryCachedStatement(database.connection(),
                                                   "INSERT INTO playlists (title, type) VALUES ('History', 18)");
        if (!insert || insert->stepResult() != SqliteCode::Done) return std::nullopt;
        std::int64_t created = database.connection().lastInsertRowid();
        if (!scope.commit()) return std::nullopt;
        return created;
    });
    if (!id || !load(playlist, *id)) throw std::runtime_error("Unable to load playlist");
    return playlist;
}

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
    if (!database || !holdsEntries(*this)) return false;
    LibraryDatabase& db = *database;
    return db.runSync([&] {
        WriteScope scope(db, "playlist_append");
        auto last = Platform::tryCachedStatement(
            db.connection(), "SELECT COALESCE(MAX(position) + 1, 0) FROM playlists_tracks WHERE playlist_id = ?");
        if (!scope.opened() || !last) return false;
        last->bindInt64(1, *playlistId);
        if (last->stepResult() != SqliteCode::Row) return false;
        std::int64_t position = last->columnInt64(0);
        last.release();
        return insertEntries(db.connection(), *playlistId, position, trackIds) && scope.commit();
    });
}

bool Playlist::replaceTracks(const std::vector<std::int64_t>& trackIds) const
{
    if (!database || !holdsEntries(*this)) return false;
    LibraryDatabase& db = *database;
    return db.runSync([&] {
        WriteScope scope(db, "playlist_replace");
        auto clear = Platform::tryCachedStatement(db.connection(), "DELETE FROM playlists_tracks WHERE playlist_id = ?");
        if (!scope.opened() || !clear) return false;
        clear->bindInt64(1, *playlistId);
        if (clear->stepResult() != SqliteCode::Done) return false;
        clear.release();
        return insertEntries(db.connection(), *playlistId, 0, trackIds) && scope.commit();
    });
}

bool Playlist::tracks(bool includeFolderChildren, std::vector<Track>& out) const
{
    if (!database || !playlistId || service) return false;
    if (type == PlaylistType::folder) {
        if (!includeFolderChildren) return true;
        LibraryDatabase& db = *database;
        std::vector<std::int64_t> children = db.runSync([&] {
            std::vector<std::int64_t> ids;
            auto statement = Platform::tryCachedStatement(
                db.connection(), "SELECT playlist_id FROM playlists WHERE parent_id = ? ORDER BY title, playlist_id");
            if (!statement) return ids;
            statement->bindInt64(1, *playlistId);
            while (statement->stepResult() == SqliteCode::Row) ids.push_back(statement->columnInt64(0));
            return ids;
        });
        for (std::int64_t child : children) {
            Playlist playlist(database);
            if (!load(playlist, child) || playlist.playlistId == playlistId) continue;
            if (!playlist.tracks(true, out)) return false;
        }
        return true;
    }
    if (!holdsEntries(*this)) return true;
    for (const auto& entry : trackEntries()) {
        try {
            out.push_back(Track::loadById(database, entry.trackId, true));
        } catch (const std::exception&) {
            // A row deleted since the entries were read: the others still come.
        }
    }
    return true;
}

bool Playlist::isSamePlaylist(const Playlist& other) const
{
    if (service || other.service)
        return service == other.service && streamingId == other.streamingId;
    return playlistId && playlistId == other.playlistId;
}

}  // namespace Corvelane::Data
