// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's favourite radio stations, or favourite podcasts, as the radio and podcast
// directory holds them: one grid, all at once, sorted on the pool with the orders of the
// favourite grids. Its scroll position is the favourite albums grid's. Main thread.

#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

struct SortableVignetteItem;

class RadiosFavoritesListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 28;
    // The local favourites playlist keeps one position for this grid and the favourite albums.
    static constexpr std::int32_t kPositionViewType = 2;
    // A copy of the directory's favourite radios (or podcasts); none without a directory.
    // Any thread.
    using Favorites = std::function<std::optional<std::vector<VignetteItem>>(bool podcasts)>;

    RadiosFavoritesListModel(AppController* appController, ListModelMode mode, bool podcasts,
                             std::shared_ptr<Data::LibraryDatabase> database,
                             std::shared_ptr<Data::LibraryPreferences> preferences, Favorites favorites);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return true; }
    int vignetteListKind() const override { return 2; }
    bool showsIndexLetters() const override { return sortCriterion == 1 || sortCriterion == 2 || sortCriterion == 4; }
    // Any criterion sorts by name, in the first entry's direction; a headless grid reloads at
    // its next page request.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    void fetchItems(std::function<void(bool)> done) override;
    void close(bool saveState) override;
    bool saveFirstVisibleItem(int index) override;
    std::size_t savedFirstVisibleItem() const override;

    // The grid's sort of the records: criterion 0 the favourite date, latest first whatever
    // the direction; 1 to 4 as the favourite albums grid. Any thread.
    static void sortRecords(std::vector<SortableVignetteItem>& records, std::int32_t criterion, bool ascending);
    // One record per favourite: the tile without MQA or hi-res marks, its title key and its
    // favourite date. Any thread.
    static std::vector<SortableVignetteItem> makeRecords(std::vector<VignetteItem> favorites,
                                                         const Data::LibraryDatabase* database);

    const bool showsPodcasts;
    std::int32_t sortCriterion = 1;
    bool sortAscending = true;

private:
    // The first tile or row on show stored: waited for, or behind the page opened next when
    // the page is left.
    bool m_storePosition(int index, PositionWrite write);
    std::shared_ptr<Data::LibraryDatabase> m_database;
    Favorites m_favorites;
};

}  // namespace Corvelane::Controller
