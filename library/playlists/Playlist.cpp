#include "library/playlists/Playlist.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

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
