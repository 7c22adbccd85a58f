// SPDX-License-Identifier: GPL-3.0-or-later
// Questions about many playlist rows at once: full-text search, titles, artists, storage
// folders, children and subtrees; and the picture addresses of streaming playlists.

#include "library/playlists/Playlist.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/RankedSearch.h"
#include "library/images/PictureSource.h"
#include "library/playlists/PlaylistRows.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

// Playlists the user made: plain, smart and folders. Types are read unsigned, so a damaged
// negative value is no user playlist either.
bool isUserPlaylistType(std::int64_t type) { return static_cast<std::uint64_t>(type) <= 2; }

// Reads `playlist_id, type, parent_id` and the row columns of every row of a user playlist.
void readUserPlaylists(SqliteStatement& statement, LibraryDatabase& database, std::vector<Playlist>& records)
{
    while (statement.stepResult() == SqliteCode::Row) {
        if (!isUserPlaylistType(statement.columnInt64(1))) continue;
        Playlist record(&database);
        record.playlistId = statement.columnInt64(0);
        record.parentId = statement.columnOptionalInt64(2);
        readPlaylistColumns(statement, 3, record);
        records.push_back(std::move(record));
    }
}

std::string userPlaylistSelect()
{
    return std::string("SELECT playlists.playlist_id, playlists.type, playlists.parent_id, ") + playlistRowColumns()
         + " FROM playlists";
}

}  // namespace

std::int32_t Playlist::searchFts(const std::string& text, LibraryDatabase& database, std::int64_t offset,
                                 std::int64_t limit, std::vector<std::int64_t>& ids)
{
    ids.clear();
    if (text.empty()) return 0;
    const std::string match = LibraryDatabase::ftsMatchQuery(text);
    // Ranked once per text while the library is unchanged, as the album and artist searches
    // are: a later page or count reads the kept order instead of running the full-text
    // statement again.
    return database.runSync([&] {
        return static_cast<std::int32_t>(
            rankedSearchPage(database, "playlists_fts", " AND type <= 2", match, offset, limit, ids));
    });
}

std::optional<std::vector<Playlist>> Playlist::findByTitle(const std::string& title, LibraryDatabase& database)
{
    std::vector<Playlist> records;
    database.runSync([&] {
        auto statement =
            SqliteStatement::tryPrepare(database.connection(), userPlaylistSelect() + " WHERE title IS ?");
        if (!statement) return;
        statement->bindText(1, title);
        readUserPlaylists(*statement, database, records);
    });
    if (records.empty()) return std::nullopt;
    return records;
}

void Playlist::playlistsWithArtist(std::int64_t artistId, LibraryDatabase& database, std::vector<Playlist>& records)
{
    database.runSync([&] {
        auto statement = SqliteStatement::tryPrepare(
            database.connection(),
            userPlaylistSelect()
                + " WHERE playlists.playlist_id IN (SELECT plTr.playlist_id FROM playlists_tracks plTr JOIN "
                  "tracks_artists trArt ON trArt.track_id = plTr.track_id WHERE trArt.artist_id = ?) ORDER BY title ASC");
        if (!statement) return;
        statement->bindInt64(1, artistId);
        readUserPlaylists(*statement, database, records);
    });
}

std::set<std::int64_t> Playlist::playlistsWithTracksUnder(LibraryDatabase& database, const std::string& deviceId,
                                                          const std::string& folder)
{
    // Paths are compared as they are stored: exactly, case included, and only at a folder
    // boundary, so "Music/Jazz" holds "Music/Jazz/a.flac" but not "Music/Jazz Standards/b.flac"
    // nor "music/jazz/c.flac". No character of the folder is a pattern.
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::set<std::int64_t> ids;
    database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "SELECT DISTINCT plTr.playlist_id FROM playlists_tracks plTr JOIN tracks ON tracks.track_id = plTr.track_id "
            "WHERE tracks.location_dev_or_strmid = ? AND tracks.source = 0 AND (? = '' OR "
            "substr(CAST(tracks.location_rel_path AS BLOB), 1, ?) = CAST(? AS BLOB))");
        if (!statement) return;
        statement->bindText(1, deviceId).bindText(2, prefix);
        statement->bindInt64(3, static_cast<std::int64_t>(prefix.size())).bindText(4, prefix);
        while (statement->stepResult() == SqliteCode::Row) ids.insert(statement->columnInt64(0));
    });
    return ids;
}

void Playlist::children(std::vector<Playlist>& records) const
{
    if (service || !database) return;
    database->runSync([&] { return loadChildren(records); });
}

void Playlist::childrenOf(std::optional<std::int64_t> parentId, LibraryDatabase& database,
                          std::vector<Playlist>& records)
{
    Playlist parent(&database);
    parent.playlistId = parentId;
    database.runSync([&] { return parent.loadChildren(records); });
}

std::set<std::int64_t> Playlist::subtreePlaylistIds() const
{
    std::set<std::int64_t> ids;
    if (!playlistId || !database || service) return ids;
    ids.insert(*playlistId);
    std::vector<Playlist> below;
    database->runSync([&] { return loadNonFolderDescendants(below); });
    for (const auto& playlist : below)
        if (playlist.playlistId) ids.insert(*playlist.playlistId);
    return ids;
}

std::vector<std::string> Playlist::imageUrls(std::int32_t size, const PictureSource* source) const
{
    if (!service) return {};
    if (!streamingImageId.empty() && source) {
        const auto pixels = static_cast<std::uint32_t>(size > 0 ? size : 0);
        std::string url = source->streamingImageUrl(8, pixels, pixels, *service, streamingImageId);
        if (!url.empty()) return {std::move(url)};
    }
    const std::vector<std::string>* order[3];
    if (size > 300)
        order[0] = &largeImageUrls, order[1] = &mediumImageUrls, order[2] = &smallImageUrls;
    else if (size > 50)
        order[0] = &mediumImageUrls, order[1] = &largeImageUrls, order[2] = &smallImageUrls;
    else
        order[0] = &smallImageUrls, order[1] = &mediumImageUrls, order[2] = &largeImageUrls;
    for (const auto* list : order)
        if (!list->empty()) return *list;
    return {};
}

}  // namespace Corvelane::Data
