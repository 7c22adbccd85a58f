/*
 * Creates a playlist as a database record and saves it at once, without touching any view.
 */
#include "controller/app/LibraryPlaylistsPanel.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"

namespace Corvelane::Controller {

void LibraryPlaylistsPanel::createPlaylist(int kind, const std::string& name, bool)
{
    const auto database = m_database.lock();
    // Once the library is gone, the request is dropped without a log entry.
    if (!database) return;
    const bool smart = kind == kSmartPlaylist;
    // The playlist gets a raw pointer, so the locked `database` must outlive it.
    Data::Playlist playlist(database.get());
    playlist.type = smart ? Data::PlaylistType::smart : Data::PlaylistType::normal;
    playlist.title =
        name.empty() ? Util::localizedString(smart ? "PlaylistsPanelNewSmartPlaylist" : "PlaylistsPanelNewPlaylist")
                     : name;
    if (!playlist.save()) logMessage("Creating the playlist \"" + playlist.title + "\" failed", Util::LogError);
}

}  // namespace Corvelane::Controller
