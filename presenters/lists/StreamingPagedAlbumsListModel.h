// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Grids read page by page from a streaming service: the albums or playlists a service features
// in one category (the TIDAL mixes among them), the albums the user bought, and the albums
// related to one album. The image size
// is taken on the main thread when a request leaves; answers are turned into tiles on the
// client's thread from copies taken under the client's locks and applied on the main queue,
// where an answer to a request older than the last reload changes nothing. A failed later
// page keeps the grid and lets the same page be asked again. Main thread.

#include "foundation/records/NavItem.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {
class Album;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// (number of tracks, seconds) of an album a service listed: a streaming album carries them, a
// library album with an id asks the database (blocking: never on the main thread), any other
// record counts nothing.
std::pair<std::int64_t, double> serviceAlbumTrackTotals(Data::Album& album, Data::LibraryDatabase* database);

class StreamingPagedAlbumsListModel : public VignettesListModel {
public:
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;
    using Navigate = std::function<void(const Data::NavItem&)>;

    // A page as the client's thread made it.
    struct Page {
        bool ok = false;
        std::int64_t total = 0;
        std::vector<VignetteItem> items;
        std::int64_t tracks = 0;
        double seconds = 0.0;
    };
    using PageAnswer = std::function<void(Page page)>;

    StreamingPagedAlbumsListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                  ClientLookup client);

    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;
    // Album tiles: the album's tracks from the service; none for a tile past the grid or
    // when the service fails.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;

    // max(scale × cell, 400) pixels, cut to a whole number.
    std::uint64_t imageSize() const;
    std::int64_t nextOffset() const { return m_nextOffset; }

    // The album tile of a streaming album. Any thread.
    static VignetteItem albumTile(Data::Album& album, Streaming::Service service, std::uint64_t pixels,
                                  const std::set<std::string>& favorites);

    // Where a tile's page is opened.
    Navigate navigate = [](const Data::NavItem&) {};

protected:
    // Asks the client for one page and makes its tiles on the answering thread; `answer` at
    // most once.
    virtual void m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client, bool first,
                               std::int64_t offset, std::int64_t limit, std::uint64_t pixels, PageAnswer answer) = 0;
    // The answer to an album list request: its albums as tiles, made on the answering thread
    // with the favourites of that moment, each album first handed to `count` when given; only
    // the first answer counts.
    using AlbumsAnswer = std::function<void(bool ok, std::int64_t total, std::vector<Data::Album> albums)>;
    using AlbumCounter = std::function<void(Data::Album& album, Page& page)>;
    static AlbumsAnswer albumTilesAnswer(std::shared_ptr<Streaming::StreamingServiceClient> client,
                                         Streaming::Service service, std::uint64_t pixels, PageAnswer answer,
                                         AlbumCounter count = {});
    // The first page's totals went in: the info line.
    virtual void m_firstPageShown() {}
    // The album tile's details page; nothing for a tile past the grid.
    void m_openAlbumTile(std::size_t index);

    ClientLookup m_client;

private:
    void m_fetch(bool first, std::function<void(bool)> done);

    std::int64_t m_nextOffset = 0;
};

class AlbumsStreamingFeaturedListModel final : public StreamingPagedAlbumsListModel {
public:
    static constexpr int kContentKind = 18;

    AlbumsStreamingFeaturedListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                     std::int64_t categoryKind, std::string categoryId, bool playlists,
                                     ClientLookup client, std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    int vignetteListKind() const override { return 4; }
    double viewHeight() const override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // Playlists and mixes open their pages; albums the album's. A tile past the grid: nothing.
    void openItem(std::size_t index) override;
    // The TIDAL list of the user's mixes.
    bool isMixList() const;

    const std::int64_t categoryKind;
    const std::string categoryId;

protected:
    void m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client, bool first,
                       std::int64_t offset, std::int64_t limit, std::uint64_t pixels, PageAnswer answer) override;

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

class AlbumsStreamingPurchasedListModel final : public StreamingPagedAlbumsListModel {
public:
    static constexpr int kContentKind = 17;

    AlbumsStreamingPurchasedListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                      ClientLookup client, std::shared_ptr<Data::LibraryDatabase> database);

    int contentKind() const override { return kContentKind; }
    int vignetteListKind() const override { return 5; }

protected:
    void m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client, bool first,
                       std::int64_t offset, std::int64_t limit, std::uint64_t pixels, PageAnswer answer) override;
    void m_firstPageShown() override;

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
};

// The albums related to one streaming album, under its details page: TIDAL and HRA are asked
// for the album's similar albums, Qobuz (which has none to give) for the best sellers of the
// album's genre. A tile opens its album's page.
class AlbumsStreamingSimilarListModel final : public StreamingPagedAlbumsListModel {
public:
    static constexpr int kContentKind = 15;

    AlbumsStreamingSimilarListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                    std::string albumStreamingId, std::int64_t genreId, ClientLookup client);

    int contentKind() const override { return kContentKind; }
    int vignetteListKind() const override { return 6; }
    void openItem(std::size_t index) override { m_openAlbumTile(index); }

    const std::string albumStreamingId;
    // The album's genre at the service; only Qobuz asks by it.
    const std::int64_t genreId;

protected:
    void m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client, bool first,
                       std::int64_t offset, std::int64_t limit, std::uint64_t pixels, PageAnswer answer) override;
};

}  // namespace Corvelane::Controller
