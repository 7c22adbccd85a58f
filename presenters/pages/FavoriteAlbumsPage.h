// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourite albums page: one grid of the library's favourite albums, or of one streaming
// service's when the navigation item names it, sorted by one of five criteria kept in the
// library preferences (the same two for every service). Main thread.

#include "presenters/pages/FavoriteItemsPage.h"

namespace Corvelane::Controller {

class FavoriteAlbumsPage : public FavoriteItemsPage {
public:
    // Content kinds of its one section.
    static constexpr int kLibraryFavoriteAlbums = 9;
    static constexpr int kStreamingFavoriteAlbums = 16;

    // The preferences must outlive the page. Criteria: added date, name, artist, release
    // date, composer (the numbers 0 to 4).
    FavoriteAlbumsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences);

    // As the base; an empty sort differs from nothing stored.
    void setSort(const std::vector<PageSortCriterion>& criteria, bool save) override;
};

}  // namespace Corvelane::Controller
