// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The batch analysis page: the library albums without a dynamic-range value (none holding a
// one-bit track), each marked when the batch queue still has it pending; its one action
// hands the marked albums to the batch loudness analysis. The same model serves the window
// and, headless, remote clients. Main thread; the query runs on the global pool.

#include "controller/lists/ItemlessListModel.h"
#include "foundation/records/VignetteItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class ListViewFactory;

class DynamicsBatchAnalyzerListModel final : public ItemlessListModel {
public:
    static constexpr int kContentKind = 4;

    // `pendingAlbums` copies the batch queue's pending list (may be empty: nothing is marked).
    DynamicsBatchAnalyzerListModel(AppController* appController, ListModelMode mode,
                                   std::shared_ptr<Data::LibraryDatabase> database,
                                   std::function<std::vector<std::int64_t>()> pendingAlbums);
    ~DynamicsBatchAnalyzerListModel() override;

    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    bool isEmpty() const override { return false; }
    // The first reload starts listening to the library (not in RemoteRequest mode).
    void reload(bool restoreScroll) override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;

    // The window draws the albums in a table from `viewFactory`, one row per album.
    void createView() override;
    void destroyView() override;
    void reloadView(std::size_t index, bool singleItem) override;

    // Marks or unmarks album `index` for the analysis; false beyond the list.
    bool setMarked(std::size_t index, bool on);
    // Shows album `index`'s cover in the table's row (none: no cover). Each album's cover is
    // read once per fill and kept by album; nothing for an album without one.
    void loadCover(std::size_t index);

    // Hands the marked albums to the library's batch analysis; false when none is marked or
    // nobody analyses.
    bool startAnalysis();

    // An album inserted, or a listed album changed or removed, reloads.
    void libraryChanged(const Data::DbChangeSet& changes);
    // The ids of the marked albums, in list order (the window's start action).
    std::vector<std::int64_t> markedAlbumIds() const;

    // One tile per album; its favourite flag is the mark.
    std::vector<VignetteItem> items;
    std::shared_ptr<ListViewFactory> viewFactory;

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::function<std::vector<std::int64_t>()> m_pendingAlbums;
    std::optional<std::uint64_t> m_changeListener;
    // The covers of this fill by album; null while read, or for none.
    std::unordered_map<std::int64_t, std::shared_ptr<const std::vector<std::uint8_t>>> m_covers;
    bool m_started = false;
};

}  // namespace Corvelane::Controller
