// SPDX-License-Identifier: GPL-3.0-or-later
// The sections of a grid of tiles: where a tile lies, how a reload brings a grid that shows
// another number of sections up to date, and that a change to one album redraws only its
// group, through the model that drives the grid's port.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/GridSections.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_GridSectionsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

using Sections = std::vector<std::size_t>;

// Three groups of 3, 2 and 4 tiles.
const std::vector<VignetteSection> kGroups{{0, 3, "A"}, {3, 5, "B"}, {5, 9, "C"}};

// The id and the title both come from n, so tiles of different numbers never compare equal by
// accident. The tests number theirs from 0 and use 99 for an album that was not there before.
VignetteItem tile(int n)
{
    VignetteItem item;
    item.albumId = n;
    item.title = "Album " + std::to_string(n);
    return item;
}

std::vector<VignetteItem> tiles(int count)
{
    std::vector<VignetteItem> made;
    for (int n = 0; n < count; ++n) made.push_back(tile(n));
    return made;
}

}  // namespace

TEST(GridSections, AGridWithoutGroupsHasOneSectionAndWithGroupsOneMoreThanItsGroups)
{
    EXPECT_EQ(gridSectionCount({}), 1u);
    // Three groups give four sections: section 0 is extra, and group g, counted from 0, lies in
    // section g + 1.
    EXPECT_EQ(gridSectionCount(kGroups), 4u);
    // Section 0 of a grouped grid holds no tile.
    for (std::size_t item : {0u, 1u, 5u}) EXPECT_EQ(gridItemIndexOf(kGroups, 9, {0, item}), std::nullopt);
}

TEST(GridSections, TilesMapToTheirIndexPathsAndBack)
{
    // An empty path means that the tile has no place in the grid.
    struct Case {
        std::vector<VignetteSection> groups;
        std::size_t count;
        std::size_t index;
        std::optional<GridIndexPath> path;
    };
    // Groups are half-open ranges. Index 4 lies in B, which runs from 3 up to but not including 5,
    // so its path is section 2, item 4 - 3 = 1. Index 8 lies in C at 8 - 5 = 3. In the overlapping
    // case index 3 would also fit B as {2, 1}, but A comes first and gives {1, 3}.
    const std::vector<Case> cases{
        {{}, 9, 0, GridIndexPath{0, 0}},
        {{}, 9, 8, GridIndexPath{0, 8}},
        {{}, 9, 9, std::nullopt},
        {kGroups, 9, 0, GridIndexPath{1, 0}},
        {kGroups, 9, 4, GridIndexPath{2, 1}},
        {kGroups, 9, 8, GridIndexPath{3, 3}},
        {kGroups, 9, 9, std::nullopt},
        // A tile no group holds has no place.
        {{{0, 2, "A"}, {4, 6, "B"}}, 6, 3, std::nullopt},
        // The first group that holds it decides.
        {{{0, 4, "A"}, {2, 6, "B"}}, 6, 3, GridIndexPath{1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + " of " + std::to_string(c.count));
        const auto path = gridIndexPathOf(c.groups, c.count, c.index);
        EXPECT_EQ(path, c.path);
        // The way back is checked here for the grids without groups; grouped paths are checked one
        // by one below.
        if (path && c.groups.size() < 2) {
            EXPECT_EQ(gridItemIndexOf(c.groups, c.count, *path), c.index);
        }
    }
    // The group's start plus the item: C starts at 5, so {3, 3} is 5 + 3 = 8, and B starts at 3,
    // so {2, 0} is 3.
    EXPECT_EQ(gridItemIndexOf(kGroups, 9, {3, 3}), 8u);
    EXPECT_EQ(gridItemIndexOf(kGroups, 9, {2, 0}), 3u);
    // Beyond the groups, or beyond the tiles held.
    EXPECT_EQ(gridItemIndexOf(kGroups, 9, {4, 0}), std::nullopt);
    // 5 + 4 = 9 is already the number of tiles held, one past the last index.
    EXPECT_EQ(gridItemIndexOf(kGroups, 9, {3, 4}), std::nullopt);
    // Without groups only section 0 exists.
    EXPECT_EQ(gridItemIndexOf({}, 9, {1, 0}), std::nullopt);
}

TEST(GridSections, AReloadInsertsDeletesOrReloadsSectionsAsTheCountsSay)
{
    // The field changed has three meanings: no value says that nothing is known about the changes,
    // an empty list says that no group changed, and a filled one names the changed sections.
    struct Case {
        const char* name;
        std::size_t shown;
        std::size_t groups;
        std::optional<Sections> changed;
        GridSectionBatch batch;
    };
    // The batch lists, in order, whether to reload everything, the sections to reload, delete and
    // insert, and the final count. Three groups need 4 sections. With 2 shown, 0 and 1 are
    // reloaded and 2 and 3 inserted; with 6 shown, 0 to 3 are reloaded and 4 and 5 deleted. When
    // the final grid has no groups, or a grouped one shows just one section so far, everything is
    // reloaded, even if the changed groups are known.
    const std::vector<Case> cases{
        {"2 shown, 4 needed", 2, 3, std::nullopt, {false, {0, 1}, {}, {2, 3}, 4}},
        {"6 shown, 4 needed", 6, 3, std::nullopt, {false, {0, 1, 2, 3}, {4, 5}, {}, 4}},
        {"the first fill", 0, 3, std::nullopt, {false, {}, {}, {0, 1, 2, 3}, 4}},
        {"as many, nothing known", 4, 3, std::nullopt, {true, {}, {}, {}, 4}},
        {"as many, one group changed", 4, 3, Sections{2}, {false, {2}, {}, {}, 4}},
        {"as many, none changed", 4, 3, Sections{}, {false, {}, {}, {}, 4}},
        {"one section shown", 1, 3, Sections{2}, {true, {}, {}, {}, 4}},
        {"no groups", 4, 0, std::nullopt, {true, {}, {}, {}, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planGridSections(c.shown, c.groups, c.changed), c.batch);
    }
}

TEST(GridSections, OnlyTheGroupsWhoseTilesChangedAreNamed)
{
    const auto shown = tiles(9);
    struct Case {
        const char* name;
        std::vector<VignetteItem> items;
        std::vector<VignetteSection> groups;
        std::optional<Sections> changed;
    };
    auto retitled = shown;
    // Index 4 lies in B, the second group, so section 2 is expected.
    retitled[4].title = "Second Pressing";
    auto lastRetitled = shown;
    // A subtitle counts as a change as much as a title does. Index 8 is the last tile of C,
    // section 3.
    lastRetitled[8].subtitle = "Another Band";
    // An album joins group A: the groups after it hold the same albums at other places.
    auto grown = shown;
    // The new tile goes in at index 1. A grows to four tiles and B moves from 3..5 to 4..6, so B
    // and C are named too although their albums are the same.
    grown.insert(grown.begin() + 1, tile(99));
    const std::vector<VignetteSection> grownGroups{{0, 4, "A"}, {4, 6, "B"}, {6, 10, "C"}};
    const std::vector<VignetteSection> renamed{{0, 3, "A"}, {3, 5, "Bee"}, {5, 9, "C"}};
    // With another number of groups the answer is no value instead of an empty list: old and new
    // sections cannot be paired, and an empty list would claim that nothing changed. A new heading
    // alone is enough to name its group.
    const std::vector<Case> cases{
        {"nothing", shown, kGroups, Sections{}},
        {"one title", retitled, kGroups, Sections{2}},
        {"the last tile", lastRetitled, kGroups, Sections{3}},
        {"a tile added", grown, grownGroups, Sections{1, 2, 3}},
        {"a heading", shown, renamed, Sections{2}},
        {"another number of groups", shown, {{0, 9, "A"}}, std::nullopt},
        {"no groups", shown, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changedGridSections(shown, kGroups, c.items, c.groups), c.changed);
    }
}

namespace {

// The tiles and groups the test sets, answered at once.
class HandGrid final : public VignettesListModel {
public:
    HandGrid() : VignettesListModel(nullptr, ListModelMode::App) {}
    // The model asks for this to tell the library's albums grid, 10 in these tests, from other
    // grids; a test changes it between reloads.
    int contentKind() const override { return kind; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override
    {
        // Items and groups are both in place before done is called, and done is called at once, so
        // a reload in these tests is finished when it returns, unless the grid is not on screen.
        items = next;
        sections = nextSections;
        totalItems = requestedCount = static_cast<std::int64_t>(items.size());
        done(true);
    }
    void fetchItemTracks(std::size_t, TracksAnswer answer) override { answer({}); }
    // A null pointer says that this grid keeps no folded headings, which turns folding off even
    // for the albums grid.
    std::vector<std::string>* collapsedGroupTitles() override { return folds ? &folded : nullptr; }
    // Only written down, so a test can see whether and in which order the model's delayed
    // follow-ups ran.
    void loadMoreIfNeeded(bool flag) override { followUps.push_back(flag ? "load more, first fill" : "load more"); }
    void buildMoreMenu() override { followUps.push_back("more menu"); }
    int kind = 10;
    bool folds = true;
    std::vector<std::string> folded;
    std::vector<std::string> followUps;
    std::vector<VignetteItem> next;
    std::vector<VignetteSection> nextSections;
};

// A grid that says how many sections it shows and writes down what it is asked.
struct SectionGrid final : GridViewPort {
    void detach() override {}
    void reloadAll() override
    {
        calls.push_back("all");
        // From here on the grid counts as showing that many sections, which the next reload plans
        // from. With the default of 1, a grouped reload after a whole one is a whole one again.
        shown = sectionsAfterAll;
    }
    std::size_t sectionCount() const override { return shown; }
    void applySectionBatch(const GridSectionBatch& batch) override
    {
        // The three words are written even when their lists are empty, so a batch that changes
        // nothing reads "reload delete insert" and can be told from no call at all.
        std::string call = "reload";
        for (std::size_t n : batch.reload) call += " " + std::to_string(n);
        call += " delete";
        for (std::size_t n : batch.remove) call += " " + std::to_string(n);
        call += " insert";
        for (std::size_t n : batch.insert) call += " " + std::to_string(n);
        calls.push_back(call);
        // Taking over the batch's final count keeps the next plan right; a grid that kept its old
        // count would be asked to insert the same sections again.
        shown = batch.sectionCount;
    }
    void reloadItem(std::size_t index) override { calls.push_back("item " + std::to_string(index)); }
    void insertItems(std::size_t) override {}
    std::vector<std::size_t> visibleItemIndexes() const override { return {}; }
    void scrollTo(std::size_t, bool) override {}
    bool viewAppeared() const override { return appeared; }
    void setViewAppeared(bool now) override
    {
        calls.push_back(now ? "appeared" : "not appeared");
        appeared = now;
    }
    bool isLoaded() const override { return loaded; }
    void setNeedToReload(bool need) override { calls.push_back(need ? "later" : "not later"); }
    void updateCellSize(int retries) override { told.push_back("cells " + std::to_string(retries)); }
    void setCollapsibleGroups(bool folds) override { told.push_back(folds ? "folds" : "does not fold"); }
    void setLiveResizing(bool) override {}
    double backingScaleFactor() const override { return 1.0; }
    void setItemImage(std::size_t, const std::vector<std::uint8_t>&, TilePlaceholder) override {}
    void setItemAsset(std::size_t, const std::string&) override {}

    std::vector<std::string> calls;
    // What each reload tells the grid beside bringing its sections up to date.
    std::vector<std::string> told;
    // Zero stands for a grid that was never filled; the model takes its first reload as the first
    // fill.
    std::size_t shown = 0;
    std::size_t sectionsAfterAll = 1;
    bool appeared = true;
    bool loaded = true;
};

// Keeps each value in order, so a test sees what every reload said and not just the last state.
struct Wrapper final : SectionWrapperPort {
    void setHidden(bool h) override { hidden.push_back(h); }
    std::vector<bool> hidden;
};

// Hands out the one grid it holds, so a test can reach through the factory the same grid its model
// drives.
struct Factory final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return grid; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return nullptr; }
    std::shared_ptr<SectionGrid> grid = std::make_shared<SectionGrid>();
};

// A model of `count` tiles in `groups` whose window grid is `grid`.
std::shared_ptr<HandGrid> openedOn(std::shared_ptr<SectionGrid> grid, int count, std::vector<VignetteSection> groups)
{
    // The factory is set before the model is opened, since the model gets its grid through it. The
    // tiles are set afterwards and reach the model with the first reload, which is left to the
    // caller.
    auto made = std::make_shared<Factory>();
    made->grid = std::move(grid);
    auto model = std::make_shared<HandGrid>();
    model->viewFactory = made;
    model->open(190.0);
    model->next = tiles(count);
    model->nextSections = std::move(groups);
    return model;
}

// Each test starts with an opened model whose grid is on screen, loaded and still unfilled, and
// with nine tiles in three groups waiting for the first reload.
struct GroupedGrid : ::testing::Test {
    GroupedGrid()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Timers come due only when the test moves this clock.
        Dispatch::MainQueue::instance().setClockForTesting([this] { return now; });
        model->viewFactory = factory;
        model->open(190.0);
        // The view exists only once the model is opened, so the wrapper cannot be set earlier.
        model->view->section = wrapper;
        model->next = tiles(9);
        model->nextSections = kGroups;
    }
    ~GroupedGrid() override
    {
        // This runs before the members are destroyed: queued work is dropped while the model and
        // the grid still exist, and the clock is taken back because its lambda reads a member of
        // this fixture.
        Dispatch::MainQueue::instance().clear();
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
    }
    // Moves the main queue's clock on and runs what came due.
    void pass(std::chrono::milliseconds time)
    {
        now += time;
        Dispatch::MainQueue::instance().runPending();
    }
    // The starting point does not matter; only the steps the tests add make timers come due.
    Dispatch::TimePoint now = Dispatch::Clock::now();
    std::shared_ptr<Factory> factory = std::make_shared<Factory>();
    std::shared_ptr<Wrapper> wrapper = std::make_shared<Wrapper>();
    std::shared_ptr<HandGrid> model = std::make_shared<HandGrid>();
};

}  // namespace

TEST_F(GroupedGrid, AChangeToOneAlbumReloadsOnlyItsGroupsSection)
{
    // Four reloads, four batches. The first finds no sections shown and inserts all of them.
    model->reload(false);
    // Index 4 is the second tile of B, so only section 2 is reloaded.
    model->next[4].title = "Second Pressing";
    model->reload(false);
    // Another album joins the first group: it and the groups after it move.
    model->next.insert(model->next.begin() + 1, tile(99));
    model->nextSections = {{0, 4, "A"}, {4, 6, "B"}, {6, 10, "C"}};
    model->reload(false);
    // Nothing was changed before this one. The grid still gets a batch, but an empty one.
    model->reload(false);
    EXPECT_EQ(factory->grid->calls, (std::vector<std::string>{"reload delete insert 0 1 2 3", "reload 2 delete insert",
                                                               "reload 1 2 3 delete insert", "reload delete insert"}));
}

TEST_F(GroupedGrid, AGridShowingAnotherNumberOfSectionsReloadsThoseItShowsFirst)
{
    model->reload(false);
    // Two groups need three sections and four are shown, so 0 to 2 are reloaded and 3 is deleted.
    model->nextSections = {{0, 5, "A"}, {5, 9, "C"}};
    model->reload(false);
    // Without groups the grid is reloaded whole and then shows one section. That is why the return
    // to three groups, next, is a whole reload as well and not an insertion of the missing
    // sections.
    model->nextSections = {};
    model->reload(false);
    model->nextSections = kGroups;
    model->reload(false);
    EXPECT_EQ(factory->grid->calls, (std::vector<std::string>{"reload delete insert 0 1 2 3", "reload 0 1 2 delete 3 insert",
                                                               "all", "all"}));
}

TEST_F(GroupedGrid, ATileIsReloadedAloneOnlyWhereItHasAPlace)
{
    model->reload(false);
    factory->grid->calls.clear();
    model->reloadView(8, true);
    model->reloadView(9, true);
    // Tiles 2 and 3 are in neither group. Tile 3 therefore has no place and its reload draws
    // nothing, while tile 4 is the first of B, at {2, 0}.
    model->nextSections = {{0, 2, "A"}, {4, 9, "B"}};
    model->reload(false);
    factory->grid->calls.clear();
    model->reloadView(3, true);
    EXPECT_EQ(factory->grid->calls, std::vector<std::string>{});
    model->reloadView(4, true);
    // The grid is told the index among all tiles, not the path inside the section.
    EXPECT_EQ(factory->grid->calls, std::vector<std::string>{"item 4"});
    EXPECT_EQ(model->indexPathOf(4), (GridIndexPath{2, 0}));
    EXPECT_EQ(model->itemIndexOf({2, 0}), 4u);
}

TEST_F(GroupedGrid, AGridNotYetOnScreenIsToldToReloadWholeWhenItComes)
{
    factory->grid->appeared = false;
    model->reload(false);
    // No section is touched while the grid is off screen; it is only told to reload later.
    EXPECT_EQ(factory->grid->calls, std::vector<std::string>{"later"});
}

TEST_F(GroupedGrid, AnEmptyModelHidesItsSectionExceptTheLibrarysAlbumsGrid)
{
    model->next.clear();
    model->nextSections.clear();
    model->reload(false);
    // The same empty model is reloaded twice with different kinds: as 10 its section stays
    // visible, as 11 it is hidden.
    model->kind = 11;
    model->reload(false);
    EXPECT_EQ(wrapper->hidden, (std::vector<bool>{false, true}));
}

TEST_F(GroupedGrid, EachReloadOnScreenSaysWhetherTheGroupsFoldAndFitsTheTiles)
{
    struct Case {
        const char* name;
        int kind;
        bool keepsFoldedHeadings;
        std::string fold;
    };
    // Both conditions are needed: the kind has to be 10 and the model has to keep folded headings.
    // Each of the last two cases takes one of them away.
    const std::vector<Case> cases{
        {"the library's albums grid", 10, true, "folds"},
        {"another grid", 11, true, "does not fold"},
        {"the albums grid without folded headings", 10, false, "does not fold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        factory->grid->told.clear();
        model->kind = c.kind;
        model->folds = c.keepsFoldedHeadings;
        model->reload(false);
        // The second reload changes no tile, yet the grid is told the same two things again, so
        // neither depends on a change.
        model->reload(false);
        EXPECT_EQ(factory->grid->told, (std::vector<std::string>{c.fold, "cells 2", c.fold, "cells 2"}));
    }
    // One tile, or a grid not on screen, is told nothing.
    factory->grid->told.clear();
    // The flag limits the reload to one tile, which leaves folding and cell sizes alone.
    model->reloadView(4, true);
    factory->grid->appeared = false;
    model->reload(false);
    EXPECT_EQ(factory->grid->told, std::vector<std::string>{});
}

TEST_F(GroupedGrid, AGridNotYetOnScreenButLoadedIsReloadedWholeTwoHundredMillisecondsLater)
{
    using std::chrono::milliseconds;
    factory->grid->appeared = false;
    model->reload(false);
    // One millisecond short of the delay, so nothing beyond the first mark may have happened.
    pass(milliseconds(199));
    EXPECT_EQ(factory->grid->calls, std::vector<std::string>{"later"});
    pass(milliseconds(1));
    // Taken as on screen, and reloaded as any grid on screen is: its four sections go in.
    EXPECT_EQ(factory->grid->calls, (std::vector<std::string>{"later", "appeared", "not later",
                                                               "reload delete insert 0 1 2 3"}));
    EXPECT_EQ(factory->grid->told, (std::vector<std::string>{"folds", "cells 2"}));
    // Still four calls: the deferred reload runs once and does not set itself up again.
    pass(milliseconds(1000));
    EXPECT_EQ(factory->grid->calls.size(), 4u);
}

TEST_F(GroupedGrid, ADeferredReloadIsDroppedForAGridThatCameOnScreenIsNotLoadedOrIsGone)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        bool cameOnScreen;
        bool loaded;
        bool modelGone;
    };
    // Each case takes away one thing the deferred reload needs when it comes due: a grid still off
    // screen, a loaded grid, a living model.
    const std::vector<Case> cases{
        {"came on screen meanwhile", true, true, false},
        {"not loaded", false, false, false},
        {"the model is gone", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = std::make_shared<SectionGrid>();
        grid->appeared = false;
        grid->loaded = c.loaded;
        // A grid and a model of its own for each case, still on the fixture's queue and clock. The
        // grid is held here too, so its calls can be read after the model is gone.
        auto grids = openedOn(grid, 9, kGroups);
        grids->reload(false);
        // Set directly on the grid, past the model, so the waiting reload has to ask again when it
        // comes due and cannot rely on what it saw when it was set up.
        if (c.cameOnScreen) grid->appeared = true;
        if (c.modelGone) grids.reset();
        pass(milliseconds(200));
        EXPECT_EQ(grid->calls, std::vector<std::string>{"later"});
    }
}

TEST_F(GroupedGrid, AGridFirstFilledWholeLoadsMoreAndBuildsItsMoreMenuTwoHundredMillisecondsLater)
{
    using std::chrono::milliseconds;
    // Without groups the first fill is a whole reload, and this is the kind of fill that has
    // follow-ups.
    model->nextSections.clear();
    model->reload(false);
    model->reload(false);
    pass(milliseconds(199));
    EXPECT_EQ(model->followUps, std::vector<std::string>{});
    pass(milliseconds(1));
    // Once only: the second reload found the grid filled.
    EXPECT_EQ(model->followUps, (std::vector<std::string>{"load more, first fill", "more menu"}));
    pass(milliseconds(1000));
    EXPECT_EQ(model->followUps.size(), 2u);
}

TEST_F(GroupedGrid, AGroupedFirstFillAndAGoneModelHaveNoFollowUps)
{
    using std::chrono::milliseconds;
    // Sections inserted in a batch: nothing follows.
    model->reload(false);
    // Well past the 200 ms after which follow-ups would have run.
    pass(milliseconds(300));
    EXPECT_EQ(model->followUps, std::vector<std::string>{});

    auto grid = std::make_shared<SectionGrid>();
    // No groups, so the fill is a whole one and its follow-ups are waiting when the model goes.
    auto gone = openedOn(grid, 3, {});
    gone->reload(false);
    ASSERT_EQ(grid->calls, std::vector<std::string>{"all"});
    std::weak_ptr<HandGrid> watched = gone;
    gone.reset();
    // Proves that the waiting work does not keep the model alive. Its own record is gone with it,
    // so the grid's calls are checked instead.
    ASSERT_TRUE(watched.expired());
    pass(milliseconds(300));
    EXPECT_EQ(grid->calls, std::vector<std::string>{"all"});
}

}  // namespace TestFile_presenters_lists_GridSectionsTest
