// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/TracksFavoritesPage.h"

#include "controller/app/AppController.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"

#include <iterator>

namespace Corvelane::Controller {

namespace {

// Builds the page of favourite tracks as one track list and keeps its sort. Building restores the
// stored sort through resetSort before the change is announced; setSort and resetSort go through
// the preferences when there are any and otherwise change the page's own criteria alone.
constexpr const char* kCriteriaNames[] = {"FavoritesSortCriteriaAddedDate", "FavoritesSortCriteriaAlbum",
                                          "FavoritesSortCriteriaArtist", "FavoritesSortCriteriaName",
                                          "FavoritesSortCriteriaComposer"};
// The third value is the number of criteria the page offers, taken from the name table so that the
// two cannot drift apart: 5 names allow the indexes 0 to 4.
constexpr StoredSortKeys kFavoriteTracksSortKeys{"LocalFavoriteTracksSortCriteria", "LocalFavoriteTracksSortAscending",
                                   std::size(kCriteriaNames)};

}  // namespace

TracksFavoritesPage::TracksFavoritesPage(std::optional<Streaming::Service> service) : service(service)
{
    vignettesViewType = 1;
    trackEditing = true;
}

std::string TracksFavoritesPage::sortTitle() const
{
    return Util::localizedString("SettingsSortFavoriteTracks");
}

std::vector<std::string> TracksFavoritesPage::availableSortCriteria() const
{
    std::vector<std::string> names;
    for (const char* key : kCriteriaNames) names.push_back(Util::localizedString(key));
    return names;
}

void TracksFavoritesPage::resetSort()
{
    if (appController && appController->preferences)
        m_resetStoredSort(*appController->preferences, kFavoriteTracksSortKeys);
    else
        sortCriteria = {{0, false}};
}

void TracksFavoritesPage::setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll)
{
    if (appController && appController->preferences)
        m_setStoredSort(criteria, saveForAll, *appController->preferences, kFavoriteTracksSortKeys);
    else
        sortCriteria = criteria;
}

void TracksFavoritesPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    // A service's favourites and the library's use different content kinds, 44 and 37, but share
    // the same sort keys.
    section.kind = service ? 44 : 37;
    section.service = service;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {section};
    // Has to come before contentChanged, so that whoever reacts to the change finds the stored
    // sort.
    resetSort();
    contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
