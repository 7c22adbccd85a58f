// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's favourite albums and tracks as the favourites pages and the backup read
// them. Temporary streaming items (source 1) are never library favourites. Each runs on the
// library database thread (hand it to runSync).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// 0 added date, 1 name, 2 artist, 3 release date, 4 composer; other values keep the
// database's own order.
enum class FavoriteAlbumsSortCriteria : int32_t { addedDate = 0, name = 1, artist = 2, releasedDate = 3, composer = 4 };
// 0 added date, 1 album, 2 artist, 3 name, 4 composer.
enum class FavoriteTracksSortCriteria : int32_t { addedDate = 0, album = 1, artist = 2, name = 3, composer = 4 };

struct FavoriteAlbumRow {
    int64_t albumId = 0;
    std::string title;
    // The album artists, or the composer's name when the page shows composers.
    std::string artists;
    std::optional<int64_t> frontCoverImageId;
    int32_t mqa = 0;
    double favoritedDate = 0.0;
};

struct FavoriteArtistRow {
    int64_t artistId = 0;
    std::string name;
    // Seconds since 1970.
    double favoritedDate = 0.0;
};

struct FavoriteTrackEntry {
    int64_t trackId = 0;
    double favoritedDate = 0.0;
};

namespace FavoritesQueries {

// Appends one row per favourite album; `artistColumn` 0 album artists, 1 composer name. True.
bool favoriteAlbumRows(LibraryDatabase& database, FavoriteAlbumsSortCriteria criterion, bool ascending,
                       int artistColumn, std::vector<FavoriteAlbumRow>& rows);
std::vector<int64_t> favoriteAlbumIds(LibraryDatabase& database, FavoriteAlbumsSortCriteria criterion, bool ascending);
// (number of tracks on favourite albums, their seconds).
std::pair<int32_t, double> favoriteAlbumTrackTotals(LibraryDatabase& database);
// Appends one entry per favourite track. True.
bool favoriteTrackEntries(LibraryDatabase& database, FavoriteTracksSortCriteria criterion, bool ascending,
                          std::vector<FavoriteTrackEntry>& entries);

// Appends one row per favourite library artist: criterion 0 by favourite date, 1 by sort
// key, anything else in the database's own order. False when the statement failed (the
// rows appended until then stay).
bool favoriteArtistRows(LibraryDatabase& database, int criterion, bool ascending,
                        std::vector<FavoriteArtistRow>& rows);

}  // namespace FavoritesQueries

}  // namespace Corvelane::Data
