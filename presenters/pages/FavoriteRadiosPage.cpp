// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/FavoriteRadiosPage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceText.h"

namespace Corvelane::Controller {

namespace {

// The grids' code of the sort by name.
const char* const kFavoriteRadiosNameCriterion = "1";

// Both grids carry the same content kind and no item ids; `option` alone tells the podcasts (true)
// from the radios (false).
Data::StackSection favoriteRadiosSection(const char* titleKey, bool podcasts)
{
    Data::StackSection section;
    section.kind = 28;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.title = Util::localizedString(titleKey);
    section.option = podcasts;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    return section;
}

}  // namespace

FavoriteRadiosPage::FavoriteRadiosPage(std::shared_ptr<Data::LibraryPreferences> preferences)
    : m_preferences(std::move(preferences))
{
    zoomable = true;
    vignettesViewType = 0;
}

std::string FavoriteRadiosPage::sortTitle() const
{
    return Util::localizedString("SettingsSortFavoriteRadios");
}

std::vector<std::string> FavoriteRadiosPage::availableSortCriteria() const
{
    return {Util::localizedString("FavoritesSortCriteriaName")};
}

// Without preferences the direction reads as ascending, so resetSort and the comparison in setSort
// still have a value to work with.
bool FavoriteRadiosPage::m_storedAscending() const
{
    return !m_preferences || m_preferences->getFavoriteRadiosSortAscending();
}

void FavoriteRadiosPage::setSort(const std::vector<PageSortCriterion>& criteria, bool save)
{
    sortCriteria = criteria;
    if (save) {
        // An empty choice stores nothing, yet the save still counts as done and the revert offer
        // goes away.
        if (!criteria.empty() && m_preferences) {
            m_preferences->setValue("FavoriteRadiosSortCriteria", kFavoriteRadiosNameCriterion);
            m_preferences->setValue("FavoriteRadiosSortAscending", Data::PreferenceText::flag(criteria.front().ascending));
        }
        m_canRevertSort = false;
        return;
    }
    // Index 0 is the one criterion offered, so another index also counts as a change. With
    // ascending stored, {0, descending} offers the revert and {0, ascending} does not.
    m_canRevertSort = !criteria.empty() &&
                      (criteria.front().criteriaIndex != 0 || criteria.front().ascending != m_storedAscending());
}

void FavoriteRadiosPage::resetSort()
{
    sortCriteria = {PageSortCriterion{0, m_storedAscending()}};
    m_canRevertSort = false;
}

void FavoriteRadiosPage::buildSections(std::function<void()> completion)
{
    sections = {favoriteRadiosSection("SourceListRadios", false), favoriteRadiosSection("SourceListPodcasts", true)};
    // The sort is put back before contentChanged runs, so a listener finds both grids and the
    // stored direction in place. Completion comes last, within the same call.
    resetSort();
    if (contentChanged) contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
