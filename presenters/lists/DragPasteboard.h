// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a drag out of a list puts on the drag pasteboard, as JSON: the dragged tracks (a
// track table writes library tracks by reference), the dragged table rows, or one playlist.

#include "controller/lists/Pasteboard.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class TracksListModel;
class VignettesListModel;

// The dragged playlist entry: only these four values travel.
struct DraggedPlaylist {
    int type = 0;
    std::optional<std::int64_t> playlistId;
    std::optional<int> streamingService;
    std::string streamingId;
};

// A drag of table rows: false, writing nothing, when no row stands for a track. Main thread.
bool writeTableDrag(TracksListModel& model, const std::vector<std::size_t>& rows, Pasteboard& pasteboard);
// A drag of grid tiles: only a drag of exactly one tile is written, with the tile's tracks
// once they have come (VignettesListModel::tracksAtHand). Main thread.
bool writeGridDrag(VignettesListModel& model, const std::vector<std::size_t>& indexes, Pasteboard& pasteboard);
void writePlaylistDrag(const DraggedPlaylist& playlist, Pasteboard& pasteboard);

// The readers: tracks that the track reader refuses are left out; anything that is not the
// expected JSON gives nothing. Any thread.
std::vector<Data::Track> readDraggedTracks(const Pasteboard& pasteboard, Data::LibraryDatabase* database);
std::vector<std::size_t> readDraggedRows(const Pasteboard& pasteboard);
std::optional<DraggedPlaylist> readDraggedPlaylist(const Pasteboard& pasteboard);

}  // namespace Corvelane::Controller
