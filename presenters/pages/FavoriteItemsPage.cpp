// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/FavoriteItemsPage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"

namespace Corvelane::Controller {

// Builds a one-section favourites page from a spec and keeps its sort in the library preferences.
// The sort keys read `m_spec`, not the moved-from `spec`, so `m_spec` must be declared before
// `m_sortKeys`.
FavoriteItemsPage::FavoriteItemsPage(const Data::NavItem& item, Data::LibraryPreferences& preferences,
                                     FavoriteItemsSpec spec)
    : service(item.service), m_preferences(preferences), m_spec(std::move(spec)),
      m_sortKeys{m_spec.criterionPreference, m_spec.ascendingPreference, m_spec.criterionKeys.size()}
{
    zoomable = true;
    vignettesViewType = 0;
}

std::string FavoriteItemsPage::sortTitle() const
{
    return Util::localizedString(m_spec.sortTitleKey);
}

std::vector<std::string> FavoriteItemsPage::availableSortCriteria() const
{
    std::vector<std::string> names;
    // Names keep the order of the spec's keys, so a name's index is its criterion number.
    for (const char* key : m_spec.criterionKeys) names.push_back(Util::localizedString(key));
    return names;
}

void FavoriteItemsPage::setSort(const std::vector<PageSortCriterion>& criteria, bool save)
{
    m_setStoredSort(criteria, save, m_preferences, m_sortKeys);
}

void FavoriteItemsPage::resetSort()
{
    m_resetStoredSort(m_preferences, m_sortKeys);
}

void FavoriteItemsPage::buildSections(std::function<void()> completion)
{
    Data::StackSection section;
    // The item's service picks the kind: for albums 16 with a service, 9 without.
    section.kind = service ? m_spec.streamingKind : m_spec.libraryKind;
    section.service = service;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    // The sort is reset before `contentChanged` runs, so its listener meets the new section and
    // sort together; `completion` comes last.
    resetSort();
    if (contentChanged) contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
