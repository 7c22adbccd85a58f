// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last read of a library track list a remote client asked for, kept until the library
// file next changes: each new view of the same list (a client coming back to it, another
// client) starts from it, so that its first slice reads what the slice holds rather than the
// whole list again. A whole library's light rows are a few megabytes; only a couple are kept.

#include "controller/lists/ListModel.h"
#include "library/playlists/Playlist.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

struct LightTrackRows;

// What one read of a list gave: its record, its rows in order, the stored positions of a
// plain playlist in its own order, and the figures of its header. The index letters are
// filled by the first list that files the rows (they depend only on the rows and their sort).
struct KeptTrackListing {
    Data::Playlist playlist;
    std::optional<std::vector<std::int64_t>> positions;
    bool sorted = false;
    // The sort the rows were read in.
    std::vector<Data::TrackSortDescriptor> sort;
    std::shared_ptr<const LightTrackRows> light;
    std::size_t count = 0;
    double seconds = 0.0;

    // The letters once a list has filed the rows; none before.
    std::optional<std::vector<IndexLetter>> indexLetters() const;
    void setIndexLetters(const std::vector<IndexLetter>& letters) const;

private:
    mutable std::mutex m_lettersMutex;
    mutable std::optional<std::vector<IndexLetter>> m_letters;
};

// Which list a read is of: the playlist and the order it was read in.
struct KeptTrackListingKey {
    std::int64_t playlistId = 0;
    std::vector<Data::TrackSortDescriptor> sort;
    bool sortManual = false;
    bool operator==(const KeptTrackListingKey&) const = default;
};

// What the file is now, as a kept read is stamped with: none inside a transaction (its writes
// are not the file's yet). Database thread.
struct TrackListingStamp {
    std::int64_t totalChanges = -1;
    std::uint32_t dataVersion = 0;
    bool operator==(const TrackListingStamp&) const = default;
};
std::optional<TrackListingStamp> trackListingStamp(Data::LibraryDatabase& database);

// The listing of `key` read from `database` while the file is as it is now; null when there
// is none, or inside a transaction. Database thread.
std::shared_ptr<const KeptTrackListing> keptTrackListing(const std::shared_ptr<Data::LibraryDatabase>& database,
                                                         const KeptTrackListingKey& key);
// Keeps `listing` as the read of `key`; `stamp` is what trackListingStamp gave before the read
// began, so that a write by another connection during the read leaves nothing kept. Database
// thread.
void keepTrackListing(const std::shared_ptr<Data::LibraryDatabase>& database, const KeptTrackListingKey& key,
                      TrackListingStamp stamp, std::shared_ptr<const KeptTrackListing> listing);

}  // namespace Corvelane::Controller
