#include "library/albums/LibraryAlbumList.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

#include <functional>

namespace Corvelane::Data {

using namespace TrackSql;
using Controller::VignetteItem;

namespace {

// The parts of the statement that every plan shares.
struct StatementParts {
    std::string groupColumn;  // empty: not grouped
    std::string groupSelect;
    bool byAlbumArtist = false;
    std::string order;
    std::string sortText;
    std::string artistColumn;
    std::string joins;
    bool valid = true;
};

StatementParts statementParts(const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                      int artistKind)
{
    StatementParts p;
    const bool described = sortDescriptors && !sortDescriptors->empty();
    const int32_t firstKey = described ? sortDescriptors->front().key : -1;
    bool byComposer = false;
    if (grouped && described) {
        switch (firstKey) {
        case 3:
            p.groupColumn = "tracks.sort_binary_album_artists";
            p.groupSelect = "get_album_artists(tracks.album_id), tracks.sort_binary_album_artists";
            p.byAlbumArtist = true;
            break;
        case 4:
        case 7:
        case 8:
        case 9:
        case 16: {
            static const char* const names[] = {"genre", "instrument", "period", "style", "year"};
            const int index = firstKey == 4 ? 0 : firstKey == 16 ? 4 : firstKey - 6;
            p.groupColumn = std::string("tracks.") + names[index];
            p.groupSelect = p.groupColumn + ", " + p.groupColumn;
            break;
        }
        case 5:
            p.groupColumn = "tracks.composer_id";
            p.groupSelect = "get_artist_name(tracks.composer_id), tracks.composer_id";
            byComposer = true;
            break;
        case 17:
            p.groupColumn = "date(tracks.added_date)";
            p.groupSelect = "date(tracks.added_date), date(tracks.added_date)";
            break;
        default:
            break;
        }
    }
    p.order = " ORDER BY tracks.sort_binary_album";
    if (described) {
        std::optional<std::string> clause = orderByClause(*sortDescriptors, "tracks");
        if (!clause)
            p.valid = false;  // a key from outside the column table
        else
            p.order = *clause;
    }
    std::set<TrackJoin> joins;
    if (artistKind == 1) {
        if (byComposer) {
            p.artistColumn = "composer.name";
            joins.insert(TrackJoin::Composer);
        } else {
            p.artistColumn = "album_composer.name";
            p.joins = " LEFT OUTER JOIN artists album_composer ON album.composer_id = album_composer.artist_id ";
        }
    } else {
        p.artistColumn = "get_album_artists(tracks.album_id)";
    }
    if (!described || firstKey == 2)
        p.sortText = ", album.sort_title";
    else if (firstKey == 3 && artistKind == 0)
        p.sortText = ", album_first_artist_sort_name(tracks.album_id)";
    else if (firstKey == 5 && artistKind == 1)
        // The composer shown is the track composer when grouped by it, else the album's.
        p.sortText = byComposer ? ", composer.sort_name" : ", album_composer.sort_name";
    else
        p.sortText = ", ''";
    p.joins += LibraryDatabase::joinClausesText(joins);
    return p;
}

std::string textOf(const SqliteStatement& s, int column)
{
    return s.columnIsNull(column) ? std::string() : s.columnText(column);
}

void readGroup(const SqliteStatement& s, int column, bool byAlbumArtist, VignetteItem& tile)
{
    tile.groupingKeyValue = textOf(s, column);
    tile.groupPredValue = s.columnIsNull(column + 1) ? std::string()
        : byAlbumArtist                               ? s.columnBlob(column + 1)
                                                      : s.columnText(column + 1);
}

// Favourite date, subtitle, sort text and (grouped) the group values, from `column` on.
void readTail(const SqliteStatement& s, int column, bool grouped, bool byAlbumArtist, VignetteItem& tile)
{
    tile.favorite = !s.columnIsNull(column);
    tile.subtitle = textOf(s, column + 1);
    tile.sortText = textOf(s, column + 2);
    if (grouped)
        readGroup(s, column + 3, byAlbumArtist, tile);
}

void readCommon(const SqliteStatement& s, VignetteItem& tile)
{
    tile.albumId = s.columnInt64(0);
    tile.title = textOf(s, 1);
    tile.imageId = optInt64(s, 2);
    const int64_t mqa = s.columnInt64(3);
    tile.mqa = mqa >= 0 && mqa <= 2 ? static_cast<int32_t>(mqa) : 0;
    tile.hiRes = s.columnInt64(4) > 48000 || s.columnInt64(5) > 16;
}

// Runs `sql` and appends one tile per row: the common columns, then what `rest` reads.
bool appendTiles(LibraryDatabase& database, const std::string& sql, std::vector<VignetteItem>& items,
                 const std::function<void(const SqliteStatement&, VignetteItem&)>& rest)
{
    auto s = prepare(database.connection(), sql);
    if (!s)
        return false;
    while (s->stepResult() == Code::Row) {
        VignetteItem tile;
        readCommon(*s, tile);
        rest(*s, tile);
        items.push_back(std::move(tile));
    }
    return true;
}

// The plain playlists among the playlist and everything below it (folders are walked, not
// listed; smart playlists are left to the predicate plan). The walk visits each row once, so
// a parent cycle cannot loop.
std::vector<int64_t> plainPlaylistsBelow(LibraryDatabase& database, int64_t playlistId)
{
    std::vector<int64_t> ids;
    auto s = prepare(database.connection(),
                     "WITH RECURSIVE below(id) AS (SELECT ?1 UNION SELECT child.playlist_id FROM playlists child JOIN "
                     "below ON child.parent_id = below.id) SELECT p.playlist_id FROM playlists p JOIN below ON "
                     "p.playlist_id = below.id WHERE p.type = 0 AND NOT EXISTS (SELECT 1 FROM playlists c WHERE "
                     "c.parent_id = p.playlist_id AND c.playlist_id != p.playlist_id) ORDER BY p.playlist_id");
    if (!s)
        return ids;
    s->bindInt64(1, playlistId);
    while (s->stepResult() == Code::Row)
        ids.push_back(s->columnInt64(0));
    return ids;
}

}  // namespace

void queryLibraryItems(const std::optional<Playlist>& playlist,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                       int artistKind, LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       const std::set<Streaming::Service>& availableServices, std::vector<VignetteItem>& items)
{
    items.clear();
    const StatementParts p = statementParts(sortDescriptors, grouped, artistKind);
    if (!p.valid)
        return;
    const bool isGrouped = !p.groupColumn.empty();
    const std::string groupSelect = isGrouped ? ", " + p.groupSelect : std::string();
    const std::string groupBy = " GROUP BY album.album_id" + (isGrouped ? ", " + p.groupColumn : std::string());

    if (!playlist) {
        const std::string sql =
            "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, album.sample_rate, "
            "album.bitdepth, album.parent_dev_or_strmid, album.favorite_date, "
            + p.artistColumn + p.sortText + groupSelect
            + " FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id" + p.joins
            + " WHERE album.source = 0" + groupBy + " " + p.order;
        database.runSync(
            [&] {
                return appendTiles(database, sql, items, [&](const SqliteStatement& s, VignetteItem& tile) {
                    tile.playable = Controller::idSetContains(availableLocations, textOf(s, 6));
                    readTail(s, 7, isGrouped, p.byAlbumArtist, tile);
                });
            },
            0);
        return;
    }

    const bool plainOrFolder = playlist->type == PlaylistType::normal || playlist->type == PlaylistType::folder;
    if (!plainOrFolder || !playlist->playlistId)
        return;
    database.runSync(
        [&] {
            const std::vector<int64_t> plain = plainPlaylistsBelow(database, *playlist->playlistId);
            if (plain.empty())
                return false;
            std::string idList;
            for (int64_t id : plain)
                idList += (idList.empty() ? "" : ", ") + std::to_string(id);
            // Ids from our own rows: written as numbers, the one thing spliced into the text.
            const std::string sql =
                "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, album.sample_rate, "
                "album.bitdepth, album.parent_dev_or_strmid, album.source, album.service_id, album.favorite_date, "
                + p.artistColumn + p.sortText + groupSelect
                + " FROM tracks JOIN albums album ON tracks.album_id = album.album_id JOIN playlists_tracks plTr ON "
                  "tracks.track_id = plTr.track_id "
                + p.joins + " WHERE plTr.playlist_id IN (" + idList + ")" + groupBy + p.order;
            return appendTiles(database, sql, items, [&](const SqliteStatement& s, VignetteItem& tile) {
                const std::string location = textOf(s, 6);
                tile.objectSource = static_cast<ObjectSource>(s.columnInt64(7));
                if (!s.columnIsNull(8)) {
                    tile.service = Streaming::serviceFromNumber(s.columnInt64(8));
                    tile.streamingId = location;
                    tile.playable = tile.service && availableServices.count(*tile.service) != 0;
                } else if (tile.objectSource == ObjectSource::radio || tile.objectSource == ObjectSource::podcast) {
                    tile.streamingId = location;
                    tile.playable = true;
                } else {
                    tile.playable = Controller::idSetContains(availableLocations, location);
                }
                readTail(s, 9, isGrouped, p.byAlbumArtist, tile);
            });
        },
        0);
}

}  // namespace Corvelane::Data
