// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the playlists outline as the view draws it, and the record of a dragged
// playlist: a plain copy of a tree node with the row's height and marks.

#include "foundation/records/StreamingService.h"
#include "library/playlists/Playlist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Playlists {

struct PlaylistsItem {
    Data::PlaylistType type = Data::PlaylistType::normal;
    std::string name;
    double cellHeight = 18.0;
    std::optional<Streaming::Service> streamingService;
    std::string streamingId;  // kinds 3 and 4
    bool expanded = false;
    // The library playlist (kinds 0 to 2) or the iTunes playlist's persistent id (12, 13).
    std::optional<std::int64_t> playlistId;
    bool hasShortcut = false;
    bool isCreatingPlaylist = false;  // the placeholder of a playlist being named
    std::vector<PlaylistsItem> children;

    bool operator==(const PlaylistsItem&) const = default;
};

}  // namespace Corvelane::Playlists
