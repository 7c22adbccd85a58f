#include "presenters/lists/LocalFavoritesPosition.h"

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"

#include <stdexcept>

namespace Corvelane::Controller {

bool storeLocalFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType, int index)
{
    if (index < 0) return false;
    // A scroll position is no change anyone follows: its row goes out with the next
    // publication instead of waking every listener by itself. The signal comes back also
    // when the save fails.
    struct QuietCommit {
        Data::LibraryDatabase& database;
        explicit QuietCommit(Data::LibraryDatabase& database) : database(database) { database.suspendCommitSignal(); }
        ~QuietCommit() { database.resumeCommitSignal(); }
    };
    try {
        Data::Playlist favorites = Data::Playlist::localFavorites(database);
        favorites.viewType = viewType;
        favorites.viewScrollPosition = index;
        const QuietCommit quiet(database);
        return favorites.save();
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t localFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType)
{
    try {
        const Data::Playlist favorites = Data::Playlist::localFavorites(database);
        if (favorites.viewType != viewType || favorites.viewScrollPosition < 0) return 0;
        return static_cast<std::size_t>(favorites.viewScrollPosition);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace Corvelane::Controller
