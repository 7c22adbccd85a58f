// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/search/SearchViewRules.h"

namespace Corvelane::Controller {

// Holds the search view's display decisions: a result's logo, badge and subtitle, the order of the
// result sections, and which suggestion is selected. The first two are computed from their
// arguments alone. SuggestionSelection keeps state, a count and an optional index below it, which
// keyboard and mouse both change.
SearchResultCellDisplay cellDisplay(const Data::SearchResultItem& result, bool inTopRow)
{
    using Data::ObjectSource;
    using Data::SearchResultType;
    SearchResultCellDisplay display;
    display.topResultDecoration = inTopRow;
    display.subtitleShown = result.type != SearchResultType::artist && result.type != SearchResultType::playlist;
    // A service takes precedence over the object source, which is consulted only without one.
    if (result.streamingService) {
        display.logo = SearchResultLogo::service;
        display.logoService = result.streamingService;
    } else {
        switch (result.objectSource) {
        case ObjectSource::library: display.logo = SearchResultLogo::libraryFile; break;
        case ObjectSource::fileTemp: display.logo = SearchResultLogo::temporaryFile; break;
        case ObjectSource::radio: display.logo = SearchResultLogo::radios; break;
        case ObjectSource::podcast: display.logo = SearchResultLogo::podcasts; break;
        // A catalogue item without its service has no logo to show.
        default: display.logo = SearchResultLogo::none; break;
        }
    }
    // One badge at most: a result that is both MQA and high resolution shows MQA.
    if (result.isMqa)
        display.badge = SearchResultBadge::mqa;
    else if (result.isHires)
        display.badge = SearchResultBadge::hiRes;
    return display;
}

std::vector<SearchResultCategory> activeSearchCategories(
    const std::function<std::size_t(SearchResultCategory)>& resultCount)
{
    using C = SearchResultCategory;
    // This array fixes the order of the sections; categories without results are left out.
    static constexpr C kOrder[] = {C::albums, C::tracks, C::artists, C::composers, C::playlists, C::radios, C::podcasts};
    std::vector<SearchResultCategory> active;
    for (const C category : kOrder)
        if (resultCount(category) > 0) active.push_back(category);
    return active;
}

// Dropping the selection with the new count keeps an old index from pointing past a shorter list.
void SuggestionSelection::reset(std::size_t count)
{
    m_count = count;
    m_selected.reset();
}

void SuggestionSelection::setSelectedIndex(std::size_t index)
{
    if (index < m_count) m_selected = index;
}

bool SuggestionSelection::moveUp()
{
    // At the first row, or without a selection, nothing changes and false is returned.
    if (!m_selected || *m_selected == 0) return false;
    m_selected = *m_selected - 1;
    return true;
}

bool SuggestionSelection::moveDown()
{
    if (m_count == 0) return false;
    if (!m_selected) {
        m_selected = 0;
        return true;
    }
    // No wrap-around: with 3 suggestions, index 2 stays.
    if (*m_selected + 1 >= m_count) return false;
    m_selected = *m_selected + 1;
    return true;
}

bool SuggestionSelection::mouseEntered(std::size_t index)
{
    // An index outside the list clears the selection, whereas setSelectedIndex ignores it.
    if (index < m_count)
        m_selected = index;
    else
        m_selected.reset();
    return true;
}

bool SuggestionSelection::mouseExited()
{
    m_selected.reset();
    return true;
}

}  // namespace Corvelane::Controller
