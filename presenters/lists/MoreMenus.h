#pragma once
// Entries of the "more" menus that several list families share. Main thread.

#include "controller/lists/MenuItem.h"

#include <optional>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class ListModel;

// "MoreMenuAddToPlaylist" with the library's plain playlists (folders as submenus, left out
// when they hold none); choosing one adds the model's selection at that moment to it. None
// when the library holds no plain playlist or its playlists cannot be read.
std::optional<MenuItem> addToPlaylistMenuItem(ListModel& model, Data::LibraryDatabase* database);

}  // namespace Corvelane::Controller
