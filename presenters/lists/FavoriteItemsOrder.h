// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order of the favourite grids, which merge tiles of several sources and sort the merged
// list themselves: the element they sort, its sort values, the favourite-date and descriptor
// orders, and the albums grid's table from sort criterion and direction to one of them. The
// favourite radios grid sorts with the same orders.

#include "foundation/records/VignetteItem.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/sorting/TrackSortValues.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvelane::Platform {
class IcuCollator;
}

namespace Corvelane::Data {
class Album;
}

namespace Corvelane::Controller {

struct SortableVignetteItem {
    VignetteItem tile;
    // Made once per element while collecting: a comparison only compares bytes or numbers.
    Data::TrackSortValues sortValues;
    // Seconds since 1970; read only by the favourite-date order.
    std::optional<double> favoriteDate;
};

// Favourite date in the direction (an absent date is earlier than any), then the title key
// ascending (byte-wise; an absent key first) whatever the direction. A strict weak order.
struct FavoriteDateOrder {
    bool ascending = true;
    bool operator()(const SortableVignetteItem& first, const SortableVignetteItem& second) const;
};
FavoriteDateOrder favoriteDateOrder(bool ascending);

// The first descriptor that separates the two decides; none does: neither comes first.
struct DescriptorOrder {
    std::vector<Data::TrackSortDescriptor> descriptors;
    bool operator()(const SortableVignetteItem& first, const SortableVignetteItem& second) const;
};
DescriptorOrder descriptorOrder(std::vector<Data::TrackSortDescriptor> descriptors);

// The descriptors of the albums grid's criteria: 1 album title in the direction; 2 album
// artist, 3 release date, 4 composer, each in the direction and then the album title
// ascending. None for criterion 0 (the favourite date) and an empty list for any other
// criterion, which orders nothing: a criterion from outside never reads past the table.
std::optional<std::vector<Data::TrackSortDescriptor>> favoriteAlbumsSortDescriptors(std::int32_t criterion,
                                                                                     bool ascending);
// Sorts `items` in place by that table (not stable: equal elements end in any order). Any
// thread.
void sortFavoriteItems(std::vector<SortableVignetteItem>& items, std::int32_t criterion, bool ascending);
// The tiles alone, in that order, moved out of `items`. Any thread.
std::vector<VignetteItem> sortedFavoriteTiles(std::vector<SortableVignetteItem>& items, std::int32_t criterion,
                                              bool ascending);

// Fills the five sort values the favourite albums grid sorts by (title, album artists,
// composer, release date) and the favourite date. A library album in a collection without
// streaming albums gives its stored keys; in one with streaming albums, and for streaming
// albums, the keys are made with `collator` from the texts, so that every key of one
// collection comes from the same collator. Reads the album's artists and composer (a library
// album loads them: database thread or any thread that may wait for it).
// With `criterion`, only the values that criterion's order reads are made (the title key
// and the favourite date always): the others would cost an artist or composer load and a
// collation key each, for nothing.
void fillFavoriteAlbumSortValues(Data::Album& album, bool collectionHasStreamingAlbums,
                                 const Platform::IcuCollator* collator, SortableVignetteItem& item,
                                 std::optional<std::int32_t> criterion = std::nullopt);

}  // namespace Corvelane::Controller
