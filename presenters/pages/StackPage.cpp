// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StackPage.h"

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceText.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

// Builds a page's breadcrumb from the navigation history and supplies the behaviour a page has
// when it overrides nothing: no filters, no sort, no favourite. It also holds helpers for derived
// pages, which follow a rename, leave a removed object, and read or store a sort kept in two
// preferences. The application controller and the parts of it used here may be null, so they are
// tested before use.
constexpr double kDefaultCellSize = 150.0;

int breadcrumbRank(Data::NavViewType kind)
{
    using K = Data::NavViewType;
    switch (kind) {
    case K::albumDetails: return 40;
    case K::artistDetails: return 30;
    case K::playlistDetails: return 20;
    case K::searchAlbums: return 14;
    case K::searchArtists: return 13;
    case K::searchPlaylists: return 12;
    case K::searchRadios: return 11;
    case K::searchTracks: return 10;
    default: return 0;
    }
}

}  // namespace

// Take a history of a library page, artist A and artist B, each drilled into from the one before
// except the library page, and an album as the current page. Walking back, B (30, below 40)
// becomes a link 1 step back, A (30, not below 30) is skipped, and the library page (0) becomes a
// link 3 steps back. The library page's root name, if it has one, then goes in front as plain
// text.
std::vector<BreadcrumbEntry> buildBreadcrumb(const std::vector<Data::NavItem>& history, std::uint64_t position,
                                             const Data::NavItem& current)
{
    std::vector<BreadcrumbEntry> entries{{false, 0, current.name}};
    const auto putRoot = [&entries](const Data::NavItem& item) {
        if (!item.rootName.empty()) entries.insert(entries.begin(), {false, 0, item.rootName});
    };
    // Clamping the position keeps the walk below from reading past the end of the history.
    const std::uint64_t before = std::min<std::uint64_t>(position, history.size());
    if (before == 0 || !current.isChildOfPrevnavItem) {
        putRoot(current);
        return entries;
    }
    int lowestRank = breadcrumbRank(current.viewType);
    std::int64_t steps = 1;
    // The test comes before the decrement, so the unsigned index stops after 0. `steps` also
    // counts skipped items, which keeps each link's distance equal to the real distance in the
    // history.
    for (std::uint64_t index = before; index-- > 0; ++steps) {
        const auto& item = history[index];
        const int rank = breadcrumbRank(item.viewType);
        if (rank < lowestRank) {
            entries.insert(entries.begin(), {true, steps, item.name});
            lowestRank = rank;
        }
        // An item that was not drilled into ends the chain; older history belongs to another path.
        if (!item.isChildOfPrevnavItem) {
            putRoot(item);
            break;
        }
    }
    return entries;
}

double cellSizeFromText(const std::string& text)
{
    return Data::PreferenceText::readDouble(text).value_or(kDefaultCellSize);
}

// Both callbacks start as functions that do nothing, since calling an empty std::function throws.
StackPage::StackPage() : onFiltersChanged([] {}), contentChanged([](bool) {}) {}

void StackPage::m_followRename(const std::string& title)
{
    if (title.empty()) return;
    // The page itself is the last entry, as buildBreadcrumb leaves it.
    if (!breadcrumb.empty()) breadcrumb.back().title = title;
    if (appController && appController->navigation) appController->navigation->renamePage(shownItem, title);
}

void StackPage::m_leaveRemoved()
{
    // Only the window's page: a remote client's page of it answers as empty until it leaves.
    if (consumer != 0 || !appController) return;
    // The posted task holds copies and a weak pointer, never `this`, because the page or the
    // history may be gone when it runs.
    const std::weak_ptr<NavigationHistory> weak = appController->navigation;
    const Data::NavItem item = shownItem;
    // Posted: leaving destroys this page, which may be inside its own change listener.
    Dispatch::runOnMain([weak, item] {
        const auto navigation = weak.lock();
        // The window may have moved to another page in the meantime, and that one must not be
        // left.
        if (navigation && samePage(navigation->currentItem(), item)) navigation->leaveRemovedPage();
    });
}

namespace {

PageSortCriterion storedSort(const Data::LibraryPreferences& preferences, const StoredSortKeys& keys)
{
    const auto criterion = Data::PreferenceText::readInt64(preferences.getValue(keys.criterion)).value_or(0);
    const auto ascending = Data::PreferenceText::readInt64(preferences.getValue(keys.ascending));
    // An index out of range falls back to 0 but keeps the stored direction: with 5 criteria
    // offered, a stored "7" and "0" read as criterion 0, descending.
    const bool offered = criterion >= 0 && static_cast<std::uint64_t>(criterion) < keys.offered;
    return {offered ? static_cast<std::uint64_t>(criterion) : 0, ascending ? *ascending != 0 : true};
}

}  // namespace

void StackPage::m_resetStoredSort(const Data::LibraryPreferences& preferences, const StoredSortKeys& keys)
{
    sortCriteria = {storedSort(preferences, keys)};
    m_canRevertSort = false;
}

void StackPage::m_setStoredSort(const std::vector<PageSortCriterion>& criteria, bool save,
                                const Data::LibraryPreferences& preferences, const StoredSortKeys& keys)
{
    // Only the first criterion is checked and stored. A refused index leaves the page's current
    // sort as it was.
    if (!criteria.empty() && criteria.front().criteriaIndex >= keys.offered) return;
    sortCriteria = criteria;
    // An empty list becomes the page's sort, but leaves the preferences and `m_canRevertSort`
    // alone.
    if (criteria.empty()) return;
    const auto& first = criteria.front();
    if (save) {
        preferences.setValue(keys.criterion, Data::PreferenceText::decimal(first.criteriaIndex));
        preferences.setValue(keys.ascending, Data::PreferenceText::flag(first.ascending));
        m_canRevertSort = false;
        return;
    }
    // An unsaved sort can be reverted only if its index or direction differs from the stored one,
    // so choosing the stored sort again turns this off.
    m_canRevertSort = first != storedSort(preferences, keys);
}

double StackPage::cellSize() const
{
    if (!appController || !appController->preferences) return kDefaultCellSize;
    // A preference read that throws a standard exception gives the default size, so the caller
    // still gets a usable number.
    try {
        return cellSizeFromText(appController->preferences->getValue("AlbumCollectionViewCellSize"));
    } catch (const std::exception&) {
        return kDefaultCellSize;
    }
}

void StackPage::setCellSize(double size)
{
    if (appController && appController->preferences) appController->preferences->setAlbumCollectionViewCellSize(size);
}

StackPage::~StackPage() = default;

void StackPage::setVignettesViewType(int) {}

std::optional<PlaylistRef> StackPage::playlistRef() const
{
    return std::nullopt;
}

Data::PlaylistType StackPage::playlistType() const
{
    return Data::PlaylistType::normal;
}

std::vector<Data::FilterBrowserColumn> StackPage::filterValues() const
{
    return {};
}

std::vector<Data::FilterCriteriaName> StackPage::filterCriteriaNames() const
{
    return {};
}

void StackPage::applyFilterValues(std::vector<Data::FilterBrowserColumn>, std::size_t, bool) {}

PageSortKind StackPage::sortKind() const
{
    return PageSortKind::none;
}

std::string StackPage::sortTitle() const
{
    return Util::localizedString("SortNoSettingPossible");
}

std::string StackPage::sortOptionTitle() const
{
    return {};
}

void StackPage::setSortOptionActive(bool) {}

bool StackPage::canSortGrouping() const
{
    return false;
}

void StackPage::setSortGroupingActive(bool) {}

std::vector<std::string> StackPage::availableSortCriteria() const
{
    return {};
}

bool StackPage::isSingleCriterionOnly() const
{
    return false;
}

void StackPage::setSort(const std::vector<PageSortCriterion>&, bool) {}

void StackPage::resetSort() {}

// `done` may be empty; otherwise it runs before this returns, so a caller must be ready for the
// answer during the call.
void StackPage::setFavorite(bool, std::function<void(bool)> done)
{
    if (done) done(false);
}

void StackPage::showInMetadataPanel()
{
    if (appController && appController->metadataPanel) appController->metadataPanel->showNoSelection();
}

}  // namespace Corvelane::Controller
