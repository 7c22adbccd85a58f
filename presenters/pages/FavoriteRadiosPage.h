// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite radios and podcasts page: two grids, the favourite radio stations above the
// favourite podcasts, sorted by name in the stored direction. Main thread.

#include "presenters/pages/StackPage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class FavoriteRadiosPage final : public StackPage {
public:
    explicit FavoriteRadiosPage(std::shared_ptr<Data::LibraryPreferences> preferences);

    Data::NavViewType viewType() const override { return Data::NavViewType::radiosFavorites; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return true; }
    // With `save`, the grids' stored criterion becomes the name ("1") with the chosen
    // direction.
    void setSort(const std::vector<PageSortCriterion>& criteria, bool save) override;
    void resetSort() override;
    void buildSections(std::function<void()> completion) override;

private:
    bool m_storedAscending() const;

    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace Corvelane::Controller
