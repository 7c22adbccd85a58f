#pragma once
// The album grid of a browse page: every album of the local library, or the albums of a
// plain playlist or of a folder of plain playlists, sorted by track sort descriptors and
// optionally one tile per album and group value (genre, album artist, year ...).
// Smart playlists and filter predicates are not handled here yet: such a source yields no
// tiles.

#include "foundation/records/StreamingService.h"
#include "foundation/records/VignetteItem.h"
#include "library/playlists/Playlist.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// Fills `items` (emptied first) in display order. `artistKind` 0 shows album artists, 1
// composers. Tiles of reachable locations (and of usable services, in playlists) are
// playable. Any thread (blocks on the database thread).
void queryLibraryItems(const std::optional<Playlist>& playlist,
                       const std::optional<std::vector<TrackSortDescriptor>>& sortDescriptors, bool grouped,
                       int artistKind, LibraryDatabase& database, const std::set<std::string>& availableLocations,
                       const std::set<Streaming::Service>& availableServices,
                       std::vector<Controller::VignetteItem>& items);

}  // namespace Corvelane::Data
