// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radios (or podcasts) a search finds, merged from several sources: the user's favourites
// (My Music) and the radio directory. Each source's answers wait in a buffer of their own,
// scored by how well their titles match the search; the grid takes the best-scored item of all
// buffers, 20 a page, and asks a source for more when its buffer runs dry while it reports
// more. Every search (fetchItems) starts with fresh buffers: answers of an earlier search
// change nothing. A source that fails, or brings nothing new, is done for the search. Main
// thread; the sources answer on their own threads.

#include "presenters/lists/ScoredSourceMerge.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class RadiosSearchListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 27;
    static constexpr std::int64_t kMergePage = 20;

    // Where the results come from. Each may be empty: that source finds nothing.
    struct Sources {
        // The favourites index, on a pool thread: the total and one page of tiles.
        std::function<std::int64_t(const std::string& text, std::int64_t offset, std::int64_t limit, bool podcasts,
                                   std::vector<VignetteItem>& out)>
            favorites;
        // The directory: false when there is none; `answer` on any thread.
        std::function<bool(const std::string& text, std::uint64_t offset, bool podcasts,
                           std::function<void(bool ok, std::uint64_t total, std::vector<VignetteItem> items)> answer)>
            directory;
        // How well a title matches the search; any thread.
        std::function<double(const std::string& title, const std::string& text)> similarity;
    };

    RadiosSearchListModel(AppController* appController, ListModelMode mode, bool podcasts, std::string queryText,
                          std::vector<std::uint32_t> sourceKeys, Sources sources);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return true; }
    bool isEmpty() const override { return false; }
    int vignetteListKind() const override { return 1; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;

    const bool searchesPodcasts;
    const std::string queryText;
    const std::vector<std::uint32_t> sourceKeys;

    // One search's buffers, shared with the replies of its sources.
    using ScoredItem = Controller::ScoredItem;
    using SearchState = ScoredSourceStore;

private:
    void m_fetchFromSource(const std::shared_ptr<SearchState>& state, std::uint32_t key, std::uint64_t offset,
                           std::uint64_t limit, std::function<void()> done);
    void m_scheduleMerge(const std::shared_ptr<SearchState>& state, std::int64_t count, std::function<void(bool)> done);
    void m_merge(const std::shared_ptr<SearchState>& state, std::int64_t count, std::function<void(bool)> done);
    // The source has nothing more for this search, whatever it reported. Locks.
    static void m_endSource(SearchState& state, std::uint32_t key);
    static double scoreOf(const Sources& sources, const std::string& title, const std::string& text);

    Sources m_sources;
    std::shared_ptr<SearchState> m_state = std::make_shared<SearchState>();
};

}  // namespace Corvelane::Controller
