// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page presenter and a navigation host that record what navigation asks of them.

#include "controller/app/NavigationHistory.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Corvelane::Testing {

using Data::NavItem;
using Data::NavViewType;
using Streaming::Service;

// Lets navigation tests run without real pages: the host builds a fake page for a request, hands
// it the shared log and keeps it in `last`, where a test sets the scroll state or list mode that
// navigation will read. Pages and host append to the same log, so the order of loads, restores and
// header changes can be checked across pages. A page chosen to fail is still built and throws when
// it is loaded through clearStacks. Button states and the installed page are kept in plain fields
// instead, which hold the latest value.
struct PageLog {
    std::vector<std::string> calls;
};

class FakePresenter final : public Controller::ContentStackPresenter {
public:
    FakePresenter(NavViewType kind, std::shared_ptr<PageLog> log, bool failToLoad)
        : m_kind(kind), m_log(std::move(log)), m_failToLoad(failToLoad)
    {
    }
    NavViewType pageKind() const override { return m_kind; }
    std::optional<std::int64_t> expandedSection() const override { return expanded; }
    bool expansionWasAutomatic() const override { return automatic; }
    std::optional<std::int64_t> firstVisibleRow(std::int64_t section) const override
    {
        // A number compared with an empty optional is unequal, so a page with nothing expanded has
        // no first row for any section.
        if (section != expanded) return std::nullopt;
        return firstRow;
    }
    void restoreExpandedSection(std::int64_t section, std::int64_t firstVisibleItem) override
    {
        // Section first, then row: section 2 at row 17 is logged as "restore 2/17", the reverse of
        // the order in NavScrollState{17, 2}.
        m_log->calls.push_back("restore " + std::to_string(section) + "/" + std::to_string(firstVisibleItem));
        expanded = section;
        firstRow = firstVisibleItem;
    }
    void clearStacks(bool) override
    {
        // Logged before the throw, so a failed load leaves its "load" entry too.
        m_log->calls.push_back("load " + std::string(Data::navViewTypeName(m_kind)));
        if (m_failToLoad) throw std::runtime_error("library unavailable");
    }
    void unbindView() override {}
    bool firstSectionHasList() const override { return firstSectionList; }
    std::optional<Streaming::Service> firstSectionService() const override { return firstService; }
    void reloadSectionLists() override { m_log->calls.push_back("reload lists"); }
    std::vector<std::shared_ptr<Controller::ListModel>> sectionLists() const override { return lists; }
    Controller::GlobalSearchList* globalSearchList() override { return searchList; }
    std::optional<int> listMode() const override { return mode; }
    void setListMode(int newMode) override
    {
        mode = newMode;
        m_log->calls.push_back("list mode " + std::to_string(newMode));
    }
    void switchFolderSections(int newMode) override
    {
        // Unlike setListMode this leaves mode alone, so listMode() goes on giving the old value.
        m_log->calls.push_back("folder sections " + std::to_string(newMode));
    }

    std::optional<std::int64_t> expanded;
    std::int64_t firstRow = 0;
    bool automatic = false;
    bool firstSectionList = true;
    Controller::GlobalSearchList* searchList = nullptr;
    std::optional<int> mode = 0;
    std::optional<Streaming::Service> firstService;
    std::vector<std::shared_ptr<Controller::ListModel>> lists;

private:
    NavViewType m_kind;
    std::shared_ptr<PageLog> m_log;
    bool m_failToLoad;
};

// Pages whose integerId is in `failing` (or whose kind is) fail to load; counts every page built.
class FakeHost final : public Controller::NavigationHost {
public:
    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
    std::set<std::int64_t> failingIds;
    std::set<NavViewType> failingKinds;
    std::map<Service, ServiceState> services;
    bool onboarding = false;
    std::int64_t favoriteTracks = 5;
    int startupView = 1;
    bool back = false;
    bool forward = false;
    // Raised before the throws in makeStackPresenter, so requests that end in one count as well;
    // request 101 ends the run.
    int built = 0;
    std::shared_ptr<FakePresenter> last;
    std::shared_ptr<Controller::ContentStackPresenter> installed;

    std::shared_ptr<Controller::ContentStackPresenter> makeStackPresenter(const NavItem& item) override
    {
        // Not a std::exception: navigation must not catch it, so a loop ends the test.
        if (++built > 100) throw "navigation does not end";
        // This kind fails while it is being built, so there is no presenter at all; the failing
        // sets let the build succeed and make the load throw.
        if (item.viewType == NavViewType::dynamicsBatchAnalyzer) throw std::runtime_error("Wrong navitem");
        const bool fail = failingIds.count(item.integerId) || failingKinds.count(item.viewType);
        last = std::make_shared<FakePresenter>(item.viewType, log, fail);
        return last;
    }
    void installPageView(const std::shared_ptr<Controller::ContentStackPresenter>& presenter) override
    {
        installed = presenter;
    }
    void deselectPlaylist() override {}
    void reloadFiltersEditor() override {}
    void syncSidebarSelection(const NavItem&) override {}
    void updateHeaderButtons(NavViewType kind) override
    {
        log->calls.push_back("header " + std::string(Data::navViewTypeName(kind)));
    }
    void updateNavigationButtons(bool backEnabled, bool forwardEnabled) override
    {
        back = backEnabled;
        forward = forwardEnabled;
    }
    // operator[] adds a default state for a service the test did not set, so a test lists just the
    // services it cares about.
    ServiceState serviceState(Service service) override { return services[service]; }
    bool anyServiceLoggedIn() override
    {
        for (const auto& [service, state] : services)
            if (state.loggedIn) return true;
        return false;
    }
    bool onboardingPending() override { return onboarding; }
    std::int64_t favoriteAlbumTrackCount() override { return favoriteTracks; }
    int sourceListStartupView() override { return startupView; }
    std::optional<std::vector<Data::SourceListItemKey>> activeSearchSources() override { return sources; }

    std::optional<std::vector<Data::SourceListItemKey>> sources = std::vector<Data::SourceListItemKey>{6000};
};

}  // namespace Corvelane::Testing
