// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entries of the "more" menus that several list families share. Main thread.

#include "controller/lists/MenuItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class ListModel;
class LocalPlayQueue;
class PlayQueue;

// The player's own queue behind `queue`, which "play next" and "add to play queue" change;
// nullptr for none or an iTunes queue, which the player does not edit.
LocalPlayQueue* ownPlayQueue(const std::shared_ptr<PlayQueue>& queue);

// "MoreMenuAddToPlaylist" with the library's plain playlists (folders as submenus, left out
// when they hold none), `leftOut` (the playlist the panel shows) skipped; choosing one adds
// the model's selection at that moment to it. None when the library holds no other plain
// playlist or its playlists cannot be read. The playlists are the ones the model's playlists
// panel holds once it has read them (the menu is built after every fill of a list, and the
// database thread may be busy for long); without one they are read from the database.
std::optional<MenuItem> addToPlaylistMenuItem(ListModel& model, Data::LibraryDatabase* database,
                                              std::optional<std::int64_t> leftOut = std::nullopt);
// The same entry whose playlists call `add` with their id, taken from the model's panel as above.
std::optional<MenuItem> addToPlaylistMenuItem(const ListModel& model, Data::LibraryDatabase* database,
                                              std::optional<std::int64_t> leftOut,
                                              const std::function<void(std::int64_t playlistId)>& add);
// The same entry whose playlists call `add` with their id, read from the database (waits for
// its thread).
std::optional<MenuItem> addToPlaylistMenuItem(Data::LibraryDatabase* database, std::optional<std::int64_t> leftOut,
                                              const std::function<void(std::int64_t playlistId)>& add);

}  // namespace Corvelane::Controller
