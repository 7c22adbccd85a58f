// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists found for one search text in the library and in the streaming services chosen
// as sources, as one grid, best match first: each source is searched a page at a time and the
// sources' results are merged by score, a source being asked again only when its next result
// decides the next tile. Main thread; sources answer on their own threads.

#include "foundation/records/NavItem.h"
#include "presenters/lists/ScoredSourceMerge.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class Playlist;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class PlaylistsSearchListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 22;
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;
    // What navigating to a tile's page does (the application's navigation).
    using Navigate = std::function<void(const Data::NavItem& item)>;

    using ScoredItem = Controller::ScoredItem;
    using SourceResults = ScoredSourceResults;
    // The results of one fetch; a reload starts a new one, so late answers of an earlier
    // fetch land in a state nobody merges any more.
    using SearchState = ScoredSourceStore;

    PlaylistsSearchListModel(AppController* appController, ListModelMode mode, std::string query,
                             std::vector<std::uint32_t> sourceKeys, std::shared_ptr<Data::LibraryDatabase> database,
                             ClientLookup clients);

    // The keys this list can answer: types 2 to 6 with a service part of 0 to 2, in order.
    // A key it could not answer would hold the list back forever. Any thread.
    static std::vector<std::uint32_t> searchableSources(const std::vector<std::uint32_t>& keys);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isEmpty() const override { return false; }
    int vignetteListKind() const override { return 1; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    void openItem(std::size_t index) override;
    void fetchNextPage(std::function<void(bool)> done) override;

    const std::string& query() const { return m_query; }
    const std::vector<std::uint32_t>& sourceKeys() const { return m_sourceKeys; }
    std::size_t pageSize() const { return m_pageSize; }
    Navigate navigate = [](const Data::NavItem&) {};

private:
    void m_fetchSourcePage(const std::shared_ptr<SearchState>& state, std::uint32_t key, std::uint64_t offset,
                           std::uint64_t limit, std::function<void()> done);
    void m_mergeResults(const std::shared_ptr<SearchState>& state, std::size_t count,
                        std::function<void(bool)> completion);

    const std::string m_query;
    std::shared_ptr<SearchState> m_searchState = std::make_shared<SearchState>();
    const std::vector<std::uint32_t> m_sourceKeys;
    std::size_t m_pageSize = 20;
    std::uint64_t m_imageSize = 400;
    std::shared_ptr<Data::LibraryDatabase> m_database;
    ClientLookup m_clients;
};

}  // namespace Corvelane::Controller
