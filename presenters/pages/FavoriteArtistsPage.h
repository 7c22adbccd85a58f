#pragma once
// The favourite artists page: one grid of the library's favourite artists, or of one streaming
// service's when the navigation item names it, sorted by added date or by name as stored in
// the library preferences. Main thread.

#include "presenters/pages/StackPage.h"

#include <optional>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class FavoriteArtistsPage : public StackPage {
public:
    // The preferences must outlive the page.
    FavoriteArtistsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences);

    // The page is built for favourite artists and says so.
    Data::NavViewType viewType() const override { return Data::NavViewType::artistsFavorites; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return true; }
    // The first criterion counts; with `save` it becomes the stored choice, otherwise the page
    // notes whether the shown sort differs from the stored one.
    void setSort(const std::vector<PageSortCriterion>& criteria, bool save) override;
    void resetSort() override;
    void buildSections(std::function<void()> completion) override;

    const std::optional<Streaming::Service> service;

private:
    Data::LibraryPreferences& m_preferences;
};

}  // namespace Corvelane::Controller
