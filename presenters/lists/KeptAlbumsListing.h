// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A kept read of a library albums grid (KeptListings): the tiles a remote client's new view of
// the grid starts from while the library file is unchanged.

#include "foundation/records/StreamingService.h"
#include "foundation/records/VignetteItem.h"
#include "library/albums/LibraryAlbumList.h"
#include "presenters/lists/GridSections.h"
#include "library/playlists/Playlist.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/KeptListings.h"
#include "presenters/lists/SharedTiles.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// What one read of a grid gave: its record, its tiles and groups in order, the figures of its
// header and its letters.
struct KeptAlbumsListing {
    Data::Playlist playlist;
    // Shared with every view given this read: never changed once kept.
    SharedTiles<VignetteItem> items;
    std::vector<VignetteSection> sections;
    std::int64_t trackCount = 0;
    double totalDuration = 0.0;
    // The sort the tiles were read in: as the grid was asked for, and as read (a grid's own
    // order added).
    std::vector<Data::TrackSortDescriptor> sort;
    std::vector<Data::TrackSortDescriptor> readSort;
    // A grid the clock ages alone (the recently added albums): kept with no end, it serves a
    // view only while the track of it added first (0: none) is still under its rule.
    bool agesAlone = false;
    std::int64_t firstAdded = 0;
    // What takes the library's later writes in, for a grid that can: read after the tiles,
    // behind the read that answers the page. Any thread.
    std::shared_ptr<const Data::AlbumTilesState> state() const
    {
        const std::lock_guard lock(m_stateMutex);
        return m_state;
    }
    void setState(std::shared_ptr<const Data::AlbumTilesState> state) const
    {
        const std::lock_guard lock(m_stateMutex);
        m_state = std::move(state);
    }
    KeptIndexLetters letters;

private:
    mutable std::mutex m_stateMutex;
    mutable std::shared_ptr<const Data::AlbumTilesState> m_state;
};

// Which grid a read is of: everything its tiles depend on besides the file.
struct KeptAlbumsKey {
    std::int64_t playlistId = 0;
    Data::PlaylistType type = Data::PlaylistType::normal;
    std::vector<Data::TrackSortDescriptor> sort;
    bool grouped = false;
    std::int32_t subtitle = 0;
    std::set<std::string> locations;
    std::set<Streaming::Service> services;
    bool operator==(const KeptAlbumsKey&) const = default;
};

// The groups of a grouped grid's `tiles`: each run of tiles of one group value.
std::vector<VignetteSection> albumGridSections(const std::vector<VignetteItem>& tiles);

// A client usually lists one grid at a time; two let a second client's other grid, or the
// same grid in another order, stay beside it.
KeptListings<KeptAlbumsKey, KeptAlbumsListing>& keptAlbumsListings();

// Whether the kept `listing` still holds what its rule holds as the clock reads now: a grid the
// clock ages alone serves no view once the first of its tracks added has left the rule. Database
// thread.
bool keptAlbumsStillUnderRule(Data::LibraryDatabase& database, const KeptAlbumsListing& listing);

// The kept read of `key` from before the library's own last writes, brought up to date with
// them, kept in its place and returned: the albums the writes touched are read again and put
// in place, the figures read again only when a track's album, rule or length changed, so that
// a play, a rating or a retag costs a new view what it changed rather than every album.
// Null when there is none, or the grid must be read again (Data::albumTilesChange, or its own
// rule or filter was written). Database thread.
std::shared_ptr<const KeptAlbumsListing> keptAlbumsBroughtUpToDate(const std::shared_ptr<Data::LibraryDatabase>& database,
                                                                   const KeptAlbumsKey& key, const LibraryFileStamp& now);

}  // namespace Corvelane::Controller
