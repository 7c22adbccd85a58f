// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The albums found for one search text in the chosen sources (the library, the favourites,
// the streaming catalogues), as one grid, best match first. Each source is searched a page at
// a time where it is fetched (pool threads for the library and the favourites, the client's
// thread for a catalogue) and scored there; the main thread only merges the sources' heads.
// The first page appears once every source has answered. Main thread.

#include "presenters/lists/ScoredSourceMerge.h"
#include "presenters/lists/VignettesListModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class Album;
class FavoritesIndex;
class LibraryDatabase;
struct DbChangeSet;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class SearchResultsListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 13;
    static constexpr std::uint32_t kFavoritesKey = 2000;
    static constexpr std::uint32_t kRadiosKey = 3000;
    static constexpr std::uint32_t kPodcastsKey = 4000;
    static constexpr std::uint32_t kLibraryKey = 6000;
    // The largest page a source is asked for, whatever a client reports.
    static constexpr std::int64_t kMaxSourcePage = 25;

    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;

    struct Sources {
        std::shared_ptr<Data::LibraryDatabase> database;
        ClientLookup clients;
        std::function<std::shared_ptr<Data::FavoritesIndex>()> favoritesIndex;
        std::function<std::set<Streaming::Service>()> signedInServices;
    };

    SearchResultsListModel(AppController* appController, ListModelMode mode, std::string query,
                           const std::vector<std::uint32_t>& activeSources, Sources sources);
    ~SearchResultsListModel() override;

    // The keys this grid searches, in the order given, each once: 2000, 3000, 4000, 5000 to
    // 5002 and 6000. Any other key would reach a source that does not exist. Any thread.
    static std::vector<std::uint32_t> knownSourceKeys(const std::vector<std::uint32_t>& keys);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    bool isEmpty() const override { return false; }
    int vignetteListKind() const override { return 1; }
    void startLoading() override;
    void close(bool saveState) override;
    // A new search: the store and the tiles emptied, the first page merged once every source
    // answered its first page.
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // At least one selected tile is a library album.
    bool canDelete() const override;
    // The selected library albums' tracks, collected on the database thread, go to the
    // library's deletion confirmation; the main thread never waits for them.
    void deleteSelection(bool isCut) override;
    // A change set reloads once when a changed album row is a tile; a playlists change only
    // rebuilds the more menu.
    void onDatabaseChange(const Data::DbChangeSet& changes);

    // The tile and its score: the better of the title's and the artists' match. Any thread;
    // a library album must have its artists loaded already or blocks on the database.
    static ScoredItem makeScoredItem(Data::Album& album, Data::ObjectSource source, const std::string& query,
                                     std::uint64_t imageSize, bool favorite);

    const std::string& query() const { return m_query; }
    const std::vector<std::uint32_t>& activeSources() const { return m_activeSources; }
    std::size_t currentPageSize() const { return pageSize; }
    bool listening() const { return m_listenerRegistered; }

private:
    void m_requestSourcePage(const std::shared_ptr<ScoredSourceStore>& store, std::uint32_t key, std::int64_t offset,
                             std::int64_t limit, std::function<void()> done);
    void m_searchLocalAlbums(const std::shared_ptr<ScoredSourceStore>& store, std::int64_t offset,
                             std::int64_t limit, std::function<void()> done);
    void m_searchFavoriteAlbums(const std::shared_ptr<ScoredSourceStore>& store, std::int64_t offset,
                                std::int64_t limit, std::function<void()> done);
    void m_searchCatalog(const std::shared_ptr<ScoredSourceStore>& store, std::uint32_t key, std::int64_t offset,
                         std::int64_t limit, std::function<void()> done);
    void m_postMerge(const std::shared_ptr<ScoredSourceStore>& store, std::size_t count,
                     std::function<void(bool)> completion);
    bool m_isActive(std::uint32_t key) const;
    bool m_isLibraryAlbum(std::size_t index) const;

    const std::string m_query;
    const std::vector<std::uint32_t> m_activeSources;
    Sources m_sources;
    std::shared_ptr<ScoredSourceStore> m_store;
    std::uint64_t m_imageSize = 400;
    std::uint64_t m_listenerHandle = 0;
    bool m_listenerRegistered = false;
};

}  // namespace Corvelane::Controller
