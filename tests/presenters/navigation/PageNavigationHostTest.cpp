// SPDX-License-Identifier: GPL-3.0-or-later
// Navigation over the page presenters on a library file: without a page view a page is
// loaded but no section gets a list model; with one the lists exist and the view is filled
// once it is installed; every navigation, and a page's changed filters, reload the filters
// editor; a page that is no playlist leaves no row chosen in the playlists panel.

#include "presenters/navigation/PageNavigationHost.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace TestFile_presenters_navigation_PageNavigationHostTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class CountingFiltersEditor final : public FiltersEditorPort {
public:
    bool panelVisible() const override { return false; }
    void reload() override { ++reloads; }
    void onLibraryChanged(const Data::DbChangeSet&) override {}

    int reloads = 0;
};

class ShownView final : public MainStackView {
public:
    bool appeared() const override { return true; }
    void showStackItems(const std::vector<std::optional<StackItemSpec>>& shown) override { items = shown.size(); }
    void reloadSectionViews() override {}
    void reloadHeader(bool) override {}
    void showBreadcrumbInfoLine(const std::string&) override {}
    void showSortPopup(const SortPopupSpec&) override {}
    void showHeaderImage(const std::string&) override {}
    void showMoreMenu(const MoreMenuSpec&) override {}
    void showExpansion(std::uint64_t, bool, bool) override {}

    std::optional<std::size_t> items;
};

struct Navigation {
    explicit Navigation(PageViewMaker makeView)
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        controller->services = std::make_unique<Services>();
        controller->services->filtersEditor = filters;
        controller->navigation = NavigationHistory::create(makePageNavigationHost(controller, PageWindow{std::move(makeView), nullptr, {}}));
    }
    ~Navigation()
    {
        controller->navigation.reset();
        // A page's read still on the library's thread answers on the main queue: it is let run
        // while the controller it reads lives, not in the next test, on a controller gone.
        library.db->runSync([] {});
        Dispatch::MainQueue::instance().runPending();
        // The library belongs to this fixture, not to the controller: a controller let go
        // with a library still set runs its shutdown chain later, on whatever then lives at
        // that address (the next test's library, which it would close).
        controller->libraryDatabase.reset();
        Dispatch::MainQueue::instance().runPending();
    }
    std::shared_ptr<MainStackPresenter> show(Data::NavViewType kind)
    {
        Data::NavItem item;
        item.viewType = kind;
        controller->navigation->navigateTo(item, true);
        Dispatch::MainQueue::instance().runPending();
        return std::dynamic_pointer_cast<MainStackPresenter>(controller->navigation->presenter());
    }

    Testing::LibraryFile library;
    std::shared_ptr<CountingFiltersEditor> filters = std::make_shared<CountingFiltersEditor>();
    std::shared_ptr<AppController> controller;
};

}  // namespace

TEST(PageNavigationHost, WithoutAViewPagesLoadButNoSectionGetsAList)
{
    Navigation navigation({});
    const auto presenter = navigation.show(Data::NavViewType::tracksHistory);
    ASSERT_TRUE(presenter);
    ASSERT_TRUE(presenter->page());
    EXPECT_EQ(presenter->page()->sections.size(), 1u);
    EXPECT_TRUE(presenter->sectionLists().empty());
    EXPECT_FALSE(presenter->firstSectionHasList());
    EXPECT_EQ(navigation.filters->reloads, 1);

    // The placeholder page has no page object; an item that builds no page is refused and
    // navigation falls back, still through a presenter of ours.
    EXPECT_FALSE(navigation.show(Data::NavViewType::empty)->page());
    EXPECT_EQ(navigation.filters->reloads, 2);
}

TEST(PageNavigationHost, WithAViewTheSectionsGetListsAndTheViewItsItems)
{
    std::vector<std::shared_ptr<ShownView>> views;
    Navigation navigation([&views](const Data::NavItem&) {
        views.push_back(std::make_shared<ShownView>());
        return views.back();
    });
    const auto presenter = navigation.show(Data::NavViewType::tracksHistory);
    ASSERT_TRUE(presenter);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(presenter->sectionLists().size(), 1u);
    EXPECT_TRUE(presenter->firstSectionHasList());
    EXPECT_EQ(views[0]->items, std::optional<std::size_t>(1));

    // A page that reports changed filter rows has the editor read them again.
    const int before = navigation.filters->reloads;
    ASSERT_TRUE(presenter->page()->onFiltersChanged);
    presenter->page()->onFiltersChanged();
    EXPECT_EQ(navigation.filters->reloads, before + 1);
}

// The playlists panel's chosen row follows the page: a page that is no playlist leaves none,
// so a click on the row opened before opens its page again.
TEST(PageNavigationHost, LeavingAPlaylistsPageLeavesNoPanelRowChosenAndTheRowOpensItAgain)
{
    Navigation navigation({});
    auto& app = *navigation.controller;
    const auto panel = Playlists::PlaylistsPanelPresenter::create(app);
    app.services->playlistsPanel = panel;
    Data::Playlist mix(navigation.library.db.get());
    mix.title = "Mix";
    ASSERT_TRUE(mix.save());
    const Playlists::PlaylistTreeNode row{PlaylistRef{*mix.playlistId, "", Streaming::Service::Qobuz, false, false}, "Mix",
                               Data::PlaylistType::normal, false, {}};
    const auto shownKind = [&app] {
        Dispatch::MainQueue::instance().runPending();
        return app.navigation->currentItem().viewType;
    };
    panel->openNode(row);
    ASSERT_EQ(shownKind(), Data::NavViewType::playlistDetails);
    ASSERT_TRUE(panel->selection);
    navigation.show(Data::NavViewType::tracksHistory);
    EXPECT_FALSE(panel->selection) << "the history page leaves no playlist chosen";
    panel->openNode(row);
    EXPECT_EQ(shownKind(), Data::NavViewType::playlistDetails) << "the row opens its page again";
    app.services->playlistsPanel.reset();
}

// A row chosen in the playlists panel stays chosen while another playlist's page is shown some
// other way (its row pinned in the sidebar, the history's Back): a click on the chosen row then
// opens its own page, whichever way the other page came.
TEST(PageNavigationHost, TheChosenPanelRowOpensItsPageWhileAnotherPlaylistsPageShows)
{
    Navigation navigation({});
    auto& app = *navigation.controller;
    const auto panel = Playlists::PlaylistsPanelPresenter::create(app);
    app.services->playlistsPanel = panel;
    std::vector<std::int64_t> ids;
    for (const char* title : {"Mix", "Picked"}) {
        Data::Playlist playlist(navigation.library.db.get());
        playlist.title = title;
        ASSERT_TRUE(playlist.save());
        ids.push_back(*playlist.playlistId);
    }
    const auto rowOf = [](std::int64_t id, const char* name) {
        return Playlists::PlaylistTreeNode{PlaylistRef{id, "", Streaming::Service::Qobuz, false, false}, name,
                                           Data::PlaylistType::normal, false, {}};
    };
    const auto shownId = [&app] {
        Dispatch::MainQueue::instance().runPending();
        const auto& item = app.navigation->currentItem();
        return item.viewType == Data::NavViewType::playlistDetails ? item.integerId : std::int64_t(-1);
    };
    const auto pinned = [&](std::int64_t id) {
        Data::NavItem item;
        item.viewType = Data::NavViewType::playlistDetails;
        item.integerId = id;
        item.name = "Picked";
        app.navigation->navigateTo(item, true);
    };
    struct Way {
        const char* name;
        std::function<void()> showOther;
    };
    const std::vector<Way> ways = {
        {"the sidebar's pinned row", [&] { pinned(ids[1]); }},
        {"Back to the other playlist's page",
         [&] {
             panel->openNode(rowOf(ids[1], "Picked"));
             shownId();
             panel->openNode(rowOf(ids[0], "Mix"));
             shownId();
             app.navigation->navigateBack(1);
         }},
    };
    for (const Way& way : ways) {
        panel->openNode(rowOf(ids[0], "Mix"));
        ASSERT_EQ(shownId(), ids[0]) << way.name;
        way.showOther();
        ASSERT_EQ(shownId(), ids[1]) << way.name;
        panel->openNode(rowOf(ids[0], "Mix"));
        EXPECT_EQ(shownId(), ids[0]) << "the chosen row opens its page after " << way.name;
    }
    app.services->playlistsPanel.reset();
}

// A page follows edits of what it shows: a renamed playlist's header, breadcrumb and history
// entry take the new name; a deleted playlist's page is left for the page before it, once,
// whether the playlists panel or the page itself notices first.
TEST(PageNavigationHost, APlaylistsPageFollowsItsRenameAndIsLeftWhenItIsDeleted)
{
    Navigation navigation({});
    auto& app = *navigation.controller;
    const auto panel = Playlists::PlaylistsPanelPresenter::create(app);
    app.services->playlistsPanel = panel;
    Data::Playlist mix(navigation.library.db.get());
    mix.title = "Mix";
    ASSERT_TRUE(mix.save());
    const Playlists::PlaylistTreeNode row{PlaylistRef{*mix.playlistId, "", Streaming::Service::Qobuz, false, false}, "Mix",
                                          Data::PlaylistType::normal, false, {}};
    navigation.show(Data::NavViewType::tracksHistory);
    navigation.show(Data::NavViewType::tracksList);
    panel->openNode(row);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(app.navigation->currentItem().viewType, Data::NavViewType::playlistDetails);
    const auto page = [&app] {
        const auto presenter = std::dynamic_pointer_cast<MainStackPresenter>(app.navigation->presenter());
        return presenter ? presenter->page() : nullptr;
    };
    ASSERT_TRUE(page());
    ASSERT_FALSE(page()->breadcrumb.empty());
    EXPECT_EQ(page()->breadcrumb.back().title, "Mix");

    mix.title = "Renamed";
    ASSERT_TRUE(mix.save());
    const bool followed = Dispatch::MainQueue::instance().runUntil(
        [&] { return page() && page()->headerTitle == "Renamed"; }, std::chrono::seconds(30));
    ASSERT_TRUE(followed) << "the header shows the new name";
    EXPECT_EQ(page()->breadcrumb.back().title, "Renamed");
    EXPECT_EQ(app.navigation->currentItem().name, "Renamed");

    ASSERT_TRUE(mix.remove());
    const bool left = Dispatch::MainQueue::instance().runUntil(
        [&] { return app.navigation->currentItem().viewType != Data::NavViewType::playlistDetails; },
        std::chrono::seconds(30));
    ASSERT_TRUE(left) << "the deleted playlist's page is left";
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(app.navigation->currentItem().viewType, Data::NavViewType::tracksList) << "the page before it, once";
    EXPECT_EQ(app.navigation->position(), 1u);
    app.services->playlistsPanel.reset();
}

}  // namespace TestFile_presenters_navigation_PageNavigationHostTest
