// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/KeptAlbumsListing.h"

#include "library/db/LibraryDatabase.h"
#include "library/predicates/FilterBrowser.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace Corvelane::Controller {

std::vector<VignetteSection> albumGridSections(const std::vector<VignetteItem>& tiles)
{
    std::vector<VignetteSection> sections;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Headed by what the user knows the group as (an artist's name, not the key bytes the
        // grid sorts by, nor a composer's row number).
        const std::string& value = tiles[i].groupingKeyValue;
        if (sections.empty() || sections.back().heading != value)
            sections.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(i), value});
        sections.back().end = static_cast<std::int64_t>(i + 1);
    }
    return sections;
}

KeptListings<KeptAlbumsKey, KeptAlbumsListing>& keptAlbumsListings()
{
    static KeptListings<KeptAlbumsKey, KeptAlbumsListing> kept(2);
    return kept;
}

bool keptAlbumsStillUnderRule(Data::LibraryDatabase& database, const KeptAlbumsListing& listing)
{
    if (!listing.agesAlone || listing.firstAdded == 0) return true;
    const std::vector<std::int64_t> first{listing.firstAdded};
    return Data::firstAddedUnderRule(listing.playlist, Data::FilterBrowser::combinedCriteria(listing.playlist.filterBrowser),
                                     database, &first) == listing.firstAdded;
}

std::shared_ptr<const KeptAlbumsListing> keptAlbumsBroughtUpToDate(const std::shared_ptr<Data::LibraryDatabase>& database,
                                                                   const KeptAlbumsKey& key, const LibraryFileStamp& now)
{
    // The stamp of the file the journal is read from: a write since `now` is among its rows.
    const auto stamp = libraryFileStamp(*database);
    if (!stamp) return nullptr;
    auto outdated = keptAlbumsListings().findOutdated(database, key, now);
    auto state = outdated ? outdated->listing->state() : nullptr;
    if (!state) return nullptr;
    const auto written = database->committedRowsSince(outdated->mark);
    const auto mark = database->committedRowsMark();
    if (!written || !mark) return nullptr;
    const KeptAlbumsListing& old = *outdated->listing;
    const auto filter = Data::FilterBrowser::combinedCriteria(old.playlist.filterBrowser);
    bool ownRecord = false;
    auto change = Data::albumTilesChange(old.playlist, filter, old.readSort, key.grouped, key.subtitle, key.locations,
                                         key.services, old.items, *state, *written, *database, ownRecord);
    if (!change) return nullptr;
    // Nothing the grid shows was written (a play, a rating, a retitle): the same read, of the
    // file as it is now.
    if (!change->tilesChanged && !change->stateChanged && !ownRecord) {
        keptAlbumsListings().keep(database, key, *stamp, *stamp, outdated->listing, *mark, outdated->ends);
        return outdated->listing;
    }
    auto fresh = std::make_shared<KeptAlbumsListing>();
    fresh->playlist = old.playlist;
    if (ownRecord) {
        // Its place and view are kept in the record too: only another rule or filter is
        // another grid.
        const auto text = [](const std::optional<Data::Predicate>& predicate) {
            return predicate ? Data::Predicate::toJsonText(*predicate) : std::string();
        };
        Data::Playlist record(database.get());
        if (!record.reload(key.playlistId) || record.type != old.playlist.type
            || record.predicateText != old.playlist.predicateText
            || text(Data::FilterBrowser::combinedCriteria(record.filterBrowser)) != text(filter))
            return nullptr;
        fresh->playlist = std::move(record);
    }
    // The tiles written are moved in; unchanged ones are shared with the grid this replaces.
    if (change->tilesChanged) {
        fresh->items = std::move(change->tiles);
        fresh->sections = key.grouped ? albumGridSections(fresh->items) : old.sections;
    } else {
        fresh->items = old.items;
        fresh->sections = old.sections;
    }
    fresh->trackCount = old.trackCount;
    fresh->totalDuration = old.totalDuration;
    if (change->totalsChanged) {
        const auto [count, seconds] = Data::libraryTracksCountAndDuration(fresh->playlist, filter, *database);
        fresh->trackCount = std::max<std::int64_t>(count, 0);
        fresh->totalDuration = seconds;
    }
    fresh->sort = old.sort;
    fresh->readSort = old.readSort;
    fresh->agesAlone = old.agesAlone;
    fresh->firstAdded = change->state.firstAdded;
    fresh->setState(std::make_shared<const Data::AlbumTilesState>(std::move(change->state)));
    if (!change->tilesChanged)
        if (auto letters = old.letters.get()) fresh->letters.set(*letters);
    keptAlbumsListings().keep(database, key, *stamp, *stamp, fresh, *mark, outdated->ends);
    // The grid this one replaces is let go on the pool: freeing every tile of a large grid and
    // its values was a share of what the new view's first slice waited for.
    Dispatch::runAsync([replaced = std::move(outdated->listing), state = std::move(state)] {});
    return fresh;
}

}  // namespace Corvelane::Controller
