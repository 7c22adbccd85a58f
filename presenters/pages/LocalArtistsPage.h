// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The artists page of the local library: one grid of the library's artists, filtered by one
// column of artist kinds (album artists, performers, ensembles, composers) and sorted by
// name in the stored direction. The grid reads the same two preferences the page writes.
// Main thread.

#include "presenters/pages/StackPage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class LocalArtistsPage final : public StackPage {
public:
    static constexpr std::int64_t kArtistKindCriteria = 0;

    explicit LocalArtistsPage(std::shared_ptr<Data::LibraryPreferences> preferences);

    Data::NavViewType viewType() const override { return Data::NavViewType::artistsList; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    std::vector<Data::FilterBrowserColumn> filterValues() const override { return artistKindColumns; }
    std::vector<Data::FilterCriteriaName> filterCriteriaNames() const override;
    // Only the first column counts; none at all reads as every artist. With `save` the kinds
    // are stored and the window's artists grid rereads them when it shows this kind of page.
    void applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t columnIndex,
                           bool save) override;
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return true; }
    void setSort(const std::vector<PageSortCriterion>& criteria, bool save) override;
    void resetSort() override;
    // The column from the stored kinds, the stored sort, and the one artists section.
    void buildSections(std::function<void()> completion) override;

    // The column of the five artist-kind values, nothing selected. Any thread.
    static Data::FilterBrowserColumn artistKindColumn();
    // "[k,k,...]": the stored form of the kinds.
    static std::string kindsText(const std::vector<std::int32_t>& kinds);

    std::vector<Data::FilterBrowserColumn> artistKindColumns;
    // The header's toolbar is to be drawn again (set by whoever shows the page).
    std::function<void()> toolbarChanged;

private:
    bool m_storedAscending() const;

    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace Corvelane::Controller
