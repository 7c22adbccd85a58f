// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/AlbumQueries.h"

#include "library/albums/Album.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>

namespace Corvelane::Data {

using namespace TrackSql;
using Controller::VignetteItem;

namespace {

// Both limits are strict: 48000 Hz at 16 bits is not hi-res, while 44100 Hz at 24 bits is, and so
// is 1-bit audio at 2822400 Hz, through its rate alone. A NULL rate or depth reads as 0 in SQLite
// and cannot make the result true on its own.
bool isHiRes(const SqliteStatement& s, int rateColumn, int depthColumn)
{
    return s.columnInt64(rateColumn) > 48000 || s.columnInt64(depthColumn) > 16;
}

int32_t mqaValue(const SqliteStatement& s, int column)
{
    // The range is tested on the 64-bit value before narrowing. 4294967297 gives 0 here, whereas
    // narrowing first would wrap it to 1 and let it pass as valid. NULL, negative values and 3 or
    // more also end as 0.
    const int64_t value = s.columnInt64(column);
    return value >= 0 && value <= 2 ? static_cast<int32_t>(value) : 0;
}

// NULL and a stored empty string look the same to the callers, so a tile shows no text for either.
std::string textOrEmpty(const SqliteStatement& s, int column)
{
    return s.columnIsNull(column) ? std::string() : s.columnText(column);
}

// A tile of the artist and composer lists: album_id, source, title, frontcover_image_id,
// artists, mqa, sample_rate, bitdepth, favorite_date.
VignetteItem artistListTile(const SqliteStatement& s)
{
    // Columns are read by position, so a SELECT that feeds this must keep the order listed above.
    // appendTiles and appendAppearances both rely on it, and the latter puts its own extra columns
    // after these nine.
    VignetteItem tile;
    tile.albumId = s.columnInt64(0);
    tile.objectSource = static_cast<ObjectSource>(s.columnInt64(1));
    tile.title = textOrEmpty(s, 2);
    tile.imageId = optInt64(s, 3);
    tile.subtitle = textOrEmpty(s, 4);
    tile.mqa = mqaValue(s, 5);
    tile.hiRes = isHiRes(s, 6, 7);
    tile.favorite = !s.columnIsNull(8);
    return tile;
}

// The ids as one JSON array, bound to a statement that reads it with json_each: a playlist of
// any length is one parameter instead of an IN list spelt into the SQL.
std::string idArray(const std::vector<int64_t>& ids)
{
    // {7, 12} becomes "[7,12]". An empty vector becomes "[]", which json_each expands to no rows,
    // so the IN test then matches no track.
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
    return text + "]";
}

// The parameter number is fixed in the text: a statement that includes this must bind the id array
// to ?1 and number its other parameters from ?2.
constexpr const char* kInPlaylist = "tracks.itunes_persistent_id IN (SELECT value FROM json_each(?1))";

// The ascending order comes from the ORDER BY of the SQL passed in; nothing is sorted here. The
// SQL takes the artist id as its one parameter and gives the album id in its first column. If it
// cannot be prepared, the list is empty.
std::vector<int64_t> ascendingIds(SqliteConnection& c, const char* sql, int64_t artistId)
{
    std::vector<int64_t> ids;
    if (auto s = prepare(c, sql)) {
        s->bindInt64(1, artistId);
        while (s->stepResult() == Code::Row)
            ids.push_back(s->columnInt64(0));
    }
    return ids;
}

// The sort keys travel beside the tile while the list is ordered and are dropped afterwards, when
// only the tiles move into the result.
struct SortEntry {
    VignetteItem tile;
    std::string sortTitle;
    std::optional<int64_t> releaseDay;
};

// Albums holding the tracks of list B that are not in list A (both ascending), undated
// first, then by whole Julian day and title key.
bool appendAppearances(LibraryDatabase& database, int64_t artistId, const char* linkedSql, const char* tracksSql,
                       std::vector<VignetteItem>& items)
{
    SqliteConnection& c = database.connection();
    const std::vector<int64_t> linked = ascendingIds(c, linkedSql, artistId);
    const std::vector<int64_t> found = ascendingIds(c, tracksSql, artistId);
    std::vector<int64_t> others;
    // set_difference needs both inputs ascending, otherwise it would let linked albums through or
    // lose others. With linked {3, 8} and found {3, 5, 8, 9}, the albums left are {5, 9}.
    std::set_difference(found.begin(), found.end(), linked.begin(), linked.end(), std::back_inserter(others));

    std::vector<SortEntry> entries;
    if (auto s = prepare(c, "SELECT album_id, source, title, frontcover_image_id, get_album_artists(album_id), mqa, "
                            "sample_rate, bitdepth, favorite_date, release_date, sort_binary_title FROM albums WHERE "
                            "album_id = ?")) {
        for (int64_t id : others) {
            s->bindInt64(1, id);
            if (s->stepResult() == Code::Row) {
                SortEntry entry{artistListTile(*s), s->columnIsNull(10) ? std::string() : s->columnBlob(10),
                                std::nullopt};
                // The cast drops the time of day: 2451545.25 and 2451545.75 both become 2451545,
                // so two such albums tie on the date and are ordered by title. A NULL date leaves
                // the value empty, which keeps an undated album distinct from day 0.
                if (!s->columnIsNull(9))
                    entry.releaseDay = static_cast<int32_t>(s->columnDouble(9));
                entries.push_back(std::move(entry));
            }
            // One statement serves each id in turn. SQLite refuses new bindings on a statement
            // that has been stepped and not reset, so the reset has to come before the next pass
            // binds its id.
            s->reset();
            s->clearBindings();
        }
    }
    std::sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
        if (a.releaseDay != b.releaseDay) {
            // Exactly one of the two dates is missing here, as two missing ones compare equal
            // above. The album without a date goes first.
            if (!a.releaseDay || !b.releaseDay)
                return !a.releaseDay;
            return *a.releaseDay < *b.releaseDay;
        }
        // The key is a blob, so its bytes are compared as unsigned, the way SQLite orders blobs.
        // Where char is signed, byte 0xC3 would count as -61 and sort before 'A' (65) instead of
        // after 'z' (122).
        return std::lexicographical_compare(a.sortTitle.begin(), a.sortTitle.end(), b.sortTitle.begin(),
                                            b.sortTitle.end(), [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
    items.reserve(items.size() + entries.size());
    // Tiles are added after whatever the caller's list already holds; that part is neither cleared
    // nor sorted again.
    for (SortEntry& entry : entries)
        items.push_back(std::move(entry.tile));
    return true;
}

// Row order is left to the SQL, which must take the artist id as its first parameter and select
// the nine columns of artistListTile. If the statement cannot be prepared, the list stays as it
// was.
void appendTiles(LibraryDatabase& database, const std::string& sql, int64_t artistId, std::vector<VignetteItem>& items)
{
    auto s = prepare(database.connection(), sql);
    if (!s)
        return;
    s->bindInt64(1, artistId);
    while (s->stepResult() == Code::Row)
        items.push_back(artistListTile(*s));
}

}  // namespace

// Newest releases come first, and undated ones last, since SQLite treats NULL as the smallest
// value. The NATURAL JOIN matches on all column names the two tables share, so giving both another
// column of the same name would change which rows join.
bool queryArtistAlbums(LibraryDatabase& database, int64_t artistId, std::vector<VignetteItem>& items)
{
    appendTiles(database,
                "SELECT album_id, source, title, frontcover_image_id, get_album_artists(album_id), mqa, sample_rate, "
                "bitdepth, favorite_date FROM albums NATURAL JOIN albums_artists WHERE artist_id IS ? AND source = 0 "
                "ORDER BY release_date DESC, sort_binary_title ASC",
                artistId, items);
    return true;
}

// Albums on which the artist has a track without being linked to the album itself. Only the track
// query filters on source: the linked ids are merely subtracted, so ids from other sources among
// them have no effect.
bool queryArtistAppearanceAlbums(LibraryDatabase& database, int64_t artistId, std::vector<VignetteItem>& items)
{
    return appendAppearances(database, artistId,
                             "SELECT album_id FROM albums_artists WHERE artist_id = ? GROUP BY album_id ORDER BY album_id",
                             "SELECT tr.album_id FROM tracks tr NATURAL JOIN tracks_artists trart WHERE trart.artist_id "
                             "= ? AND tr.source = 0 AND tr.album_id IS NOT NULL GROUP BY tr.album_id ORDER BY "
                             "tr.album_id",
                             items);
}

// The id is matched against composer_id, not against the artist link tables. The two modes do not
// overlap: one gives albums whose own composer is this one, the other gives albums that merely
// contain tracks by that composer.
bool queryComposerAlbums(LibraryDatabase& database, int64_t artistId, bool albumComposerOnly,
                         std::vector<VignetteItem>& items)
{
    if (albumComposerOnly) {
        // The join yields a row for each track and GROUP BY folds them back to one per album.
        // Being an inner join, it also leaves out albums that have no tracks.
        appendTiles(database,
                    "SELECT alb.album_id, alb.source, alb.title, alb.frontcover_image_id, get_album_artists(alb.album_id), "
                    "alb.mqa, alb.sample_rate, alb.bitdepth, alb.favorite_date FROM albums alb JOIN tracks tr ON "
                    "tr.album_id = alb.album_id WHERE alb.source = 0 AND alb.composer_id = ? GROUP BY alb.album_id "
                    "ORDER BY alb.release_date DESC, alb.sort_binary_title ASC",
                    artistId, items);
        return true;
    }
    return appendAppearances(database, artistId, "SELECT album_id FROM albums WHERE composer_id = ? ORDER BY album_id",
                             "SELECT album_id FROM tracks WHERE source = 0 AND composer_id = ? AND album_id IS NOT "
                             "NULL GROUP BY album_id ORDER BY album_id",
                             items);
}

// Unlike the artist and composer queries, this replaces the contents of the list instead of adding
// to it.
void queryFolderAlbums(const std::string& locationId, const std::string& folderPath, bool includeSubfolders,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, int artistKind,
                       LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       std::vector<VignetteItem>& items)
{
    items.clear();
    // An empty descriptor list counts as no descriptors, so front() below is reached only when
    // there is an element to read.
    const bool described = sortDescriptors && !sortDescriptors->empty();
    std::string order = " ORDER BY tracks.sort_binary_album";
    if (described) {
        std::optional<std::string> clause = orderByClause(*sortDescriptors, "tracks");
        if (!clause)
            return;  // a key from outside the column table
        order = *clause;
    }
    // Without descriptors the key is 2, in step with the default order by album above, so the sort
    // text is then the album's sort title.
    const int32_t firstKey = described ? sortDescriptors->front().key : 2;
    // Only the first descriptor decides the sort text; later ones affect the row order alone. The
    // empty literal keeps column 9 in the result when no case applies, for example key 3 with
    // artistKind 1, so the reads by position below hold.
    std::string sortText = ", ''";
    if (firstKey == 2)
        sortText = ", album.sort_title";
    else if (firstKey == 3 && artistKind == 0)
        sortText = ", album_first_artist_sort_name(tracks.album_id)";
    else if (firstKey == 5 && artistKind == 1)
        sortText = ", album_composer.sort_name";  // the album composer joined below
    // This flag also adds the join that defines album_composer. The sort text above names that
    // alias only when artistKind is 1; using it without the join would make the statement fail to
    // prepare. The outer join keeps albums that have no composer, with an empty subtitle.
    const bool composers = artistKind == 1;
    const std::string sql =
        "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, album.sample_rate, album.bitdepth, "
        "album.parent_dev_or_strmid, album.favorite_date, "
        + std::string(composers ? "album_composer.name" : "get_album_artists(tracks.album_id)") + sortText
        + " FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id"
        + (composers ? " LEFT OUTER JOIN artists album_composer ON album.composer_id = album_composer.artist_id " : "")
        + " WHERE album.source = 0 AND album.parent_dev_or_strmid = ?1 AND "
        + (includeSubfolders ? FolderPrefix::condition("album.parent_folder", 2, 3) : "album.parent_folder = ?2")
        + " GROUP BY album.album_id" + order;
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return false;
            s->bindText(1, locationId).bindText(2, FolderPrefix::exact(folderPath));
            // ?3 appears in the SQL only in the subfolder form, so it is bound only then.
            if (includeSubfolders)
                s->bindText(3, FolderPrefix::below(folderPath));
            while (s->stepResult() == Code::Row) {
                VignetteItem tile;
                tile.albumId = s->columnInt64(0);
                tile.title = textOrEmpty(*s, 1);
                tile.imageId = optInt64(*s, 2);
                tile.mqa = mqaValue(*s, 3);
                tile.hiRes = isHiRes(*s, 4, 5);
                // The device is compared with the locations passed in by the caller; the folder
                // itself is not looked up on disk.
                tile.playable = Controller::idSetContains(availableLocations, textOrEmpty(*s, 6));
                tile.favorite = !s->columnIsNull(7);
                tile.subtitle = textOrEmpty(*s, 8);
                tile.sortText = textOrEmpty(*s, 9);
                items.push_back(std::move(tile));
            }
            return true;
        },
        0);
}

// An id repeated in the playlist still gives its track once, because IN only tests membership. The
// result follows disc and track order, not the order of the playlist.
std::vector<Track> queryITunesPlaylistAlbumTracks(int64_t albumId, const std::vector<int64_t>& persistentIds,
                                                  LibraryDatabase& database)
{
    const std::string sql = "SELECT " + std::string(Track::rowColumnList()) + " FROM tracks WHERE tracks.album_id = ?2 AND "
                            + kInPlaylist
                            + " ORDER BY tracks.disc_number ASC, tracks.track_number ASC, tracks.title ASC, "
                              "tracks.location_rel_path ASC";
    const std::string ids = idArray(persistentIds);
    return database.runSync(
        [&] {
            std::vector<Track> tracks;
            auto s = prepare(database.connection(), sql);
            if (!s)
                return tracks;
            s->bindText(1, ids).bindInt64(2, albumId);
            while (s->stepResult() == Code::Row)
                tracks.push_back(Track::fromRow(*s, &database));
            return tracks;
        },
        0);
}

// An album is left out as soon as one of its tracks has a bit depth of 1. A NULL depth does not
// equal 1, so it excludes nothing, and an album without tracks passes the test.
bool queryAlbumsWithoutDynamicRange(LibraryDatabase& database, std::vector<VignetteItem>& items)
{
    auto s = prepare(database.connection(),
                     "SELECT alb.album_id, alb.title, get_album_artists(alb.album_id), alb.frontcover_image_id, mqa, "
                     "sample_rate, bitdepth, favorite_date FROM albums alb WHERE alb.dynamic_range_dr IS NULL AND "
                     "alb.source = 0 AND NOT EXISTS (SELECT * FROM tracks tr WHERE tr.album_id = alb.album_id AND "
                     "tr.bitdepth = 1) ORDER BY alb.sort_binary_album_artists");
    if (!s)
        return true;
    while (s->stepResult() == Code::Row) {
        // The subtitle comes before the image here and there is no source column, so
        // artistListTile would read the wrong columns from this row.
        VignetteItem tile;
        tile.albumId = s->columnInt64(0);
        tile.title = textOrEmpty(*s, 1);
        tile.subtitle = textOrEmpty(*s, 2);
        tile.imageId = optInt64(*s, 3);
        tile.mqa = mqaValue(*s, 4);
        tile.hiRes = isHiRes(*s, 5, 6);
        tile.favorite = !s->columnIsNull(7);
        items.push_back(std::move(tile));
    }
    return true;
}

std::pair<int32_t, double> folderTracksCountAndDuration(const std::string& deviceId, const std::string& folder,
                                                        bool includeSubfolders, LibraryDatabase& database)
{
    const std::string sql =
        "SELECT count(*), sum(total_time_seconds) FROM tracks WHERE source = 0 AND location_dev_or_strmid = ?1 AND "
        + (includeSubfolders ? FolderPrefix::condition("parent_folder", 2, 3) : std::string("parent_folder = ?2"));
    return database.runSync(
        [&]() -> std::pair<int32_t, double> {
            auto s = prepare(database.connection(), sql);
            if (!s)
                return {0, 0.0};
            s->bindText(1, deviceId).bindText(2, FolderPrefix::exact(folder));
            if (includeSubfolders)
                s->bindText(3, FolderPrefix::below(folder));
            if (s->stepResult() != Code::Row)
                return {0, 0.0};
            // Without GROUP BY an aggregate query gives one row even for a folder with no tracks:
            // the count is 0 and the sum is NULL, read here as 0.0. Tracks with a NULL duration
            // are counted but add nothing to the sum.
            return {static_cast<int32_t>(s->columnInt64(0)), s->columnIsNull(1) ? 0.0 : s->columnDouble(1)};
        },
        0);
}

std::vector<Track> queryFolderAlbumTracks(const std::string& deviceId, const std::string& folder,
                                          bool includeSubfolders, int64_t albumId, LibraryDatabase& database)
{
    const std::string sql =
        "SELECT " + std::string(Track::rowColumnList())
        + " FROM tracks WHERE album_id = ?4 AND source = 0 AND location_dev_or_strmid = ?1 AND "
        + (includeSubfolders ? FolderPrefix::condition("parent_folder", 2, 3) : std::string("parent_folder = ?2"))
        + " ORDER BY disc_number, track_number, location_rel_path";
    return database.runSync(
        [&] {
            std::vector<Track> tracks;
            auto s = prepare(database.connection(), sql);
            // A statement that cannot be prepared raises an error here, while the playlist query
            // returns an empty list in that case. An empty result therefore means that no track
            // matched.
            if (!s)
                throw std::runtime_error("The tracks of a folder's album cannot be read");
            s->bindText(1, deviceId).bindText(2, FolderPrefix::exact(folder)).bindInt64(4, albumId);
            if (includeSubfolders)
                s->bindText(3, FolderPrefix::below(folder));
            else
                s->bindNull(3);
            while (s->stepResult() == Code::Row)
                tracks.push_back(Track::fromRow(*s, &database));
            return tracks;
        },
        0);
}

}  // namespace Corvelane::Data
