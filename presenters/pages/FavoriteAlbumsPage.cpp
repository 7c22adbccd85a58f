// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/FavoriteAlbumsPage.h"

namespace Corvelane::Controller {

// Supplies the shared favourites page with the album section kinds and five sort keys, whose order
// fixes the criterion numbers: composer is 4. Everything but an empty sort is left to the base.
FavoriteAlbumsPage::FavoriteAlbumsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences)
    : FavoriteItemsPage(item, preferences,
                        {Data::NavViewType::albumsFavorites, kLibraryFavoriteAlbums, kStreamingFavoriteAlbums,
                         "SettingsSortFavoriteAlbums",
                         {"FavoritesSortCriteriaAddedDate", "FavoritesSortCriteriaName", "FavoritesSortCriteriaArtist",
                          "FavoritesSortCriteriaReleasedDate", "FavoritesSortCriteriaComposer"},
                         "LocalFavoriteAlbumsSortCriteria", "LocalFavoriteAlbumsSortAscending"})
{
}

void FavoriteAlbumsPage::setSort(const std::vector<PageSortCriterion>& criteria, bool save)
{
    // An empty list clears the sort in memory only and returns before the base call, so `save` has
    // no effect here.
    if (criteria.empty()) {
        sortCriteria.clear();
        m_canRevertSort = false;
        return;
    }
    FavoriteItemsPage::setSort(criteria, save);
}

}  // namespace Corvelane::Controller
