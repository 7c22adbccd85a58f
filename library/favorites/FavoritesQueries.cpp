// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/favorites/FavoritesQueries.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data::FavoritesQueries {

using namespace TrackSql;

namespace {

// Builds and runs the SQL that lists favourite albums, tracks and artists from the library
// database and totals the tracks of the favourite albums. A row counts as a favourite when its
// favorite_date is set and its source is not 1. Sort criteria become ORDER BY text in albumOrder
// and trackOrder, or inside the artist query itself; each function then steps through its
// statement and copies columns out by position, so a SELECT list and its column indexes must
// change together. The listing functions append to the caller's vector without clearing it, or
// return a new one.
constexpr const char* kComposerJoin = " LEFT OUTER JOIN artists composer ON composer.artist_id = albums.composer_id";
// The columns are qualified because artists, joined for composers, has its own favorite_date and
// source; bare names would be ambiguous there. A NULL source fails the != test too, so such an
// album is left out.
constexpr const char* kAlbumFavorites = " WHERE albums.favorite_date IS NOT NULL AND albums.source != 1";

// Only the first key follows the chosen direction; tie-breaks are ascending.
std::string albumOrder(FavoriteAlbumsSortCriteria criterion, bool ascending)
{
    const std::string dir = ascending ? "ASC" : "DESC";
    switch (criterion) {
    case FavoriteAlbumsSortCriteria::addedDate:
        return " ORDER BY albums.favorite_date " + dir;
    case FavoriteAlbumsSortCriteria::name:
        return " ORDER BY sort_binary_title " + dir;
    case FavoriteAlbumsSortCriteria::artist:
        return " ORDER BY sort_binary_album_artists " + dir + ", sort_binary_title ASC";
    case FavoriteAlbumsSortCriteria::releasedDate:
        return " ORDER BY albums.release_date " + dir;
    case FavoriteAlbumsSortCriteria::composer:
        // Needs kComposerJoin in the same statement, since composer is that join's alias. The
        // title key names no direction and so sorts ascending.
        return " ORDER BY composer.sort_binary_name " + dir + ", sort_binary_title ";
    default:
        // Without an ORDER BY the rows come in whatever order SQLite reads them.
        return {};
    }
}

std::string trackOrder(FavoriteTracksSortCriteria criterion, bool ascending)
{
    const std::string dir = ascending ? "ASC" : "DESC";
    // Holds no leading comma; each case that uses it adds one. It stays ascending, so album
    // descending lists albums from last to first, yet disc 1 track 1 still precedes disc 1 track
    // 2.
    const std::string albumOrderTail =
        "tracks.disc_number ASC, tracks.track_number ASC, tracks.location_rel_path ASC";
    switch (criterion) {
    case FavoriteTracksSortCriteria::addedDate:
        return " ORDER BY tracks.favorite_date " + dir;
    case FavoriteTracksSortCriteria::album:
        return " ORDER BY tracks.sort_binary_album " + dir + ", " + albumOrderTail;
    case FavoriteTracksSortCriteria::artist:
        return " ORDER BY tracks.sort_binary_artists " + dir + ", tracks.sort_binary_album ASC, " + albumOrderTail;
    case FavoriteTracksSortCriteria::name:
        return " ORDER BY tracks.sort_binary_title " + dir;
    case FavoriteTracksSortCriteria::composer:
        return " ORDER BY tracks.sort_binary_composer " + dir + ", tracks.sort_binary_album ASC, " + albumOrderTail;
    default:
        return {};
    }
}

int32_t mqaOf(const SqliteStatement& s, int column)
{
    const int64_t value = s.columnInt64(column);
    // The range is tested on the 64-bit value, before narrowing: 2 stays 2, 3 and -1 become 0, and
    // 4294967297 becomes 0 rather than wrapping to 1.
    return value >= 0 && value <= 2 ? static_cast<int32_t>(value) : 0;
}

}  // namespace

// Returns true on every path, even when the statement cannot be prepared, in which case rows is
// left as it was.
bool favoriteAlbumRows(LibraryDatabase& database, FavoriteAlbumsSortCriteria criterion, bool ascending,
                       int artistColumn, std::vector<FavoriteAlbumRow>& rows)
{
    const bool composerNames = artistColumn == 1;
    // The join serves two independent needs, showing composer names and sorting by them. Sorting
    // by composer with artistColumn 0 still joins, but shows get_album_artists. Being an outer
    // join, it keeps albums without a composer, whose NULL name becomes an empty string.
    const bool join = composerNames || criterion == FavoriteAlbumsSortCriteria::composer;
    const std::string sql = std::string("SELECT albums.favorite_date, album_id, title, ")
                            + (composerNames ? "composer.name" : "get_album_artists(album_id)")
                            + ", frontcover_image_id, mqa FROM albums" + (join ? kComposerJoin : "") + kAlbumFavorites
                            + albumOrder(criterion, ascending);
    auto s = prepare(database.connection(), sql);
    if (!s)
        return true;
    while (s->stepResult() == Code::Row) {
        FavoriteAlbumRow row;
        row.favoritedDate = julianToSeconds(s->columnDouble(0));
        row.albumId = s->columnInt64(1);
        row.title = s->columnIsNull(2) ? std::string() : s->columnText(2);
        row.artists = s->columnIsNull(3) ? std::string() : s->columnText(3);
        row.frontCoverImageId = optInt64(*s, 4);
        row.mqa = mqaOf(*s, 5);
        rows.push_back(std::move(row));
    }
    return true;
}

std::vector<int64_t> favoriteAlbumIds(LibraryDatabase& database, FavoriteAlbumsSortCriteria criterion, bool ascending)
{
    // Shares its filter and ordering with favoriteAlbumRows, so both select the same albums under
    // the same sort keys. No names are read here, so only the composer sort needs the join.
    const std::string sql = std::string("SELECT album_id FROM albums")
                            + (criterion == FavoriteAlbumsSortCriteria::composer ? kComposerJoin : "")
                            + kAlbumFavorites + albumOrder(criterion, ascending);
    std::vector<int64_t> ids;
    if (auto s = prepare(database.connection(), sql)) {
        while (s->stepResult() == Code::Row)
            ids.push_back(s->columnInt64(0));
    }
    return ids;
}

std::pair<int32_t, double> favoriteAlbumTrackTotals(LibraryDatabase& database)
{
    // The favourite albums first, then their tracks by the album index: as a join, SQLite reads
    // the whole tracks table, which with the library's large page cache stays cached.
    auto s = prepare(database.connection(),
                     "SELECT count(track_id), sum(total_time_seconds) FROM tracks WHERE album_id IN "
                     "(SELECT album_id FROM albums WHERE favorite_date IS NOT NULL AND source != 1)");
    if (!s || s->stepResult() != Code::Row)
        return {0, 0.0};
    // With no matching tracks the aggregate still yields one row, with count 0 and a NULL sum,
    // which is returned as 0.0.
    return {static_cast<int32_t>(s->columnInt64(0)), s->columnIsNull(1) ? 0.0 : s->columnDouble(1)};
}

bool favoriteTrackEntries(LibraryDatabase& database, FavoriteTracksSortCriteria criterion, bool ascending,
                          std::vector<FavoriteTrackEntry>& entries)
{
    const std::string sql = "SELECT tracks.favorite_date, tracks.track_id FROM tracks WHERE tracks.favorite_date IS "
                            "NOT NULL AND tracks.source != 1"
                            + trackOrder(criterion, ascending);
    auto s = prepare(database.connection(), sql);
    if (!s)
        return true;
    while (s->stepResult() == Code::Row)
        entries.push_back({s->columnInt64(1), julianToSeconds(s->columnDouble(0))});
    return true;
}

// Returns true only once stepping reaches Done. If a step fails midway it returns false, with the
// rows read so far left in the vector.
bool favoriteArtistRows(LibraryDatabase& database, int criterion, bool ascending,
                        std::vector<FavoriteArtistRow>& rows)
{
    const std::string dir = ascending ? "ASC" : "DESC";
    // Stays empty for a criterion other than 0 or 1, which leaves the artists unsorted.
    std::string order;
    if (criterion == 0)
        order = " ORDER BY favorite_date " + dir;
    else if (criterion == 1)
        order = " ORDER BY sort_binary_name " + dir;
    auto s = prepare(database.connection(),
                     "SELECT favorite_date, artist_id, name FROM artists WHERE favorite_date IS NOT NULL AND "
                     "source != 1" + order);
    if (!s)
        return false;
    for (;;) {
        const int code = s->stepResult();
        if (code == Code::Done)
            return true;
        if (code != Code::Row)
            return false;
        rows.push_back({s->columnInt64(1), s->columnIsNull(2) ? std::string() : s->columnText(2),
                        julianToSeconds(s->columnDouble(0))});
    }
}

}  // namespace Corvelane::Data::FavoritesQueries
