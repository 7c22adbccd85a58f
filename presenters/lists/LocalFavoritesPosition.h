#pragma once
// The scroll position the favourites lists keep in the one local favourites playlist: each
// list stores it under its own view type (1 tracks, 2 albums, 4 artists) and reads back only
// a position stored under that type.

#include <cstddef>
#include <cstdint>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

// False when the playlist cannot be read or saved. Any thread (blocks on the database).
bool storeLocalFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType, int index);
// 0 when another list's position is stored, or none. Any thread (blocks on the database).
std::size_t localFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType);

}  // namespace Corvelane::Controller
