// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite albums grids. The library's grid merges the favourite albums of every
// signed-in service (Qobuz, TIDAL, HRA, in that order) with the library's own, sorted as one
// list; the streaming grid shows one service's favourites. Both deliver the whole list at
// once, sorted by the favourite albums setting. Main thread; the collection runs on the pool
// and reaches the database through blocking calls.

#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Corvelane::Data {
class Album;
struct DbChangeSet;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class AlbumsFavoritesListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 9;

    AlbumsFavoritesListModel(AppController* appController, ListModelMode mode,
                             std::shared_ptr<Data::LibraryDatabase> database,
                             std::shared_ptr<Data::LibraryPreferences> preferences, SignedInClients clients);
    ~AlbumsFavoritesListModel() override;

    // Stops following the library; in the window, stores the first tile in view when one is.
    void close(bool saveState) override;
    // Stored in the local favourites playlist under the view type it shares with the
    // favourite radios grid, without telling the library's listeners.
    bool saveFirstVisibleItem(int index) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    bool showsIndexLetters() const override { return sortCriterion == 1 || sortCriterion == 2 || sortCriterion == 4; }
    // The first entry decides; an empty list changes nothing. A headless grid only notes that
    // its next page request must reload first.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    int vignetteListKind() const override { return 2; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // Follows the library from the first load on, except for a one-off remote request.
    void startLoading() override;
    std::size_t savedFirstVisibleItem() const override;
    // A new album, or a change to a shown library album, reloads; a playlist change rebuilds
    // the more-menu.
    void libraryChanged(const Data::DbChangeSet& changes);

    std::int32_t sortCriterion = 0;
    bool sortAscending = false;

private:
    // The first tile or row on show stored: waited for, or behind the page opened next when
    // the page is left.
    bool m_storePosition(int index, PositionWrite write);
    std::shared_ptr<Data::LibraryDatabase> m_database;
    SignedInClients m_clients;
    std::optional<std::uint64_t> m_changeListener;
};

class AlbumsStreamingFavoritesListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 16;
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;

    AlbumsStreamingFavoritesListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                      std::shared_ptr<Data::LibraryDatabase> database,
                                      std::shared_ptr<Data::LibraryPreferences> preferences, ClientLookup client);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    int vignetteListKind() const override { return 3; }
    void fetchItems(std::function<void(bool)> done) override;
    // The whole list came with the first fetch.
    void fetchNextPage(std::function<void(bool)> done) override { done(true); }
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;

    std::int32_t sortCriterion = 0;
    bool sortAscending = false;

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
    ClientLookup m_client;
};

}  // namespace Corvelane::Controller
