// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite artists of one streaming service, from its client's cache, as a grid by
// favourite date or by name; no paging and no index letters. Main thread; the tiles are
// built on the global pool.

#include "presenters/lists/ArtistsListModel.h"

#include <functional>
#include <memory>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class ArtistsStreamingFavoritesListModel final : public ArtistsListModel {
public:
    static constexpr int kContentKind = 33;
    // The service's client, asked for on the main thread at each fetch; none: nothing to show.
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;

    // The order comes from the stored favourite-artists sort and stays for the model's life.
    ArtistsStreamingFavoritesListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                       std::shared_ptr<Data::LibraryDatabase> database,
                                       std::shared_ptr<Data::LibraryPreferences> preferences, ClientLookup client);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    int artistListKind() const override { return 2; }
    // The client's cache as it stands, signed in or not (a signed-out client's cache is what
    // it kept), completed once; without a client an empty grid, as a failure.
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override { done(true); }

    int sortCriterion = 0;
    bool sortAscending = false;

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
    ClientLookup m_client;
};

}  // namespace Corvelane::Controller
