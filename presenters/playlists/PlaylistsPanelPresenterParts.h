// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the playlists panel presenter share: the references and names of tree rows
// and the undoable change of one playlist column.
#pragma once

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/app/UndoStack.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Playlists {

// The reference of library playlist `id` (of the iTunes library's with `iTunes`).
PlaylistRef localPlaylistRef(std::int64_t id, bool iTunes = false);
// The reference and the name of a service's own row, above its playlists.
PlaylistRef serviceRootRef(Streaming::Service service);
std::string serviceRootName(Streaming::Service service);

// Sets one column of playlist `id` to `to` through `apply` (which may adjust the value it
// was given) and records the inverse, which sets it back to `from`. Only that column
// changes: edits made to the others since stay. Run by an action or its undo.
template <typename Value, typename Apply>
void setPlaylistColumnWithUndo(std::weak_ptr<Data::LibraryDatabase> weakDatabase, Controller::UndoStack& undo,
                               std::int64_t id, Value to, Value from, Apply apply)
{
    const auto database = weakDatabase.lock();
    Data::Playlist row(database.get());
    if (!database || !row.reload(id) || row.service || !apply(*database, row, to) || !row.save()) {
        undo.reportFailure();
        return;
    }
    undo.pushRedo([weakDatabase, &undo, id, to, from, apply] {
        setPlaylistColumnWithUndo(weakDatabase, undo, id, from, to, apply);
    });
}

}  // namespace Corvelane::Playlists
