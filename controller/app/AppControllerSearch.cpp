// SPDX-License-Identifier: GPL-3.0-or-later
// The application controller's search page and the switch between vignettes and lists.

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/records/SearchJson.h"
#include "foundation/strings/LocalizedString.h"


namespace Corvelane::Controller {

using Data::NavViewType;

namespace {

// Packs the query and its sources into the text a search page's item keeps as its stringId.
// shownQuery reads that text back, so both must stay with the same SearchQuery format.
std::string searchJson(const std::string& query, std::vector<Data::SourceListItemKey> sources)
{
    return Data::searchQueryText(Data::SearchQuery{query, std::move(sources)});
}

// The query the search page shows now; nothing when its item holds no readable query.
std::optional<std::string> shownQuery(const std::string& stringId)
{
    const auto search = Data::searchQueryFromText(stringId);
    if (!search) return std::nullopt;
    return search->query;
}

}  // namespace

// Opens a search page when another page, or none, is shown; otherwise updates the open one in
// place, so typing on adds no further navigation.
void AppController::showSearchResults(const std::string& query)
{
    if (!navigation) return;
    auto& host = navigation->host();
    const auto& page = navigation->presenter();
    if (!page || page->pageKind() != NavViewType::globalSearch) {
        const auto sources = host.activeSearchSources();
        // Without active sources no search page is opened. A page already open goes on with an
        // empty source list instead.
        if (!sources) return;
        Data::NavItem item;
        item.name = Util::localizedString("SearchResultsRootName");
        item.viewType = NavViewType::globalSearch;
        item.stringId = searchJson(query, *sources);
        navigation->navigateTo(std::move(item), true);
        return;
    }
    // An unreadable item gives nullopt, which equals no query, so the search goes ahead even for
    // an empty one.
    if (shownQuery(navigation->currentItem().stringId) == query) return;
    if (auto* list = page->globalSearchList()) {
        // The short start is for the first search only: nothing applied yet, generation 1 and a
        // query of one byte. "a" qualifies, but "é" takes two bytes in UTF-8 and goes through the
        // pending query.
        if (list->appliedQuery().empty() && query.size() == 1 && list->searchGeneration() == 1) {
            list->startFirstCharacterSearch(query);
        } else if (list->storePendingQuery(query)) {
            // Reached only if the list accepts the pending query; on a refusal neither the applied
            // query nor the rows change.
            list->startQueryWatcher();
            list->setAppliedQuery(query);
            list->reload();
        }
    }
    // Done whatever the list did, because the comparison above reads this text on the next call.
    navigation->setCurrentStringId(
        searchJson(query, host.activeSearchSources().value_or(std::vector<Data::SourceListItemKey>{})));
}

// For the local library, mode 0 means albums and mode 1 tracks; any other pairing, such as mode 1
// on the tracks page, does nothing.
void AppController::setDisplayMode(int mode)
{
    if (!navigation) return;
    const auto page = navigation->presenter();
    if (!page) return;
    const NavViewType kind = page->pageKind();
    if (kind == NavViewType::tracksList || kind == NavViewType::albumsList) {
        // The local albums and tracks are one source in two forms: switching is navigating.
        Data::NavItem item;
        item.rootName = Util::localizedString("SourceListLocalLibrary");
        if (kind == NavViewType::tracksList && mode == 0) {
            item.name = Util::localizedString("SourceListAlbums");
            item.viewType = NavViewType::albumsList;
        } else if (kind == NavViewType::albumsList && mode == 1) {
            item.name = Util::localizedString("Tooltip_Sourcelist_Local_Tracks", true);
            item.viewType = NavViewType::tracksList;
        } else {
            return;
        }
        navigation->navigateTo(std::move(item), true);
        return;
    }
    const auto shown = page->listMode();
    // Pages without a list mode stop here, and choosing the current mode again keeps the stacks.
    if (!shown || *shown == mode) return;
    page->setListMode(mode);
    // The folders page switches its sections to the new mode; the others drop their stacks.
    if (kind != NavViewType::localFoldersBrowse) {
        page->clearStacks(true);
        return;
    }
    page->switchFolderSections(mode);
}

}  // namespace Corvelane::Controller
