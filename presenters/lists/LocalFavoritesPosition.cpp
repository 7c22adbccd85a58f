#include "presenters/lists/LocalFavoritesPosition.h"

#include "library/playlists/Playlist.h"

#include <stdexcept>

namespace Corvelane::Controller {

bool storeLocalFavoritesPosition(Data::LibraryDatabase& database, std::int32_t viewType, int index)
{
    if (index < 0) return false;
    try {
        Data::Playlist favorites = Data::Playlist::localFavorites(database);
        favorites.viewType = viewType;
        favorites.viewScrollPosition = index;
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
