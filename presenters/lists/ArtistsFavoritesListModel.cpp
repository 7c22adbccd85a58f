// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ArtistsFavoritesListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/InfoLines.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/SortKeys.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// The local favourites playlist keeps one scroll position; the view type says whose it is.
constexpr std::int32_t kArtistsViewType = 4;

}  // namespace

// Works on a copy of the client's cached artists, so building picture addresses and sort keys does
// not hold the mutex other threads need. The tiles come back unsorted; fetchItems joins those of
// the signed-in services, adds the library's and sorts them together.
std::vector<ArtistItem> streamingFavoriteArtistTiles(Streaming::StreamingServiceClient& client, std::uint64_t pixels,
                                                     const Data::LibraryDatabase* database)
{
    std::vector<Data::Artist> cached;
    {
        std::lock_guard lock(client.favoritesMutex);
        cached = client.favoriteArtists;
    }
    std::vector<ArtistItem> tiles;
    tiles.reserve(cached.size());
    const auto service = client.serviceId();
    for (const auto& artist : cached) {
        ArtistItem tile;
        tile.objectSource = artist.objectSource;
        tile.service = service;
        tile.id = artist.streamingId;
        tile.name = artist.name;
        tile.imageUri = artist.imageUrl(pixels, pixels);
        tile.favoritedDate = artist.favoritedDate;
        tile.sortName = artist.sortName;
        // An empty key compares less than any other, so artists without a sort name come first
        // when sorting by name ascending.
        tile.sortKey = artist.sortName.empty() ? std::string() : Data::librarySortKey(database, artist.sortName);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

ArtistsFavoritesListModel::ArtistsFavoritesListModel(AppController* appController, ListModelMode mode,
                                                     std::shared_ptr<Data::LibraryDatabase> database,
                                                     std::shared_ptr<Data::LibraryPreferences> preferences,
                                                     SignedInClients clients)
    : ArtistsListModel(appController, mode), m_database(std::move(database)), m_preferences(std::move(preferences)),
      m_clients(std::move(clients))
{
    // Without preferences the defaults of the class stay: criterion 0, descending, which is newest
    // favourite first.
    if (m_preferences) {
        sortCriterion = m_preferences->getLocalFavoriteArtistsSortCriteria();
        sortAscending = m_preferences->getLocalFavoriteArtistsSortAscending();
    }
}

ArtistsFavoritesListModel::~ArtistsFavoritesListModel()
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void ArtistsFavoritesListModel::sortFavorites(std::vector<ArtistItem>& tiles, int criterion, bool ascending)
{
    // Descending swaps the operands rather than negating the result. A negated comparison would
    // call equal keys smaller than each other, which std::stable_sort does not allow.
    if (criterion == 1) {
        std::stable_sort(tiles.begin(), tiles.end(), [ascending](const ArtistItem& a, const ArtistItem& b) {
            return ascending ? a.sortKey < b.sortKey : b.sortKey < a.sortKey;
        });
        return;
    }
    // Any other criterion leaves the tiles in the order they were gathered.
    if (criterion != 0) return;
    std::stable_sort(tiles.begin(), tiles.end(), [ascending](const ArtistItem& a, const ArtistItem& b) {
        if (a.favoritedDate != b.favoritedDate) {
            // The dates differ here, so exactly one is missing. For dates 3, none and 7 the
            // ascending order is none, 3, 7 and the descending order 7, 3, none.
            if (!a.favoritedDate || !b.favoritedDate) return ascending ? !a.favoritedDate : !b.favoritedDate;
            return ascending ? *a.favoritedDate < *b.favoritedDate : *a.favoritedDate > *b.favoritedDate;
        }
        // Equal dates, or two missing ones, fall back to the name, which runs upwards in both
        // directions.
        return a.sortKey < b.sortKey;
    });
}

void ArtistsFavoritesListModel::startLoading()
{
    // A one-off remote request does not follow the library. The kept id stops a repeated start
    // from registering a second listener.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<ArtistsFavoritesListModel&>(*self).libraryChanged(changes);
        });
    }
    ArtistsListModel::startLoading();
}

void ArtistsFavoritesListModel::close(bool saveState)
{
    // Detached before the position is written, so the model no longer hears of changes while it
    // closes.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    // No tile in view: the stored position stays as it was rather than pointing past the grid.
    if (mode == ListModelMode::App && saveState && view && view->grid && !view->grid->visibleItemIndexes().empty())
        m_storePosition(static_cast<int>(firstVisibleItem()), PositionWrite::behind);
    // The view goes last, because the position stored above is read from its grid.
    if (mode == ListModelMode::App) destroyView();
}

void ArtistsFavoritesListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    // An empty choice keeps the current order. Of several criteria only the first is used.
    if (criteria.empty()) return;
    sortCriterion = static_cast<int>(criteria.front().criterion);
    sortAscending = criteria.front().ascending;
    // Only the app's own list reloads at once; in the other modes the change is just marked in
    // reloadNeeded.
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

// Gathers the streaming tiles first, then the library's, sorts them as one list and hands the
// result to the main thread. The whole list arrives in one go, which is why fetchNextPage has
// nothing to do.
void ArtistsFavoritesListModel::fetchItems(std::function<void(bool)> done)
{
    if (!m_database) return done(false);
    // Taken here, on the main thread that alone writes them.
    const int criterion = sortCriterion;
    const bool ascending = sortAscending;
    const auto pixels = static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
    std::weak_ptr<ListModel> weak = weak_from_this();
    Util::postTask(Util::TaskQueue::global, [weak, done, criterion, ascending, pixels, database = m_database,
                                             clients = m_clients] {
        // Spares the gathering for a list that is already gone. The model may still go away later,
        // so the main-thread task checks again.
        if (weak.expired()) return;
        std::vector<ArtistItem> tiles;
        for (const auto& client : clients ? clients() : std::vector<std::shared_ptr<Streaming::StreamingServiceClient>>{}) {
            for (auto& tile : streamingFavoriteArtistTiles(*client, pixels, database.get()))
                tiles.push_back(std::move(tile));
        }
        // Taken before any library tile is added, so it tells whether there is at least one
        // streaming favourite.
        const bool mixed = !tiles.empty();
        database->runSync([&] {
            std::vector<Data::FavoriteArtistRow> rows;
            // The rows are asked for in the wanted order, but they land behind the streaming
            // tiles, so the joined list still needs sortFavorites.
            Data::FavoritesQueries::favoriteArtistRows(*database, criterion, ascending, rows);
            for (const auto& row : rows) {
                Data::Artist artist(database.get());
                // A row gone meanwhile is left out.
                if (!artist.load(row.artistId)) continue;
                ArtistItem tile;
                tile.objectSource = artist.objectSource;
                tile.id = row.artistId;
                tile.name = artist.name;
                tile.imageUri = artist.image_id ? "localdb://image/" + std::to_string(*artist.image_id)
                                                : "localdb://artistimage/" + std::to_string(row.artistId);
                tile.favoritedDate = row.favoritedDate;
                // Beside streaming artists both kinds sort on keys made the same way.
                tile.sortName = mixed ? artist.name : artist.sortName;
                // Keys made in different ways do not compare meaningfully. A library-only list can
                // use the stored binary key; a mixed one computes the key from the name, as for
                // the streaming tiles.
                tile.sortKey = mixed ? Data::librarySortKey(database.get(), artist.name) : artist.sortBinaryName;
                tiles.push_back(std::move(tile));
            }
        });
        sortFavorites(tiles, criterion, ascending);
        auto sorted = std::make_shared<std::vector<ArtistItem>>(std::move(tiles));
        Util::postTask(Util::TaskQueue::main, [weak, done, sorted] {
            auto alive = std::static_pointer_cast<ArtistsFavoritesListModel>(weak.lock());
            if (!alive) return;
            alive->items = std::move(*sorted);
            // Set before done is called, because the reload's completion reads totalCount to tell
            // whether the list is empty. Equal to the number of tiles, it also keeps
            // loadMoreIfNeeded from asking for more.
            alive->totalCount = alive->items.size();
            alive->onBreadcrumbChanged({Util::infoLineArtists(static_cast<std::int64_t>(alive->totalCount))});
            done(true);
        });
    });
}

// Waits for the write, whereas close() stores the position behind the page opened next.
bool ArtistsFavoritesListModel::saveFirstVisibleItem(int index) { return m_storePosition(index, PositionWrite::waited); }

bool ArtistsFavoritesListModel::m_storePosition(int index, PositionWrite write)
{
    return m_database && storeLocalFavoritesPosition(*m_database, kArtistsViewType, index, write);
}

std::size_t ArtistsFavoritesListModel::savedFirstVisibleItem() const
{
    // Without a database the list opens at its first tile.
    return m_database ? localFavoritesPosition(*m_database, kArtistsViewType) : 0;
}

void ArtistsFavoritesListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    // A new artist is on no tile yet, so there is nothing to compare it with; any insertion into
    // the table reloads.
    for (const auto& change : changes.inserted)
        if (isChangedTable(change.table, "artists")) return reload(false);
    for (const auto* list : {&changes.deleted, &changes.updated})
        for (const auto& change : *list) {
            if (!isChangedTable(change.table, "artists")) continue;
            for (const auto& tile : items)
                if (!tile.service && tile.id == change.rowid) return reload(false);
        }
}

}  // namespace Corvelane::Controller
