#pragma once
// The favourite albums page: one grid of the library's favourite albums, or of one streaming
// service's when the navigation item names it, sorted by one of five criteria kept in the
// library preferences (the same two for every service). Main thread.

#include "presenters/pages/StackPage.h"

#include <optional>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class FavoriteAlbumsPage : public StackPage {
public:
    // Content kinds of its one section.
    static constexpr int kLibraryFavoriteAlbums = 9;
    static constexpr int kStreamingFavoriteAlbums = 16;

    // The preferences must outlive the page.
    FavoriteAlbumsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences);

    Data::NavViewType viewType() const override { return Data::NavViewType::albumsFavorites; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    // Added date, name, artist, release date, composer: the criterion numbers 0 to 4.
    std::vector<std::string> availableSortCriteria() const override;
    bool isSingleCriterionOnly() const override { return true; }
    // The first criterion counts; with `save` it becomes the stored choice (a criterion past
    // the five, as a remote client may send, is refused and nothing changes), otherwise the
    // page notes whether the shown sort differs from the stored one.
    void setSort(const std::vector<PageSortCriterion>& criteria, bool save) override;
    void resetSort() override;
    // One section of favourite albums; every load starts from the stored sort.
    void buildSections(std::function<void()> completion) override;

    const std::optional<Streaming::Service> service;

private:
    Data::LibraryPreferences& m_preferences;
};

}  // namespace Corvelane::Controller
