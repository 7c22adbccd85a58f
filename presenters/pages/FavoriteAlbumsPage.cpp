#include "presenters/pages/FavoriteAlbumsPage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"

namespace Corvelane::Controller {

namespace {

constexpr StoredSortKeys kFavoriteAlbumsSortKeys{"LocalFavoriteAlbumsSortCriteria", "LocalFavoriteAlbumsSortAscending", 5};

}  // namespace

FavoriteAlbumsPage::FavoriteAlbumsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences)
    : service(item.service), m_preferences(preferences)
{
    zoomable = true;
    vignettesViewType = 0;
}

std::string FavoriteAlbumsPage::sortTitle() const
{
    return Util::localizedString("SettingsSortFavoriteAlbums");
}

std::vector<std::string> FavoriteAlbumsPage::availableSortCriteria() const
{
    std::vector<std::string> names;
    for (const char* key : {"FavoritesSortCriteriaAddedDate", "FavoritesSortCriteriaName", "FavoritesSortCriteriaArtist",
                            "FavoritesSortCriteriaReleasedDate", "FavoritesSortCriteriaComposer"})
        names.push_back(Util::localizedString(key));
    return names;
}

void FavoriteAlbumsPage::setSort(const std::vector<PageSortCriterion>& criteria, bool save)
{
    // No criterion differs from nothing stored.
    if (criteria.empty()) {
        sortCriteria.clear();
        m_canRevertSort = false;
        return;
    }
    m_setStoredSort(criteria, save, m_preferences, kFavoriteAlbumsSortKeys);
}

void FavoriteAlbumsPage::resetSort()
{
    m_resetStoredSort(m_preferences, kFavoriteAlbumsSortKeys);
}

void FavoriteAlbumsPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    section.kind = service ? kStreamingFavoriteAlbums : kLibraryFavoriteAlbums;
    section.service = service;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    resetSort();
    if (contentChanged) contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
