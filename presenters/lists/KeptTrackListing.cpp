// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/KeptTrackListing.h"

#include "presenters/lists/TrackRow.h"

#include <algorithm>

namespace Corvelane::Controller {

KeptListings<KeptTrackListingKey, KeptTrackListing>& keptTrackListings()
{
    static KeptListings<KeptTrackListingKey, KeptTrackListing> kept(2);
    return kept;
}

std::shared_ptr<const KeptTrackListing> keptTrackListingBroughtUpToDate(
    const std::shared_ptr<Data::LibraryDatabase>& database, const KeptTrackListingKey& key, const LibraryFileStamp& now,
    const KeptTrackListingChange& change)
{
    if (!database || !change) return nullptr;
    const auto outdated = keptTrackListings().findOutdated(database, key, now);
    if (!outdated || !outdated->listing->light) return nullptr;
    const auto written = database->committedRowsSince(outdated->mark);
    const auto mark = database->committedRowsMark();
    if (!written || !mark) return nullptr;
    const KeptTrackListing& old = *outdated->listing;
    const LightTrackRows& light = *old.light;
    Data::Playlist record = old.playlist;
    auto delta = change(old, *written, record);
    if (!delta) return nullptr;
    // The same texts in the same places (a play counted, a rating): the letters filed for the
    // old rows are the new rows' letters.
    bool sameTexts = delta->removed.size() == delta->inserted.size();
    for (std::size_t i = 0; sameTexts && i < delta->removed.size(); ++i)
        sameTexts = delta->inserted[i].first == delta->removed[i] - i &&
                    light.sortValue(delta->removed[i]) == delta->inserted[i].second.sortValue;
    auto fresh = std::make_shared<KeptTrackListing>();
    fresh->playlist = std::move(record);
    // Moved when written, not through one conditional expression beside the kept const ones,
    // which copies either.
    if (delta->positions) fresh->positions = std::move(delta->positions);
    else fresh->positions = old.positions;
    if (delta->entryRows) fresh->entryRows = std::move(delta->entryRows);
    else fresh->entryRows = old.entryRows;
    fresh->sorted = old.sorted;
    fresh->sort = old.sort;
    fresh->light = std::make_shared<const LightTrackRows>(light, std::move(*delta));
    fresh->sources = old.sources;
    if (delta->figures) {
        fresh->count = static_cast<std::size_t>(std::max(delta->figures->first, 0));
        fresh->seconds = delta->figures->second;
    } else {
        fresh->count = fresh->light->size();
        // Added up in the list's order, as a whole read adds them.
        for (std::size_t i = 0; i < fresh->light->size(); ++i) fresh->seconds += fresh->light->totalTime(i);
    }
    if (sameTexts)
        if (auto letters = old.letters.get()) fresh->letters.set(*letters);
    keptTrackListings().keep(database, key, now, now, fresh, *mark, outdated->ends);
    return fresh;
}

}  // namespace Corvelane::Controller
