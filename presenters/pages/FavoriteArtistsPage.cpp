// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/FavoriteArtistsPage.h"

namespace Corvelane::Controller {

// Supplies the shared favourites page with section kinds 31 (library) and 33 (streaming) and two
// sort keys, so criterion 0 is the added date and 1 the name.
FavoriteArtistsPage::FavoriteArtistsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences)
    : FavoriteItemsPage(item, preferences,
                        {Data::NavViewType::artistsFavorites, 31, 33, "SettingsSortFavoriteArtists",
                         {"FavoritesSortCriteriaAddedDate", "FavoritesSortCriteriaName"},
                         "LocalFavoriteArtistsSortCriteria", "LocalFavoriteArtistsSortAscending"})
{
}

}  // namespace Corvelane::Controller
