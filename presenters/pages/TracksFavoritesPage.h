// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite tracks of the library or of one streaming service: one track list sorted by
// one criterion, remembered in two preferences both kinds share. Main thread.

#include "presenters/pages/StackPage.h"

namespace Corvelane::Controller {

class TracksFavoritesPage : public StackPage {
public:
    explicit TracksFavoritesPage(std::optional<Streaming::Service> service);

    Data::NavViewType viewType() const override { return Data::NavViewType::tracksFavorites; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return true; }
    // Only the first criterion counts; one the page does not offer changes nothing.
    void setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll) override;
    void resetSort() override;
    // Replaces the sections by the one track list and takes the stored sort.
    void buildSections(std::function<void()> completion) override;

    std::optional<Streaming::Service> service;
};

}  // namespace Corvelane::Controller
