// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The other albums of an album's artist, under the album's page: the artist's library albums
// (or, for a composer, the albums the artist composed) first, all at once, then the artist's
// albums at a streaming service page by page. The album the page shows is left out of both.
// Follows the library; main thread, with the queries on the pool and the service's answers on
// any thread.

#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class AlbumsOthersFromArtistListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 14;
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;

    struct Source {
        // The library artist; none for an artist known only to the service.
        std::optional<std::int64_t> localArtistId;
        bool asComposer = false;
        std::optional<std::int64_t> streamingArtistId;
        std::optional<std::int64_t> excludedAlbumId;
        std::optional<std::string> excludedStreamingAlbumId;
        Streaming::Service service = Streaming::Service::Qobuz;
    };

    AlbumsOthersFromArtistListModel(AppController* appController, ListModelMode mode, Source source,
                                    std::shared_ptr<Data::LibraryDatabase> database, ClientLookup client);
    ~AlbumsOthersFromArtistListModel() override;

    // Stops following the library; saves nothing.
    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return m_source.localArtistId.has_value(); }
    int vignetteListKind() const override { return 7; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // Follows the library from the first load on, except for a one-off remote request.
    void startLoading() override;
    void fetchNextPage(std::function<void(bool)> done) override;
    // A new album of the artist, or a change to a shown album, reloads; a playlist change
    // rebuilds the more-menu. Main thread.
    void libraryChanged(const Data::DbChangeSet& changes);

    // The library tiles at the head of the list.
    std::int64_t localTileCount = 0;

private:
    // The service's albums received so far, the left-out one included: the next page's offset.
    std::int64_t m_streamingReceived = 0;
    // Whether the left-out album was among them (the total then counts one less).
    bool m_excludedSeen = false;
    const Source m_source;
    std::shared_ptr<Data::LibraryDatabase> m_database;
    ClientLookup m_client;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
