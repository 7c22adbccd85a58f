// SPDX-License-Identifier: GPL-3.0-or-later
// The local artists page on a small library: the artist-kind column built from the stored
// kinds, what a filter change stores and titles, who reloads and redraws by consumer and
// presenter, and the one-criterion sort.

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/lists/ItemlessListModel.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/pages/LocalArtistsPage.h"
#include "presenters/pages/MainStackPresenter.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_LocalArtistsPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Data::NavViewType;

namespace {

// A section list that only counts its reloads.
class CountingList final : public ItemlessListModel {
public:
    using ItemlessListModel::ItemlessListModel;
    // The same kind as the one section the local artists page builds.
    int contentKind() const override { return 30; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override { ++reloads; }
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    int reloads = 0;
};

// Shows every page in a presenter of the kind `shownKind`, whose one list counts reloads.
class ShowingHost final : public NavigationHost {
public:
    NavViewType shownKind = NavViewType::artistsList;
    // Must be set before navigating, because makeStackPresenter hands it to the presenter as its
    // page.
    std::shared_ptr<LocalArtistsPage> shownPage;
    // Null until a presenter asks for its section's list; the tests read null as no page being
    // shown.
    std::shared_ptr<CountingList> list;

    std::shared_ptr<ContentStackPresenter> makeStackPresenter(const Data::NavItem&) override
    {
        // The navigation item is ignored: shownKind alone decides the presenter's kind. The last
        // argument is the view, null here, so nothing is drawn. The list callback keeps a plain
        // pointer to this host, which therefore has to outlive the presenter.
        auto made = std::make_shared<MainStackPresenter>(
            shownKind, shownPage, [this](const Data::StackSection&) -> std::shared_ptr<ListModel> {
                list = std::make_shared<CountingList>(nullptr, ListModelMode::App);
                return list;
            },
            nullptr);
        return made;
    }
    void installPageView(const std::shared_ptr<ContentStackPresenter>&) override {}
    void deselectPlaylist() override {}
    void reloadFiltersEditor() override {}
    void syncSidebarSelection(const Data::NavItem&) override {}
    void updateHeaderButtons(NavViewType) override {}
    void updateNavigationButtons(bool, bool) override {}
    ServiceState serviceState(Streaming::Service) override { return {}; }
    bool anyServiceLoggedIn() override { return false; }
    bool onboardingPending() override { return false; }
    std::int64_t favoriteAlbumTrackCount() override { return 0; }
    int sourceListStartupView() override { return 1; }
    std::optional<std::vector<Data::SourceListItemKey>> activeSearchSources() override { return std::nullopt; }
};

struct LocalArtistsPageTest : ::testing::Test {
    // Declared before the preferences because members are built in this order and the preferences
    // need the open database; they are destroyed in reverse.
    LibraryFile library;
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);

    // Binding the main queue to the test's own thread lets runPending run posted work here.
    LocalArtistsPageTest() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    // Drops work still queued while the members exist, so that no callback from one test runs
    // during the next.
    ~LocalArtistsPageTest() override { Dispatch::MainQueue::instance().clear(); }

    // The column, its title and the sort are read from the preferences during buildSections, so
    // the tests load a page before they look at it. The completion may be null.
    std::shared_ptr<LocalArtistsPage> loaded()
    {
        auto page = std::make_shared<LocalArtistsPage>(preferences);
        page->buildSections(nullptr);
        return page;
    }
    // Reads the table directly, past the preferences object, so a test sees what was really
    // written. The result is empty when there is no row.
    std::string stored() { return queryText(*library.db, "SELECT value FROM preferences WHERE name = 'LocalArtistsKindToShow'"); }
};

// Expected titles go through the same string lookup as the page, so the tests do not depend on the
// wording of one language.
std::string text(const char* key)
{
    return Util::localizedString(key);
}

// Replaces only the selected ids in the page's own column. The title and the selected values stay
// as the column was made, so the page has to derive them from the ids.
Data::FilterBrowserColumn choosing(std::vector<std::optional<std::string>> ids)
{
    auto column = LocalArtistsPage::artistKindColumn();
    column.selection = std::move(ids);
    return column;
}

}  // namespace

TEST_F(LocalArtistsPageTest, TheColumnFollowsTheStoredKinds)
{
    struct Case {
        const char* why;
        std::optional<std::string> storedText;
        std::vector<std::optional<std::string>> selection;
        std::string title;
        int activeFilters;
    };
    // The preferences are shared by all rows, so the row with nothing stored has to come first.
    // Later rows overwrite the value: "[7,-1,2]" loses 7 and -1, which leaves the selection {"2"}
    // and a title naming one kind.
    const std::vector<Case> cases = {
        {"nothing stored: album artists", std::nullopt, {"0"}, text("ArtistsLocalAlbumArtists"), 1},
        {"every artist", "[]", {}, text("ArtistsLocalAllArtists"), 0},
        {"two kinds in stored order", "[3,1]", {"3", "1"},
         text("ArtistsLocalComposers") + ", " + text("ArtistsLocalPerformers"), 1},
        {"kinds outside 0 to 3 are dropped", "[7,-1,2]", {"2"}, text("ArtistsLocalEnsembles"), 1},
    };
    for (const auto& c : cases) {
        if (c.storedText) preferences->setValue("LocalArtistsKindToShow", *c.storedText);
        auto page = loaded();
        ASSERT_EQ(page->artistKindColumns.size(), 1u) << c.why;
        const auto& column = page->artistKindColumns.front();
        EXPECT_EQ(column.selection, c.selection) << c.why;
        EXPECT_EQ(column.valuesTitle, c.title) << c.why;
        // The count is of restricting columns, not of chosen kinds: two kinds still give 1, and
        // every artist gives 0.
        EXPECT_EQ(page->activeFilterCount, c.activeFilters) << c.why;
        // With no kind chosen the column still shows one value, the entry that stands for all.
        if (c.selection.empty()) {
            ASSERT_EQ(column.selectedValues.size(), 1u);
            EXPECT_TRUE(column.selectedValues.front().isAll);
        }
        ASSERT_EQ(page->sections.size(), 1u);
        EXPECT_EQ(page->sections.front().kind, 30);
        EXPECT_EQ(page->sections.front().integerId, -1);
        EXPECT_EQ(page->viewType(), NavViewType::artistsList);
    }
}

TEST_F(LocalArtistsPageTest, AChosenFilterIsStoredInSelectionOrder)
{
    struct Case {
        const char* why;
        std::vector<Data::FilterBrowserColumn> columns;
        std::string storedText;  // "" for no row
    };
    // An empty stored list and a missing row mean different things: "[]" is every artist, while no
    // row is the default, album artists. In the fourth row 9 is out of range, "x1" is not a number
    // and the last has no id, so nothing remains and "[]" is written.
    const std::vector<Case> cases = {
        {"all artists beside composers keeps composers", {choosing({"", "3"})}, "[3]"},
        {"album artists alone is the default: no row", {choosing({"0"})}, ""},
        {"performers then album artists", {choosing({"1", "0"})}, "[1,0]"},
        {"ids that are no kind, and none", {choosing({"9", "x1", std::nullopt})}, "[]"},
        {"no column at all is every artist", {}, "[]"},
    };
    // The cases build on each other: the first stores "[3]", so the second passes only if
    // returning to the default removes that row.
    for (const auto& c : cases) {
        auto page = loaded();
        page->applyFilterValues(c.columns, 0, true);
        EXPECT_EQ(stored(), c.storedText) << c.why;
    }
    auto page = loaded();
    // An unsaved filter still changes the column on the page, and its title lists the kinds in the
    // order chosen, not by number.
    page->applyFilterValues({choosing({"1", "0"})}, 0, false);
    EXPECT_EQ(page->artistKindColumns.front().valuesTitle,
              text("ArtistsLocalPerformers") + ", " + text("ArtistsLocalAlbumArtists"));
}

TEST_F(LocalArtistsPageTest, WhoReloadsAndRedrawsDependsOnTheConsumerAndThePageShown)
{
    struct Case {
        const char* why;
        int consumer;
        bool presenter;
        NavViewType shownKind;
        bool save;
        bool stores, reloadsWindow, redraws;
    };
    const auto artists = NavViewType::artistsList;
    const auto other = NavViewType::albumsFavorites;
    // In these rows storing follows the save flag alone. A reload of the shown list needs both a
    // save and the artists page on show, because the list reads the stored kinds. A redraw needs
    // only the artists page on show, saved or not.
    const std::vector<Case> cases = {
        {"window, not saved", 0, true, artists, false, false, false, true},
        {"window, saved", 0, true, artists, true, true, true, true},
        {"remote, same page shown, not saved", 1, true, artists, false, false, false, true},
        {"remote, same page shown, saved", 1, true, artists, true, true, true, true},
        {"remote, another page shown, saved", 1, true, other, true, true, false, false},
        {"remote, no presenter, not saved", 1, false, artists, false, false, false, false},
        {"remote, no presenter, saved", 1, false, artists, true, true, false, false},
    };
    for (const auto& c : cases) {
        // Removes the "[3]" an earlier case may have stored, which would otherwise make an unsaved
        // case look stored.
        execSql(*library.db, "DELETE FROM preferences WHERE name = 'LocalArtistsKindToShow'");
        auto made = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        AppController& controller = *made;
        auto host = std::make_shared<ShowingHost>();
        host->shownKind = c.shownKind;
        // The page on show is a different object from the one filtered below, so a reload can
        // reach its list only by way of the controller.
        host->shownPage = std::make_shared<LocalArtistsPage>(preferences);
        if (c.presenter) {
            controller.navigation = NavigationHistory::create(host);
            Data::NavItem item;
            item.viewType = c.shownKind;
            controller.navigation->navigateTo(item, true);
            // Runs the work navigation has queued before the list is looked for.
            Dispatch::MainQueue::instance().runPending();
            ASSERT_TRUE(host->list) << c.why;
            // Opening the page may already have reloaded the list; only reloads caused by the
            // filter should count.
            host->list->reloads = 0;
        }
        auto page = std::make_shared<LocalArtistsPage>(preferences);
        // The page holds a plain pointer; the controller is declared earlier in the loop body and
        // so outlives this local page.
        page->appController = &controller;
        page->consumer = c.consumer;
        int redraws = 0;
        page->toolbarChanged = [&] { ++redraws; };
        page->applyFilterValues({choosing({"3"})}, 0, c.save);
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(stored() == "[3]", c.stores) << c.why;
        // The list is null in the rows without a presenter, so it is tested first. Only whether it
        // reloaded matters, not how often.
        EXPECT_EQ(host->list && host->list->reloads > 0, c.reloadsWindow) << c.why;
        EXPECT_EQ(redraws > 0, c.redraws) << c.why;
        // Lets go of the history, and the presenter it keeps, while the host that the presenter's
        // list callback points to is still held here.
        controller.navigation.reset();
    }
}

TEST_F(LocalArtistsPageTest, TheOneCriterionSortStoresItsDirection)
{
    auto page = loaded();
    // The default direction is ascending, unlike on the favourites pages.
    EXPECT_EQ(page->sortCriteria, (std::vector<PageSortCriterion>{{0, true}}));
    page->setSort({{0, false}}, false);
    EXPECT_TRUE(page->canRevertSort());
    // The unsaved edit changed the page and its revert flag but wrote no row.
    EXPECT_EQ(queryText(*library.db, "SELECT value FROM preferences WHERE name = 'LocalArtistsSortAscending'"), "");
    page->setSort({{0, false}}, true);
    EXPECT_FALSE(page->canRevertSort());
    EXPECT_FALSE(preferences->getLocalArtistsSortAscending());
    // An empty list has no direction to store, so even with save set the stored descending order
    // stays and the flag stays false.
    page->setSort({}, true);
    EXPECT_FALSE(page->canRevertSort());
    EXPECT_FALSE(preferences->getLocalArtistsSortAscending());
    page->resetSort();
    EXPECT_EQ(page->sortCriteria, (std::vector<PageSortCriterion>{{0, false}}));
    EXPECT_TRUE(page->isSingleCriterionOnly());
    EXPECT_EQ(page->sortKind(), PageSortKind::always);
}

}  // namespace TestFile_presenters_pages_LocalArtistsPageTest
