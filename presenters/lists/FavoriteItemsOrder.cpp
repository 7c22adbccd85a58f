// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/FavoriteItemsOrder.h"

#include "foundation/text/TextFolding.h"
#include "library/albums/Album.h"

#include <algorithm>
#include <numeric>

namespace Corvelane::Controller {

namespace {

// Sorts favourite tiles on keys prepared beforehand. fillFavoriteAlbumSortValues writes an album's
// keys into the slots of its element; sortFavoriteItems and sortedFavoriteTiles then both take a
// list of positions from favoriteItemsOrder and move the elements, or just their tiles, once in
// that order. These numbers serve both as descriptor keys and as slot indexes, so the two uses
// must stay in step. Filling for one criterion and sorting by another would compare slots that
// were left empty.
constexpr std::size_t kFavoriteTitleSlot = 2;
constexpr std::int32_t kFavoriteAlbumTitleKey = 2;
constexpr std::int32_t kFavoriteAlbumArtistKey = 3;
constexpr std::int32_t kFavoriteComposerKey = 5;
constexpr std::int32_t kFavoriteReleaseDateKey = 15;

// Null when the slot is empty and also when it holds something other than text, so a caller treats
// both as a missing title.
const std::string* favoriteTitleKey(const SortableVignetteItem& item)
{
    const auto& slot = item.sortValues.values[kFavoriteTitleSlot];
    return slot ? std::get_if<std::string>(&*slot) : nullptr;
}

}  // namespace

bool FavoriteDateOrder::operator()(const SortableVignetteItem& first, const SortableVignetteItem& second) const
{
    const auto& a = first.favoriteDate;
    const auto& b = second.favoriteDate;
    // An absent date against 5.0 is earlier; 3.0 against 5.0 is earlier too. Equal dates, or two
    // absent ones, leave both flags false and fall through to the title.
    const bool aEarlier = (!a && b) || (a && b && *a < *b);
    const bool bEarlier = (a && !b) || (a && b && *b < *a);
    if (aEarlier || bEarlier) return ascending ? aEarlier : bEarlier;
    const std::string* x = favoriteTitleKey(first);
    const std::string* y = favoriteTitleKey(second);
    // With one title missing, that element comes first; with both missing the result is false in
    // either direction, as std::sort needs for equal elements.
    if (!x || !y) return !x && y;
    return *x < *y;  // byte-wise: char_traits<char> compares as unsigned bytes
}

FavoriteDateOrder favoriteDateOrder(bool ascending) { return FavoriteDateOrder{ascending}; }

bool DescriptorOrder::operator()(const SortableVignetteItem& first, const SortableVignetteItem& second) const
{
    return Data::TrackSortDescriptor::sortsBefore(descriptors, first.sortValues, second.sortValues);
}

DescriptorOrder descriptorOrder(std::vector<Data::TrackSortDescriptor> descriptors)
{
    return DescriptorOrder{std::move(descriptors)};
}

std::optional<std::vector<Data::TrackSortDescriptor>> favoriteAlbumsSortDescriptors(std::int32_t criterion,
                                                                                     bool ascending)
{
    const Data::TrackSortDescriptor titleAscending{kFavoriteAlbumTitleKey, true};
    switch (criterion) {
    case 0:
        // No value and an empty list differ: favoriteItemsOrder turns the first into the
        // favourite-date order and skips sorting for the second.
        return std::nullopt;
    case 1:
        return std::vector<Data::TrackSortDescriptor>{{kFavoriteAlbumTitleKey, ascending}};
    case 2:
        // Descending, this runs the artists from last to first while the titles within one artist
        // still run from first to last.
        return std::vector<Data::TrackSortDescriptor>{{kFavoriteAlbumArtistKey, ascending}, titleAscending};
    case 3:
        return std::vector<Data::TrackSortDescriptor>{{kFavoriteReleaseDateKey, ascending}, titleAscending};
    case 4:
        return std::vector<Data::TrackSortDescriptor>{{kFavoriteComposerKey, ascending}, titleAscending};
    default:
        return std::vector<Data::TrackSortDescriptor>{};
    }
}

namespace {

// An element carries a value for every sort key, so moving it costs far more than comparing
// two: the order is found on positions.
std::vector<std::size_t> favoriteItemsOrder(const std::vector<SortableVignetteItem>& items, std::int32_t criterion,
                                            bool ascending)
{
    // Positions start as 0, 1, 2 and so on. For titles C, A, B in ascending order they end as 1,
    // 2, 0: the element to take first is at 1. If nothing is sorted they stay as they started and
    // the input order survives.
    std::vector<std::size_t> positions(items.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    auto descriptors = favoriteAlbumsSortDescriptors(criterion, ascending);
    const auto by = [&](const auto& order) {
        std::sort(positions.begin(), positions.end(),
                  [&](std::size_t a, std::size_t b) { return order(items[a], items[b]); });
    };
    if (!descriptors) by(favoriteDateOrder(ascending));
    else if (!descriptors->empty()) by(descriptorOrder(std::move(*descriptors)));
    return positions;
}

}  // namespace

void sortFavoriteItems(std::vector<SortableVignetteItem>& items, std::int32_t criterion, bool ascending)
{
    const auto positions = favoriteItemsOrder(items, criterion, ascending);
    std::vector<SortableVignetteItem> sorted;
    sorted.reserve(items.size());
    // Each position occurs exactly once, so no element is moved from twice.
    for (const std::size_t position : positions) sorted.push_back(std::move(items[position]));
    items.swap(sorted);
}

std::vector<VignetteItem> sortedFavoriteTiles(std::vector<SortableVignetteItem>& items, std::int32_t criterion,
                                              bool ascending)
{
    const auto positions = favoriteItemsOrder(items, criterion, ascending);
    std::vector<VignetteItem> tiles;
    tiles.reserve(items.size());
    // Only the tile leaves the element: `items` keeps its length and sort values, but its tiles
    // are moved from and must not be shown afterwards.
    for (const std::size_t position : positions) tiles.push_back(std::move(items[position].tile));
    return tiles;
}

void fillFavoriteAlbumSortValues(Data::Album& album, bool collectionHasStreamingAlbums,
                                 const Platform::IcuCollator* collator, SortableVignetteItem& item,
                                 std::optional<std::int32_t> criterion)
{
    // Without a criterion every value is wanted. Criterion 1 wants none of the three listed here,
    // which leaves the title key and the favourite date.
    const auto wanted = [&](std::int32_t key) {
        if (!criterion) return true;
        switch (key) {
        case kFavoriteAlbumArtistKey: return *criterion == 2;
        case kFavoriteReleaseDateKey: return *criterion == 3;
        case kFavoriteComposerKey: return *criterion == 4;
        default: return true;
        }
    };
    auto& values = item.sortValues.values;
    const bool local = album.type == Data::AlbumType::library;
    const bool stored = local && !collectionHasStreamingAlbums;
    const auto slot = [&](std::int32_t key) -> std::optional<Data::TrackSortValues::Value>& {
        return values[static_cast<std::size_t>(key)];
    };
    // Title.
    if (stored)
        slot(kFavoriteAlbumTitleKey) = album.sortBinaryTitle;
    else
        slot(kFavoriteAlbumTitleKey) = Util::collationKey(local ? album.title : album.sortTitle, collator);
    // Album artists.
    slot(kFavoriteAlbumArtistKey).reset();
    // The slot was cleared just before, so an element filled a second time keeps no value from the
    // earlier fill when this one is not wanted or not available.
    if (wanted(kFavoriteAlbumArtistKey)) {
        if (stored) {
            if (album.sortBinaryAlbumArtists) slot(kFavoriteAlbumArtistKey) = *album.sortBinaryAlbumArtists;
        } else if (local) {
            std::string names;
            // Artists A and B become "A, B". The separator depends on the text so far, so an empty
            // name at the start adds none.
            for (const Data::Artist& artist : album.artists()) names += (names.empty() ? "" : ", ") + artist.name;
            if (!names.empty()) slot(kFavoriteAlbumArtistKey) = Util::collationKey(names, collator);
        } else if (album.sortBinaryAlbumArtists) {
            // For a streaming album this field is the text given to the collator; for a stored
            // library album above it is already the finished key.
            slot(kFavoriteAlbumArtistKey) = Util::collationKey(*album.sortBinaryAlbumArtists, collator);
        }
    }
    // Composer.
    slot(kFavoriteComposerKey).reset();
    // The test comes before composer() is called, so an unwanted composer is not even asked for.
    if (wanted(kFavoriteComposerKey)) {
        if (const auto composer = album.composer()) {
            if (stored)
                slot(kFavoriteComposerKey) = composer->sortBinaryName;
            else
                slot(kFavoriteComposerKey) =
                    Util::collationKey(local ? composer->name : composer->sortBinaryName, collator);
        }
    }
    // Release date.
    slot(kFavoriteReleaseDateKey).reset();
    if (wanted(kFavoriteReleaseDateKey) && album.releaseDate)
        slot(kFavoriteReleaseDateKey) = static_cast<double>(*album.releaseDate);
    // A missing date becomes 0.0, so such an album ties with one dated 0.0 and the title decides;
    // it does not count as absent in FavoriteDateOrder.
    item.favoriteDate = album.favoritedDate.value_or(0.0);
}

}  // namespace Corvelane::Controller
