// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Grids the radio directory fills page by page, 20 tiles a page: the radios related to one
// radio, and the podcast stations of one directory filter. The directory makes the tiles; an
// answer to a request older than the last reload changes nothing. A failed page empties the
// grid and starts the paging over. Main thread; the directory answers on its own threads.

#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class RadioDirectoryPagedListModel : public VignettesListModel {
public:
    using PageAnswer = std::function<void(bool ok, std::uint64_t total, std::vector<VignetteItem> items)>;
    // Asks the directory for the page at `offset`; false when there is no directory.
    using PageSource = std::function<bool(std::uint64_t offset, PageAnswer answer)>;
    static constexpr std::int64_t kDirectoryPage = 20;

    RadioDirectoryPagedListModel(AppController* appController, ListModelMode mode, PageSource source);

    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    int vignetteListKind() const override { return 9; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;

    std::int64_t nextOffset() const { return m_nextOffset; }

protected:
    // A failed later page keeps the tiles already shown and asks the same offset again next
    // time, instead of emptying the grid and starting over.
    bool m_keepTilesOnFailedPage = false;

private:
    void m_fetch(bool first, std::function<void(bool)> done);

    PageSource m_source;
    std::int64_t m_nextOffset = 0;
};

class RadioRelatedStationsListModel final : public RadioDirectoryPagedListModel {
public:
    static constexpr int kContentKind = 26;
    using RadioDirectoryPagedListModel::RadioDirectoryPagedListModel;
    int contentKind() const override { return kContentKind; }
};

// The stations of one directory list: the local stations (0), the fixed list (1) or a
// filtered list (2 to 4, with its filter value).
class RadioStationsListModel final : public RadioDirectoryPagedListModel {
public:
    static constexpr int kContentKind = 24;
    RadioStationsListModel(AppController* appController, ListModelMode mode, PageSource source)
        : RadioDirectoryPagedListModel(appController, mode, std::move(source))
    {
        m_keepTilesOnFailedPage = true;
    }
    int contentKind() const override { return kContentKind; }
};

class PodcastStationsListModel final : public RadioDirectoryPagedListModel {
public:
    static constexpr int kContentKind = 29;
    using RadioDirectoryPagedListModel::RadioDirectoryPagedListModel;
    int contentKind() const override { return kContentKind; }
};

}  // namespace Corvelane::Controller
