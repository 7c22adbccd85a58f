// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The artists (or composers) whose names match one search text, from the library, My Music
// and each chosen streaming catalogue, as one grid, the closest names first, filled a page at
// a time. Main thread: the merge picks straight into the grid; the library and My Music are
// searched on the pool, the catalogues answer on their clients' threads.

#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/SearchMerge.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class Artist;
class FavoritesIndex;
class LibraryDatabase;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class ArtistsSearchListModel final : public ArtistsListModel {
public:
    static constexpr int kContentKind = 32;
    static constexpr std::size_t kLargestPage = 25;
    // Artist pictures are asked at least this many pixels square.
    static constexpr std::uint64_t kSmallestImagePixels = 400;

    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;
    using MergeState = SearchMergeState<ArtistItem, std::int64_t>;

    struct Sources {
        std::shared_ptr<Data::LibraryDatabase> database;
        ClientLookup clients;
        std::function<std::shared_ptr<Data::FavoritesIndex>()> favoritesIndex;
        std::function<std::set<Streaming::Service>()> signedInServices;
    };

    // `composers`: the search finds composers, else performers and ensembles. The keys are
    // kept in their order, each once.
    ArtistsSearchListModel(AppController* appController, ListModelMode mode, std::string query, bool composers,
                           std::vector<std::uint32_t> activeSources, Sources sources);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return true; }
    bool isEmpty() const override { return false; }
    int artistListKind() const override { return 1; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;

    // One tile and its score: a streaming artist keeps its service and id and is pictured at
    // `pixels`; a library artist pictured by its image row when it has one. Any thread.
    static ScoredResult<ArtistItem> makeArtistListItem(const Data::Artist& artist, const std::string& query,
                                                       std::uint64_t pixels, bool favorite);

    const std::string& query() const { return m_query; }
    bool searchComposers() const { return m_composers; }
    const std::vector<std::uint32_t>& activeSources() const { return m_activeSources; }
    std::size_t pageSize() const { return m_pageSize; }
    std::size_t requestedCount = 0;

private:
    void m_fetchSourcePage(const std::shared_ptr<MergeState>& state, std::uint32_t key, std::uint64_t offset,
                           std::uint64_t limit, std::function<void()> completion);
    void m_requestResults(const std::shared_ptr<MergeState>& state, std::size_t count, std::function<void(bool)> done);

    const std::string m_query;
    const bool m_composers;
    const std::vector<std::uint32_t> m_activeSources;
    Sources m_sources;
    std::size_t m_pageSize = 20;
    std::uint64_t m_imagePixels = kSmallestImagePixels;
    std::shared_ptr<MergeState> m_state = std::make_shared<MergeState>();
};

}  // namespace Corvelane::Controller
