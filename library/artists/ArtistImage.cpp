// SPDX-License-Identifier: GPL-3.0-or-later
// The picture shown for a library artist: its own, else a cover of its music.

#include "library/artists/Artist.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <array>
#include <string_view>

namespace Corvelane::Data {

std::optional<int64_t> Artist::imageId(int64_t artistId, LibraryDatabase& database)
{
    // In order: the artist's own picture, a cover of one of its albums, the cover of an album
    // holding one of its tracks, a cover of an album it composed, the cover of an album
    // holding a track it composed.
    static constexpr std::array<std::string_view, 5> lookups = {
        "SELECT image_id FROM artists WHERE artist_id IS ? AND image_id IS NOT NULL",
        "SELECT album.frontcover_image_id FROM albums AS album JOIN albums_artists AS link ON link.album_id = "
        "album.album_id WHERE link.artist_id = ? AND album.frontcover_image_id IS NOT NULL LIMIT 1",
        "SELECT album.frontcover_image_id FROM tracks_artists AS link JOIN tracks ON tracks.track_id = link.track_id "
        "JOIN albums AS album ON album.album_id = tracks.album_id WHERE link.artist_id = ? AND "
        "album.frontcover_image_id IS NOT NULL LIMIT 1",
        "SELECT frontcover_image_id FROM albums WHERE composer_id = ? AND frontcover_image_id IS NOT NULL LIMIT 1",
        "SELECT album.frontcover_image_id FROM tracks JOIN albums AS album ON album.album_id = tracks.album_id WHERE "
        "tracks.composer_id = ? AND album.frontcover_image_id IS NOT NULL LIMIT 1",
    };
    for (std::string_view sql : lookups) {
        std::optional<std::int64_t> found;
        database.runSync([&] {
            auto statement = Platform::tryCachedStatement(database.connection(), sql);
            if (!statement) return false;
            statement->bindInt64(1, artistId);
            if (statement->stepResult() != Platform::SqliteCode::Row) return false;
            found = statement->columnInt64(0);
            return true;
        });
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace Corvelane::Data
