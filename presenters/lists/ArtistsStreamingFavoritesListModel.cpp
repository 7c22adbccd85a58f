// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ArtistsStreamingFavoritesListModel.h"

#include "foundation/strings/InfoLines.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ArtistsFavoritesListModel.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Controller {

// Without preferences the defaults stay: criterion 0, not ascending.
ArtistsStreamingFavoritesListModel::ArtistsStreamingFavoritesListModel(
    AppController* appController, ListModelMode mode, Streaming::Service service,
    std::shared_ptr<Data::LibraryDatabase> database, std::shared_ptr<Data::LibraryPreferences> preferences,
    ClientLookup client)
    : ArtistsListModel(appController, mode), m_database(std::move(database)), m_client(std::move(client))
{
    // The parameter hides the member of the same name, hence the explicit this.
    this->service = service;
    if (preferences) {
        sortCriterion = preferences->getLocalFavoriteArtistsSortCriteria();
        sortAscending = preferences->getLocalFavoriteArtistsSortAscending();
    }
}

void ArtistsStreamingFavoritesListModel::fetchItems(std::function<void(bool)> done)
{
    // Everything the worker needs is taken here, on the main thread that alone writes it; the
    // registry makes clients on the main thread only.
    auto client = m_client ? m_client() : nullptr;
    // The failure is reported at once, before this call returns, and the breadcrumb is left as it
    // was.
    if (!client) {
        items.clear();
        totalCount = 0;
        return done(false);
    }
    // At least 400 pixels: 150 points at scale 2 give 300 and so 400, while 300 points at scale
    // 1.5 give 450.
    const auto pixels = static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
    const int criterion = sortCriterion;
    const bool ascending = sortAscending;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The captured client and database stay alive until the worker has finished, even if the model
    // goes first.
    Dispatch::runAsync([weak, done, client, pixels, criterion, ascending, database = m_database] {
        // Shared, so that the worker can hand the finished tiles to the main thread without
        // copying them.
        auto tiles = std::make_shared<std::vector<ArtistItem>>(streamingFavoriteArtistTiles(*client, pixels, database.get()));
        // This grid shows no index letters.
        for (auto& tile : *tiles) tile.sortName.clear();
        ArtistsFavoritesListModel::sortFavorites(*tiles, criterion, ascending);
        Dispatch::runOnMain([weak, done, tiles] {
            auto alive = std::static_pointer_cast<ArtistsStreamingFavoritesListModel>(weak.lock());
            // With the model gone the tiles are dropped and done is not called.
            if (!alive) return;
            // The worker no longer touches the tiles here, so they can be moved out. The count is
            // taken from the grid afterwards, since the moved vector no longer holds them.
            alive->items = std::move(*tiles);
            alive->totalCount = alive->items.size();
            alive->onBreadcrumbChanged({Util::infoLineArtists(static_cast<std::int64_t>(alive->totalCount))});
            done(true);
        });
    });
}

}  // namespace Corvelane::Controller
