#include "presenters/pages/FavoriteArtistsPage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"

namespace Corvelane::Controller {

namespace {

constexpr int kLibraryFavoriteArtists = 31;
constexpr int kStreamingFavoriteArtists = 33;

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
    sortCriteria = criteria;
    if (criteria.empty()) return;
    const auto criterion = static_cast<std::int32_t>(criteria.front().criteriaIndex);
    if (save) {
        m_preferences.setValue("LocalFavoriteArtistsSortCriteria", std::to_string(criterion));
        m_preferences.setValue("LocalFavoriteArtistsSortAscending", criteria.front().ascending ? "1" : "0");
        m_canRevertSort = false;
        return;
    }
    m_canRevertSort = criterion != m_preferences.getLocalFavoriteArtistsSortCriteria() ||
                      criteria.front().ascending != m_preferences.getLocalFavoriteArtistsSortAscending();
}

void FavoriteArtistsPage::resetSort()
{
    sortCriteria = {PageSortCriterion{
        static_cast<std::uint64_t>(std::max<std::int32_t>(m_preferences.getLocalFavoriteArtistsSortCriteria(), 0)),
        m_preferences.getLocalFavoriteArtistsSortAscending()}};
    m_canRevertSort = false;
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
