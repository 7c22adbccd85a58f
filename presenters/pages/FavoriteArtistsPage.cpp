#include "presenters/pages/FavoriteArtistsPage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"

namespace Corvelane::Controller {

namespace {

constexpr int kLibraryFavoriteArtists = 31;
constexpr int kStreamingFavoriteArtists = 33;
constexpr StoredSortKeys kFavoriteArtistsSortKeys{"LocalFavoriteArtistsSortCriteria", "LocalFavoriteArtistsSortAscending", 2};

}  // namespace

FavoriteArtistsPage::FavoriteArtistsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences)
    : service(item.service), m_preferences(preferences)
{
    zoomable = true;
    vignettesViewType = 0;
}

std::string FavoriteArtistsPage::sortTitle() const
{
    return Util::localizedString("SettingsSortFavoriteArtists");
}

std::vector<std::string> FavoriteArtistsPage::availableSortCriteria() const
{
    return {Util::localizedString("FavoritesSortCriteriaAddedDate"), Util::localizedString("FavoritesSortCriteriaName")};
}

void FavoriteArtistsPage::setSort(const std::vector<PageSortCriterion>& criteria, bool save)
{
    m_setStoredSort(criteria, save, m_preferences, kFavoriteArtistsSortKeys);
}

void FavoriteArtistsPage::resetSort()
{
    m_resetStoredSort(m_preferences, kFavoriteArtistsSortKeys);
}

void FavoriteArtistsPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    section.kind = service ? kStreamingFavoriteArtists : kLibraryFavoriteArtists;
    section.service = service;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    resetSort();
    if (contentChanged) contentChanged(true);
    completion();
}

}  // namespace Corvelane::Controller
