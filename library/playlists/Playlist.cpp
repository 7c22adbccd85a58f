#include "library/playlists/Playlist.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

PlaylistType typeOfColumn(std::int64_t value)
{
    if ((value >= 0 && value <= 4) || (value >= 10 && value <= 24)) return static_cast<PlaylistType>(value);
    return PlaylistType::normal;
}

std::vector<std::int64_t> ids(SqliteStatement& statement)
{
    std::vector<std::int64_t> result;
    while (statement.stepResult() == SqliteCode::Row) result.push_back(statement.columnInt64(0));
    return result;
}

bool isRuleBased(PlaylistType type)
{
    return type == PlaylistType::smart || (type >= PlaylistType::localHires && type <= PlaylistType::localCdQuality);
}

}  // namespace

bool Playlist::load(Playlist& playlist, std::int64_t id)
{
    if (!playlist.database) return false;
    LibraryDatabase& database = *playlist.database;
    return database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(), "SELECT title, type, image_id, predicate FROM playlists WHERE playlist_id = ?");
        if (!statement) return false;
        statement->bindInt64(1, id);
        if (statement->stepResult() != SqliteCode::Row) return false;
        playlist.playlistId = id;
        playlist.title = statement->columnText(0);
        playlist.type = typeOfColumn(statement->columnInt64(1));
        playlist.imageId = statement->columnOptionalInt64(2);
        playlist.predicateText =
            statement->columnIsNull(3) ? std::nullopt : std::optional<std::string>(statement->columnText(3));
        return true;
    });
}

std::vector<Playlist> Playlist::loadNonFolderDescendants(const Playlist& root)
{
    std::vector<Playlist> result;
    if (!root.database || !root.playlistId) return result;
    auto statement = Platform::tryCachedStatement(
        root.database->connection(),
        "WITH RECURSIVE is_child_of(n) AS ( VALUES( ? ) UNION SELECT playlist_id FROM playlists, is_child_of WHERE "
        "playlists.parent_id = is_child_of.n ) SELECT playlist_id, title, type, predicate FROM playlists WHERE "
        "(playlist_id IN is_child_of) AND (type != 2)");
    if (!statement) return result;
    statement->bindInt64(1, *root.playlistId);
    while (statement->stepResult() == SqliteCode::Row) {
        Playlist& playlist = result.emplace_back(root.database);
        playlist.playlistId = statement->columnInt64(0);
        playlist.title = statement->columnText(1);
        playlist.type = typeOfColumn(statement->columnInt64(2));
        if (!statement->columnIsNull(3)) playlist.predicateText = statement->columnText(3);
    }
    return result;
}

std::vector<std::int64_t> Playlist::coverImageIds() const
{
    if (!database || !playlistId) return {};
    LibraryDatabase& db = *database;
    return db.runSync([&]() -> std::vector<std::int64_t> {
        if (type == PlaylistType::normal) {
            auto statement = Platform::tryCachedStatement(
                db.connection(),
                "SELECT album.frontcover_image_id FROM albums AS album JOIN tracks ON tracks.album_id = "
                "album.album_id JOIN playlists_tracks plTr ON tracks.track_id = plTr.track_id WHERE plTr.playlist_id "
                "= ? AND album.frontcover_image_id IS NOT NULL GROUP BY album.album_id LIMIT 6");
            if (!statement) return {};
            statement->bindInt64(1, *playlistId);
            return ids(*statement);
        }
        // A rule-based playlist without a rule takes every local album. Rules themselves
        // need the predicate translation, which lives with the smart-playlist code.
        if (isRuleBased(type) && !predicateText) {
            auto statement = Platform::tryCachedStatement(
                db.connection(),
                "SELECT album.frontcover_image_id FROM albums AS album JOIN tracks ON tracks.album_id = "
                "album.album_id WHERE album.source = 0 AND album.frontcover_image_id IS NOT NULL GROUP BY "
                "album.album_id ORDER BY tracks.sort_binary_album LIMIT 6");
            if (!statement) return {};
            return ids(*statement);
        }
        return {};
    });
}

}  // namespace Corvelane::Data
