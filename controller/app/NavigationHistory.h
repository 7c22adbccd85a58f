// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page shown in the main content area, the pages visited before it and the position in
// that history: every navigation (sidebar, back and forward, breadcrumbs, search, sign-in,
// start-up) ends here. Pages of signed-out services are never shown, a page that fails to
// build falls back to an earlier one, and the start location always gives a page.

#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class ListModel;

// The global search list, the first section of the search page.
class GlobalSearchList {
public:
    virtual ~GlobalSearchList() = default;
    virtual std::string appliedQuery() const = 0;
    // Counts the searches the list started.
    virtual std::uint64_t searchGeneration() const = 0;
    // A first single character waits a moment before it is searched. Main thread.
    virtual void startFirstCharacterSearch(const std::string& query) = 0;
    // Under the list's search mutex: stores the pending query and marks a watcher running;
    // false when one already runs (it takes the pending query over). Main thread.
    virtual bool storePendingQuery(const std::string& query) = 0;
    // Starts the job that takes changed pending queries over, once a second. Main thread.
    virtual void startQueryWatcher() = 0;
    virtual void setAppliedQuery(const std::string& query) = 0;
    virtual void reload() = 0;
};

// The presenter of the page shown in the content area.
class ContentStackPresenter {
public:
    virtual ~ContentStackPresenter() = default;
    // The kind of page it was built for. Main thread.
    virtual Data::NavViewType pageKind() const = 0;
    // The expanded section, and whether the page expanded its only non-empty section itself.
    virtual std::optional<std::int64_t> expandedSection() const = 0;
    virtual bool expansionWasAutomatic() const = 0;
    // The first visible row of a section; nothing when the section or its list is missing.
    virtual std::optional<std::int64_t> firstVisibleRow(std::int64_t section) const = 0;
    // The section to expand and the row to show first when the page loads.
    virtual void restoreExpandedSection(std::int64_t section, std::int64_t firstVisibleItem) = 0;
    // Loads the page; throws when it cannot. Main thread.
    virtual void clearStacks(bool reload) = 0;
    // Closes the page's lists and lets its view go. Main thread.
    virtual void unbindView() = 0;
    // Whether the first section has a list, and that list's service (none for the library).
    virtual bool firstSectionHasList() const = 0;
    virtual std::optional<Streaming::Service> firstSectionService() const = 0;
    // Every section's list fetches its rows again. Main thread.
    virtual void reloadSectionLists() = 0;
    // The lists of the page's sections, in section order; sections without one are left out.
    virtual std::vector<std::shared_ptr<ListModel>> sectionLists() const { return {}; }
    // The search page's search list; null on other pages.
    virtual GlobalSearchList* globalSearchList() = 0;
    // The page's form, 0 vignettes or 1 list; nothing without a page.
    virtual std::optional<int> listMode() const = 0;
    virtual void setListMode(int mode) = 0;
    // The folders browser's sections take the form and the page's header, zoom and sort
    // controls follow it. Main thread.
    virtual void switchFolderSections(int mode) = 0;
};

// What navigation needs of the rest of the program. Main thread.
class NavigationHost {
public:
    struct ServiceState {
        bool hasCredentials = false;
        bool loggedIn = false;
        bool signingIn = false;
    };

    virtual ~NavigationHost() = default;
    // The presenter of a page; throws std::runtime_error("Wrong navitem") for a kind without one.
    virtual std::shared_ptr<ContentStackPresenter> makeStackPresenter(const Data::NavItem& item) = 0;
    // Puts the presenter's view into the window (runs on a later main-queue turn).
    virtual void installPageView(const std::shared_ptr<ContentStackPresenter>& presenter) = 0;
    // The playlists panel selects no playlist; the filters editor reloads (when they exist).
    virtual void deselectPlaylist() = 0;
    virtual void reloadFiltersEditor() = 0;
    // The sidebar selects the entry of the item.
    virtual void syncSidebarSelection(const Data::NavItem& item) = 0;
    // The header and transport toggles follow the page kind (search, settings, play queue,
    // history).
    virtual void updateHeaderButtons(Data::NavViewType kind) = 0;
    virtual void updateNavigationButtons(bool backEnabled, bool forwardEnabled) = 0;
    // The service's client state in the registry.
    virtual ServiceState serviceState(Streaming::Service service) = 0;
    virtual bool anyServiceLoggedIn() = 0;
    // Onboarding is on and some remain; the library's tracks on favourite albums; the
    // library's start-up view preference (0-5).
    virtual bool onboardingPending() = 0;
    virtual std::int64_t favoriteAlbumTrackCount() = 0;
    virtual int sourceListStartupView() = 0;
    // The sidebar's sources for the global search, in its order; nothing without a sidebar.
    virtual std::optional<std::vector<Data::SourceListItemKey>> activeSearchSources() = 0;
};

// Equal for navigation: same kind, service, identifiers and option; names and the saved
// scroll state do not count.
bool samePage(const Data::NavItem& a, const Data::NavItem& b);

class NavigationHistory : public std::enable_shared_from_this<NavigationHistory> {
public:
    static std::shared_ptr<NavigationHistory> create(std::shared_ptr<NavigationHost> host);

    // Shows the item; with `record`, the page shown now goes into the history first. Main thread.
    void navigateTo(Data::NavItem item, bool record);
    // Shows the item `steps` entries back; nothing when there are fewer. Main thread.
    void navigateBack(std::uint64_t steps);
    void navigateForward();
    // Leaves a page whose object was removed, to the page before it (the start location when
    // there is none); the removed page's own entry goes. Main thread.
    void leaveRemovedPage();
    // Every entry of `page`, the shown one included, takes `name`: a renamed playlist or album
    // reads so in the breadcrumbs made from now on. Main thread.
    void renamePage(const Data::NavItem& page, const std::string& name);
    // Shows the start location; `fromSavedHistory` at start-up and from the product tour.
    void navigateToRoot(bool fromSavedHistory);
    Data::NavItem makeRootLocation(bool fromSavedHistory);

    // The restored history at start-up: position at its end. Main thread.
    void restore(std::vector<Data::NavItem> items);
    // The history kept for the next start: the entries before the position and the current
    // item, the last 20 of them oldest first, as one compact JSON array. Never "[]". Main thread.
    std::string savedForm() const;
    // The kept form of `items` (oldest first, current last): the last kSavedItems of them,
    // or one default item when there are none. Any thread.
    static std::string savedFormOf(const std::vector<Data::NavItem>& items);
    // The items of a kept history; elements that are no readable item are skipped, and a text
    // that is no JSON array gives none. Any thread.
    static std::vector<Data::NavItem> readSavedForm(const std::string& text);
    static constexpr std::size_t kSavedItems = 20;

    const std::vector<Data::NavItem>& history() const { return m_history; }
    std::uint64_t position() const { return m_position; }
    const Data::NavItem& currentItem() const { return m_current; }
    // The search page keeps its query in the shown item. Main thread.
    void setCurrentStringId(std::string stringId) { m_current.stringId = std::move(stringId); }
    const std::shared_ptr<ContentStackPresenter>& presenter() const { return m_presenter; }
    // Closes the page shown: its lists stop listening to the library and keep their state.
    // The history stays; nothing is shown until the next navigation. At quit, before the
    // library closes. Main thread.
    void closePage();
    NavigationHost& host() const { return *m_host; }
    bool backEnabled() const;
    bool forwardEnabled() const;

private:
    explicit NavigationHistory(std::shared_ptr<NavigationHost> host);
    void m_saveState(Data::NavItem& item) const;
    // Steps 4 to 11 of a navigation for the current item.
    void m_show();
    void m_pageFailed();
    void m_showEmptyPage();
    void m_postInstall();
    void m_updateButtons();

    std::shared_ptr<NavigationHost> m_host;
    std::vector<Data::NavItem> m_history;
    Data::NavItem m_current;
    std::uint64_t m_position = 0;
    std::shared_ptr<ContentStackPresenter> m_presenter;
    // Set while the start location is being shown after a failure: a start page that fails
    // too gives an empty page instead of another round.
    bool m_inRootFallback = false;
};

// The placeholder text while a service signs in: "LoggingIntoText" with the service's name.
std::string signingInText(Streaming::Service service);

}  // namespace Corvelane::Controller
