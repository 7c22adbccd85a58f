// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists section of an artist's page: the library playlists holding a track of the
// artist, then the playlists a streaming service finds for the artist's name, a page at a
// time. A tile opens the playlist's page; its tracks are the playlist's. Main thread; the
// service answers on its own threads and its results are published on the main thread.

#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
struct NavItem;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class PlaylistsWithArtistListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 20;
    // The client of a service, made on first use; none without a registry. Any thread.
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;

    // `artistId`: the library artist whose playlists are listed (none: no library part);
    // `artistName`: the name the service is searched for (none: no service part), on
    // `searchedService` (Qobuz when absent). The database and the preferences must outlive
    // the model; either may be null.
    PlaylistsWithArtistListModel(AppController* appController, ListModelMode mode, std::optional<std::int64_t> artistId,
                                 std::optional<std::string> artistName,
                                 std::optional<Streaming::Service> searchedService,
                                 std::shared_ptr<Data::LibraryDatabase> database,
                                 std::shared_ptr<Data::LibraryPreferences> preferences, ClientLookup clients);

    int contentKind() const override { return kContentKind; }
    // Library content when nothing is searched on a service.
    bool isLocalContent() const override { return !artistName; }
    bool isComplete() const override { return false; }
    double viewHeight() const override { return itemSize / imageAspectRatio + 70.0; }
    // The library playlists (blocking on the database), then the service's first page; a
    // failed search empties the grid and answers false. Without a service part (or without
    // its client) it answers before returning.
    void fetchItems(std::function<void(bool)> done) override;
    // The service's next page, appended; false without a service part or when it fails.
    void fetchNextPage(std::function<void(bool)> done) override;
    // The playlist's tracks (without the playlists below a folder) in the stored track-list
    // order of the library or of the service; nothing is answered when the playlist does not
    // load.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // A tile index that names no tile opens nothing.
    void openItem(std::size_t index) override;

    const std::optional<std::int64_t> artistId;
    const std::optional<std::string> artistName;
    const Streaming::Service searchedService;
    // Both parts shown: the grid draws each tile's source logo.
    bool showsSourceLogos = false;
    std::size_t nextOffset = 0;
    std::function<void(const Data::NavItem&)> navigate;

private:
    std::shared_ptr<Streaming::StreamingServiceClient> m_client() const;
    std::int32_t m_imageSize() const;

    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    ClientLookup m_clients;
};

}  // namespace Corvelane::Controller
