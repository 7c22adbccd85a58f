// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scroll position a list keeps in a special playlist of the library: the favourites
// lists keep theirs in the one local favourites playlist, each under its own view type (1
// tracks, 2 albums, 4 artists), and read back only a position stored under that type; the
// local artists grid keeps its own in the library's artists playlist (view type 4).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Corvelane::Data {
class LibraryDatabase;
class Playlist;
}

namespace Corvelane::Controller {

// The special playlist a list keeps its position in; may throw. Any thread (waits).
using PositionPlaylist = std::function<Data::Playlist(Data::LibraryDatabase&)>;

// Saves `playlist` (its view state, for one) without waking the change listeners by itself:
// a list's own scroll position must not reload that list, nor send its remote client a
// reload of the view that saved it. The signal comes back also when the save fails or
// throws. Any thread (blocks on the database).
bool saveViewStateQuietly(Data::LibraryDatabase& database, Data::Playlist& playlist);

// How a position goes to the file: waited for (a remote client's save, answered with what
// happened), or behind the page being opened when a page is left (Playlist::keepPlace), so
// that its commit's syncs do not hold that page.
enum class PositionWrite { waited, behind };

// Stores `index` under `viewType` without waking the change listeners by itself; false for a
// negative index or when the playlist cannot be read or saved. Writes nothing when the row
// already holds both. Waited: any thread, blocks on the database for the read and the write.
// Behind: the read and the keeping are queued on the database thread and true is answered at
// once (false only for a negative index or a closed library); a read of the place asked
// after it finds the place kept. Any thread, without waiting.
bool storeListPosition(Data::LibraryDatabase& database, const PositionPlaylist& playlist, std::int32_t viewType,
                       int index, PositionWrite write = PositionWrite::waited);
// 0 when another list's position is stored, a negative one, or none. Any thread (blocks on
// the database).
std::size_t listPosition(Data::LibraryDatabase& database, const PositionPlaylist& playlist, std::int32_t viewType);

// The same in the local favourites playlist.
bool storeLocalFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType, int index,
                                 PositionWrite write = PositionWrite::waited);
std::size_t localFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType);

}  // namespace Corvelane::Controller
