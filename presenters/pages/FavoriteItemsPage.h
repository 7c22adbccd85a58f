// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pages of the user's favourite albums or artists: one grid of the library's favourites,
// or of one streaming service's when the navigation item names it, sorted by one criterion
// kept in two library preferences (the same two for every service). Main thread.

#include "presenters/pages/StackPage.h"

#include <optional>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

// What sets one favourites page apart from the other.
struct FavoriteItemsSpec {
    Data::NavViewType viewType;
    // Content kinds of the one section, for the library and for a service.
    int libraryKind;
    int streamingKind;
    const char* sortTitleKey;
    // The localisation keys of the criteria, in criterion-number order.
    std::vector<const char*> criterionKeys;
    // Where the chosen criterion and its direction are kept.
    const char* criterionPreference;
    const char* ascendingPreference;
};

class FavoriteItemsPage : public StackPage {
public:
    // The preferences must outlive the page.
    FavoriteItemsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences, FavoriteItemsSpec spec);

    Data::NavViewType viewType() const override { return m_spec.viewType; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return true; }
    // The first criterion counts; with `save` it becomes the stored choice (a criterion the
    // page does not offer, as a remote client may send, is refused and nothing changes),
    // otherwise the page notes whether the shown sort differs from the stored one.
    void setSort(const std::vector<PageSortCriterion>& criteria, bool save) override;
    void resetSort() override;
    // One section of favourites; every load starts from the stored sort.
    void buildSections(std::function<void()> completion) override;

    const std::optional<Streaming::Service> service;

protected:
    Data::LibraryPreferences& m_preferences;
    const FavoriteItemsSpec m_spec;
    const StoredSortKeys m_sortKeys;
};

}  // namespace Corvelane::Controller
