// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/LocalFavoritesPosition.h"

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"

#include <stdexcept>

namespace Corvelane::Controller {

bool saveViewStateQuietly(Data::LibraryDatabase& database, Data::Playlist& playlist)
{
    // A scroll position is no change anyone follows: its row goes out with the next
    // publication instead of waking every listener by itself.
    struct QuietCommit {
        Data::LibraryDatabase& database;
        explicit QuietCommit(Data::LibraryDatabase& database) : database(database) { database.suspendCommitSignal(); }
        ~QuietCommit() { database.resumeCommitSignal(); }
    };
    const QuietCommit quiet(database);
    return playlist.save();
}

bool storeListPosition(Data::LibraryDatabase& database, const PositionPlaylist& playlist, std::int32_t viewType,
                       int index, PositionWrite write)
{
    if (index < 0) return false;
    if (write == PositionWrite::behind) {
        // Left for another page: the row is read, and the place kept, on the database thread
        // behind what waits there, so that the page opened meanwhile (while the start's check
        // or a synchronisation keeps that thread busy) waits for neither.
        try {
            database.runAsync([&database, playlist, viewType, index] {
                try {
                    Data::Playlist kept = playlist(database);
                    if (kept.viewType != viewType || kept.viewScrollPosition != index) kept.keepPlace(viewType, index);
                } catch (const std::exception&) {
                    // The place stays as stored.
                }
            });
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    try {
        Data::Playlist kept = playlist(database);
        // The record was just read from the file: a list left where it was stored has nothing
        // to write, and a commit costs its syncs on the disk (up to a tenth of a second on a
        // busy one) while the page being opened waits for them.
        if (kept.viewType == viewType && kept.viewScrollPosition == index) return true;
        kept.viewType = viewType;
        kept.viewScrollPosition = index;
        return saveViewStateQuietly(database, kept);
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t listPosition(Data::LibraryDatabase& database, const PositionPlaylist& playlist, std::int32_t viewType)
{
    try {
        const Data::Playlist kept = playlist(database);
        if (kept.viewType != viewType || kept.viewScrollPosition < 0) return 0;
        return static_cast<std::size_t>(kept.viewScrollPosition);
    } catch (const std::exception&) {
        return 0;
    }
}

bool storeLocalFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType, int index, PositionWrite write)
{
    return storeListPosition(database, &Data::Playlist::localFavorites, viewType, index, write);
}

std::size_t localFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType)
{
    return listPosition(database, &Data::Playlist::localFavorites, viewType);
}

}  // namespace Corvelane::Controller
