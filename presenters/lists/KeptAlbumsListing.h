// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A kept read of a library albums grid (KeptListings): the tiles a remote client's new view of
// the grid starts from while the library file is unchanged.

#include "foundation/records/VignetteItem.h"
#include "library/albums/LibraryAlbumList.h"
#include "presenters/lists/GridSections.h"
#include "library/playlists/Playlist.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/KeptListings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Corvelane::Controller {

// What one read of a grid gave: its record, its tiles and groups in order, the figures of its
// header and its letters.
struct KeptAlbumsListing {
    Data::Playlist playlist;
    std::vector<VignetteItem> items;
    std::vector<VignetteSection> sections;
    std::int64_t trackCount = 0;
    double totalDuration = 0.0;
    // The sort the tiles were read in: as the grid was asked for, and as read (a grid's own
    // order added).
    std::vector<Data::TrackSortDescriptor> sort;
    std::vector<Data::TrackSortDescriptor> readSort;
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

}  // namespace Corvelane::Controller
