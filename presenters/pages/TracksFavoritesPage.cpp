#include "presenters/pages/TracksFavoritesPage.h"

#include "controller/app/AppController.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"

#include <iterator>

namespace Corvelane::Controller {

namespace {

constexpr const char* kCriterionKey = "LocalFavoriteTracksSortCriteria";
constexpr const char* kAscendingKey = "LocalFavoriteTracksSortAscending";
constexpr const char* kCriteriaNames[] = {"FavoritesSortCriteriaAddedDate", "FavoritesSortCriteriaAlbum",
                                          "FavoritesSortCriteriaArtist", "FavoritesSortCriteriaName",
                                          "FavoritesSortCriteriaComposer"};
constexpr std::size_t kCriteriaCount = std::size(kCriteriaNames);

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

PageSortCriterion TracksFavoritesPage::m_storedSort() const
{
    if (!appController || !appController->preferences) return {0, false};
    const auto& preferences = *appController->preferences;
    const std::int32_t criterion = preferences.getLocalFavoriteTracksSortCriteria();
    // A stored index the page does not offer reads as the first criterion.
    const auto index =
        criterion >= 0 && static_cast<std::size_t>(criterion) < kCriteriaCount ? static_cast<std::uint64_t>(criterion) : 0;
    return {index, preferences.getLocalFavoriteTracksSortAscending()};
}

void TracksFavoritesPage::resetSort()
{
    sortCriteria = {m_storedSort()};
    m_canRevertSort = false;
}

void TracksFavoritesPage::setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll)
{
    if (!criteria.empty() && criteria.front().criteriaIndex >= kCriteriaCount) return;
    sortCriteria = criteria;
    if (criteria.empty()) return;
    const auto& first = criteria.front();
    if (saveForAll) {
        if (appController && appController->preferences) {
            appController->preferences->setValue(kCriterionKey, std::to_string(first.criteriaIndex));
            appController->preferences->setValue(kAscendingKey, first.ascending ? "1" : "0");
        }
        m_canRevertSort = false;
        return;
    }
    m_canRevertSort = first != m_storedSort();
}

void TracksFavoritesPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    section.kind = service ? 44 : 37;
    section.service = service;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {section};
    resetSort();
    contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
