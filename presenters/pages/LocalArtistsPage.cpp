// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/LocalArtistsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/lists/ListModel.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceText.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/PagePost.h"

#include <charconv>

namespace Corvelane::Controller {

namespace {

// The kind a value id names: a whole decimal number 0 to 3.
std::optional<std::int32_t> localArtistKindOfId(const std::optional<std::string>& id)
{
    if (!id || id->empty()) return std::nullopt;
    std::int32_t kind = -1;
    const auto [end, error] = std::from_chars(id->data(), id->data() + id->size(), kind);
    // The whole text must be used up: "2x" parses as 2 but stops at the x and is refused, and "7"
    // parses in full but names no kind.
    if (error != std::errc() || end != id->data() + id->size() || kind < 0 || kind > 3) return std::nullopt;
    return kind;
}

}  // namespace

LocalArtistsPage::LocalArtistsPage(std::shared_ptr<Data::LibraryPreferences> preferences)
    : m_preferences(std::move(preferences))
{
    zoomable = true;
    vignettesViewType = 0;
    filterable = true;
}

// The ids "0" to "3" must stay the plain decimal form of the kinds, because buildSections looks
// stored kinds up by std::to_string. The "all" value has an empty id, which localArtistKindOfId
// turns into no kind, so it never reaches the stored list.
Data::FilterBrowserColumn LocalArtistsPage::artistKindColumn()
{
    Data::FilterBrowserColumn column;
    column.criteria = kArtistKindCriteria;
    auto value = [](bool isAll, std::string id, const char* key) {
        Data::FilterValue made;
        made.isAll = isAll;
        made.value = std::move(id);
        made.name = made.sortName = Util::localizedString(key);
        return made;
    };
    column.values = {value(true, "", "ArtistsLocalAllArtists"), value(false, "0", "ArtistsLocalAlbumArtists"),
                     value(false, "1", "ArtistsLocalPerformers"), value(false, "2", "ArtistsLocalEnsembles"),
                     value(false, "3", "ArtistsLocalComposers")};
    return column;
}

// Kinds 0 and 2 give "[0,2]"; no kinds give "[]", which is how "every artist" is stored.
std::string LocalArtistsPage::kindsText(const std::vector<std::int32_t>& kinds)
{
    std::string text = "[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i != 0) text += ',';
        text += std::to_string(kinds[i]);
    }
    return text + "]";
}

std::vector<Data::FilterCriteriaName> LocalArtistsPage::filterCriteriaNames() const
{
    return {{kArtistKindCriteria, Util::localizedString("FilterCriteriaArtistKind")}};
}

// Rebuilds the first column's selection from the ids it brings, keeping those that the column
// offers and that name a kind, then derives the title, the stored text and the filter count from
// what is left. buildSections goes through here too, so a stored and a chosen filter end in the
// same state.
void LocalArtistsPage::applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t, bool save)
{
    // A remote client may send no column at all: that is every artist.
    if (columns.empty()) columns.push_back(artistKindColumn());
    auto& column = columns.front();
    // The ids are moved out first because the loop below fills the same selection again with the
    // accepted ones.
    const auto chosen = std::move(column.selection);
    column.selection.clear();
    column.selectedValues.clear();
    std::vector<std::int32_t> kinds;
    for (const auto& id : chosen) {
        if (!id) continue;
        const auto value = std::find_if(column.values.begin(), column.values.end(),
                                        [&](const Data::FilterValue& offered) { return offered.value == id; });
        if (value == column.values.end()) continue;
        // The "all" value is offered but names no kind, so it is dropped here; choosing it alone
        // leaves `kinds` empty and leads to the "every artist" case below.
        const auto kind = localArtistKindOfId(value->value);
        if (!kind) continue;
        kinds.push_back(*kind);
        column.selectedValues.push_back(*value);
        column.selection.push_back(value->value);
    }
    // With no kind left the column shows "all" as its selected value while `selection` stays
    // empty. A column that brings no "all" value gets an empty title instead.
    if (column.selectedValues.empty()) {
        const auto all = std::find_if(column.values.begin(), column.values.end(),
                                      [](const Data::FilterValue& offered) { return offered.isAll; });
        if (all != column.values.end()) {
            column.selectedValues.push_back(*all);
            column.valuesTitle = all->name;
        } else {
            column.valuesTitle.clear();
        }
    } else {
        std::string title;
        for (const auto& value : column.selectedValues) {
            if (!title.empty()) title += ", ";
            title += value.name;
        }
        column.valuesTitle = std::move(title);
    }
    artistKindColumns = std::move(columns);

    MainStackPresenter* presenter = nullptr;
    if (appController && appController->navigation)
        presenter = dynamic_cast<MainStackPresenter*>(appController->navigation->presenter().get());
    // Consumer 0 passes whatever the window shows; for another consumer the window's presenter
    // must be showing a page of this same view type, or its lists and toolbar are left alone.
    const bool sameKind = consumer == 0 || (presenter && presenter->pageKind() == viewType());
    if (save) {
        // The preference is written before the lists reload, since the grid takes its kinds from
        // there and would otherwise fetch by the old ones.
        if (m_preferences) m_preferences->setValue("LocalArtistsKindToShow", kindsText(kinds));
        if (sameKind && presenter)
            for (const auto& model : presenter->sections())
                if (model) model->reload(false);
    }
    // The count is of filtering columns, not of kinds: three chosen kinds still count as one
    // filter.
    activeFilterCount = kinds.empty() ? 0 : 1;
    if (consumer == 0 || (presenter && sameKind)) {
        // The page is handed over weakly, and toolbarChanged is tested inside the function, so a
        // callback that is unset by the time it runs is simply passed over.
        postToPage<LocalArtistsPage>(weak_from_this(), [](LocalArtistsPage& page) {
            if (page.toolbarChanged) page.toolbarChanged();
        });
    }
}

std::string LocalArtistsPage::sortTitle() const
{
    return Util::localizedString("SettingsSortArtists");
}

std::vector<std::string> LocalArtistsPage::availableSortCriteria() const
{
    return {Util::localizedString("SettingsSortArtistCriteria")};
}

// Ascending stands in when there are no preferences.
bool LocalArtistsPage::m_storedAscending() const
{
    return !m_preferences || m_preferences->getLocalArtistsSortAscending();
}

void LocalArtistsPage::setSort(const std::vector<PageSortCriterion>& criteria, bool save)
{
    sortCriteria = criteria;
    // With no criterion there is no direction to store or compare: the preference keeps its value
    // and nothing is offered to revert.
    if (criteria.empty()) {
        m_canRevertSort = false;
        return;
    }
    // Only the direction is read. The page has a single criterion, so the index plays no part in
    // what is stored or compared.
    const bool ascending = criteria.front().ascending;
    if (save) {
        if (m_preferences) m_preferences->setValue("LocalArtistsSortAscending", Data::PreferenceText::flag(ascending));
        m_canRevertSort = false;
        return;
    }
    m_canRevertSort = ascending != m_storedAscending();
}

void LocalArtistsPage::resetSort()
{
    sortCriteria = {PageSortCriterion{0, m_storedAscending()}};
    m_canRevertSort = false;
}

// Selects the stored kinds in a fresh column, lets applyFilterValues work out the rest, and has
// filter, sort and section ready before contentChanged and completion run.
void LocalArtistsPage::buildSections(std::function<void()> completion)
{
    auto column = artistKindColumn();
    // Without preferences the page falls back to kind 0, the album artists. An empty stored list
    // is different: it selects nothing and so reads as every artist.
    const std::vector<std::int32_t> stored =
        m_preferences ? m_preferences->getLocalArtistsKindToShow() : std::vector<std::int32_t>{0};
    for (std::int32_t kind : stored) {
        const std::string id = std::to_string(kind);
        const auto value = std::find_if(column.values.begin(), column.values.end(),
                                        [&](const Data::FilterValue& offered) { return offered.value == id; });
        // A stored number the column does not offer, such as 4, is skipped and the others still
        // count.
        if (value == column.values.end()) continue;
        column.selectedValues.push_back(*value);
        column.selection.push_back(value->value);
    }
    // Nothing is saved here, as the kinds have just been read from the preference; saving would
    // write them back and reload the window's lists.
    applyFilterValues({std::move(column)}, 0, false);
    resetSort();
    if (onFiltersChanged) onFiltersChanged();
    Data::StackSection section;
    section.kind = 30;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    if (contentChanged) contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
