// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite artists: the library's and those of every signed-in streaming service, as one
// grid by favourite date or by name; follows the library, keeps its scroll position in the
// local favourites playlist. Main thread; the gathering runs on the pool.

#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/LocalFavoritesPosition.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// The tiles of a client's cached favourite artists, in cache order: the service's id, the
// picture for a square of `pixels`, the sort name as index text and the library's sort key
// of it (empty for none). The cache is locked only to copy it. Any thread.
std::vector<ArtistItem> streamingFavoriteArtistTiles(Streaming::StreamingServiceClient& client, std::uint64_t pixels,
                                                     const Data::LibraryDatabase* database);

class ArtistsFavoritesListModel final : public ArtistsListModel {
public:
    static constexpr int kContentKind = 31;

    ArtistsFavoritesListModel(AppController* appController, ListModelMode mode,
                              std::shared_ptr<Data::LibraryDatabase> database,
                              std::shared_ptr<Data::LibraryPreferences> preferences, SignedInClients clients);
    ~ArtistsFavoritesListModel() override;

    // Stores the first tile in view, when one is, under the list's own view type.
    void close(bool saveState) override;
    bool saveFirstVisibleItem(int index) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override { return sortCriterion == 1; }
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    int artistListKind() const override { return 2; }
    void startLoading() override;
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override { done(true); }
    std::size_t savedFirstVisibleItem() const override;
    // A new artist, or a change to a listed library artist, reloads.
    void libraryChanged(const Data::DbChangeSet& changes);

    // Criterion 0: dated before undated descending (after ascending), newer first descending;
    // criterion 1: by sort key. Ties by sort key. Stable. Any thread.
    static void sortFavorites(std::vector<ArtistItem>& tiles, int criterion, bool ascending);

    int sortCriterion = 0;
    bool sortAscending = false;

private:
    // The first tile or row on show stored: waited for, or behind the page opened next when
    // the page is left.
    bool m_storePosition(int index, PositionWrite write);
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    SignedInClients m_clients;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
