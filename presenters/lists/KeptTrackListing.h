// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kept reads of library track lists (KeptListings): the rows a remote client's new view of
// a list starts from while the library file is unchanged.

#include "library/playlists/Playlist.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/KeptListings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct LightTrackRows;

// What one read of a list gave: its record, its rows in order, the stored positions of a
// plain playlist in its own order, the figures of its header and its letters.
struct KeptTrackListing {
    Data::Playlist playlist;
    std::optional<std::vector<std::int64_t>> positions;
    bool sorted = false;
    // The sort the rows were read in.
    std::vector<Data::TrackSortDescriptor> sort;
    std::shared_ptr<const LightTrackRows> light;
    std::size_t count = 0;
    double seconds = 0.0;
    KeptIndexLetters letters;
};

// Which list a read is of: its kind, what it lists (a playlist, a genre, a folder) and the
// order it was read in.
struct KeptTrackListingKey {
    int contentKind = 0;
    std::int64_t playlistId = 0;
    std::string source;
    std::vector<Data::TrackSortDescriptor> sort;
    bool sortManual = false;
    bool operator==(const KeptTrackListingKey&) const = default;
};

// A client usually lists one view at a time; two let a second client's other list, or the
// same list in another order, stay beside it.
KeptListings<KeptTrackListingKey, KeptTrackListing>& keptTrackListings();

}  // namespace Corvelane::Controller
