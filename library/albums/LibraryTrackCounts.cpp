// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"

namespace Corvelane::Data {

std::pair<int32_t, double> libraryTracksCountAndDuration(const std::optional<Playlist>& playlist,
                                                         const std::optional<Predicate>& filter,
                                                         LibraryDatabase& database)
{
    if (!playlist)
        return database.runSync([&] { return libraryTracksMeeting(database, filter); }, 0);
    // A playlist's counts are its statistics, read as a folder when it has children.
    Playlist bound = *playlist;
    if (!bound.database)
        bound.database = &database;
    return bound.tracksCountAndDuration(true, filter);
}

}  // namespace Corvelane::Data
