// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The removal of chosen entries from a plain playlist, as its lists offer it: the warning
// (unless switched off), then the entries still present leave the playlist as one undoable
// edit named "DeleteTracks", or "CutTracks" for a cut. Main thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class ListModel;

// `entries` are (position, track id) pairs of playlist `playlistId`; they are checked again
// when the answer comes, so an entry that moved meanwhile is left alone. Without an
// application controller nothing is asked. The answer does nothing once `model` is gone;
// with the option ticked it stores "WarningIgnoreDeletePlaylistTrack".
void confirmAndRemovePlaylistEntries(ListModel& model, Data::LibraryDatabase* database,
                                     std::shared_ptr<Data::LibraryPreferences> preferences, std::int64_t playlistId,
                                     std::vector<std::pair<std::int64_t, std::int64_t>> entries, bool isCut);

}  // namespace Corvelane::Controller
