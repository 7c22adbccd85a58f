// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks found for one search text in the library, in My Music and in each chosen
// streaming catalogue, as one table, the tracks closest to the text first, filled a page at a
// time. Main thread; the library and My Music are searched on the pool, the catalogues answer
// on their clients' threads, and every merge runs on the pool.

#include "controller/app/PlayableSources.h"
#include "presenters/lists/SearchMerge.h"
#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class FavoritesIndex;
class LibraryPreferences;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class TracksSearchListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 36;
    static constexpr std::uint64_t kLargestPage = 100;

    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;
    using MergeState = SearchMergeState<Data::Track, std::string>;

    struct Sources {
        std::shared_ptr<Data::LibraryDatabase> database;
        std::shared_ptr<Data::LibraryPreferences> preferences;
        ClientLookup clients;
        std::function<std::shared_ptr<Data::FavoritesIndex>()> favoritesIndex;
        // The locations mounted and the services signed in, taken when a search starts.
        std::function<PlayableSources()> playable;
    };

    // The keys are kept in their order, each once.
    TracksSearchListModel(AppController* appController, ListModelMode mode, std::string query,
                          std::vector<std::uint32_t> activeSources, Sources sources);
    ~TracksSearchListModel() override;

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return true; }
    bool isEmpty() const override { return false; }
    // Follows the library, except for a one-off remote request.
    void prepare() override;
    // Stops listening; in the window also stores the column layout (never a first row).
    void close(bool saveState) override;
    // A new search: every source is asked for its first page, and the first merge shows.
    void fetchTracks(std::function<void(bool)> done) override;
    // One further merge of a page.
    void fetchMoreTracks(std::function<void(bool)> done) override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    std::size_t pageTotalItems() const override { return tableRows.empty() ? totalCount : tableRowCount(); }
    std::vector<int> availableColumns() const override { return libraryTrackColumns(); }
    std::vector<int> defaultColumns() const override { return {15, 0, 2, 5, 3, 14, 26, 25}; }
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;
    // A selected row inside the tracks that holds a library track without a service.
    bool canDelete() const override;
    // The selection's library tracks, each once, through the library deletion and its
    // confirmation; streaming tracks are left alone.
    void deleteSelection(bool) override;
    // A change to a listed track reloads; a new playlist rebuilds the menu only.
    void libraryChanged(const Data::DbChangeSet& changes);

    // The library tracks the selection names, each once. Main thread.
    std::vector<Data::Track> selectedLibraryTracks() const;

    const std::string& query() const { return m_query; }
    const std::vector<std::uint32_t>& activeSources() const { return m_activeSources; }
    std::uint64_t pageSize() const { return m_pageSize; }
    bool listening() const { return m_changeListener.has_value(); }

private:
    void m_fetchSourcePage(const std::shared_ptr<MergeState>& state, std::uint32_t key, std::uint64_t offset,
                           std::uint64_t limit, std::function<void()> completion);
    // Main thread: counts the results asked for, then merges on the pool.
    void m_requestResults(const std::shared_ptr<MergeState>& state, std::size_t count, std::function<void(bool)> done);
    void m_publish(const std::shared_ptr<MergeState>& state, std::function<void(bool)> done);

    const std::string m_query;
    const std::vector<std::uint32_t> m_activeSources;
    Sources m_sources;
    std::uint64_t m_pageSize = kLargestPage;
    std::shared_ptr<MergeState> m_state = std::make_shared<MergeState>();
    PlayableSources m_playable;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
