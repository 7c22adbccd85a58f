// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite radios grid over a scripted directory: the order of each criterion, the
// marks a tile loses, the sort a page sets, the scroll position it shares with the favourite
// albums, an empty or missing directory, and the page that holds the two grids.

#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/FavoriteItemsOrder.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/RadiosFavoritesListModel.h"
#include "presenters/pages/FavoriteRadiosPage.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_RadiosFavoritesListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// A radio tile whose streaming id follows from its title, so different titles give different ids.
VignetteItem station(const std::string& title, bool favorite = true)
{
    VignetteItem tile;
    tile.objectSource = Data::ObjectSource::radio;
    tile.title = title;
    tile.streamingId = "id-" + title;
    tile.favorite = favorite;
    return tile;
}

struct RadiosFavorites : ::testing::Test {
    LibraryFile library;
    // The deleter does nothing because the library owns the database; this pointer only lends it
    // to the grids. The library is declared first and so is destroyed after the members that use
    // its database.
    std::shared_ptr<Data::LibraryDatabase> database{library.db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    std::vector<VignetteItem> radios, podcasts;
    // False makes the source return no list at all, which is a different answer from an empty
    // list.
    bool directory = true;

    RadiosFavorites() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~RadiosFavorites() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<RadiosFavoritesListModel> make(bool showPodcasts = false,
                                                   ListModelMode mode = ListModelMode::RemoteRequest)
    {
        return std::make_shared<RadiosFavoritesListModel>(
            nullptr, mode, showPodcasts, database, preferences,
            [this](bool wantPodcasts) -> std::optional<std::vector<VignetteItem>> {
                if (!directory) return std::nullopt;
                return wantPodcasts ? podcasts : radios;
            });
    }
    // One fetch, run to its completion; the info line it wrote.
    bool fetch(RadiosFavoritesListModel& model, std::vector<std::string>* line = nullptr)
    {
        auto answers = std::make_shared<std::vector<bool>>();
        model.onBreadcrumbChanged = [line](std::vector<std::string> parts) {
            if (line) *line = std::move(parts);
        };
        model.fetchItems([answers](bool ok) { answers->push_back(ok); });
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !answers->empty(); }, std::chrono::minutes(1)));
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(answers->size(), 1u);
        return !answers->empty() && answers->front();
    }
};

std::vector<std::string> titles(const RadiosFavoritesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.title);
    return found;
}

}  // namespace

TEST_F(RadiosFavorites, EachCriterionGivesItsOrder)
{
    // The tiles are out of order on purpose, with an empty title and one tile that is not marked
    // as a favourite. The unmarked tile is still shown and counted, so the total is 5.
    radios = {station("b"), station("A"), station(""), station("late", false), station("c")};
    const struct {
        const char* why;
        std::int32_t criterion;
        bool ascending;
        std::vector<std::string> expected;
    } cases[] = {
        {"favourite date: titles ascending, unmarked last, direction ignored", 0, true, {"", "A", "b", "c", "late"}},
        {"favourite date descending gives the same", 0, false, {"", "A", "b", "c", "late"}},
        {"name ascending: the empty title first", 1, true, {"", "A", "b", "c", "late"}},
        {"name descending", 1, false, {"late", "c", "b", "A", ""}},
        {"release date: only the title key, ascending", 3, false, {"", "A", "b", "c", "late"}},
    };
    for (const auto& c : cases) {
        auto model = make();
        model->sortCriterion = c.criterion;
        model->sortAscending = c.ascending;
        ASSERT_TRUE(fetch(*model)) << c.why;
        EXPECT_EQ(titles(*model), c.expected) << c.why;
        EXPECT_EQ(model->totalItems, 5) << c.why;
    }
    const struct {
        std::int32_t criterion;
        bool letters;
    } letters[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {9, false}};
    auto model = make();
    for (const auto& c : letters) {
        model->sortCriterion = c.criterion;
        EXPECT_EQ(model->showsIndexLetters(), c.letters) << c.criterion;
    }
}

TEST_F(RadiosFavorites, TilesLoseTheirQualityMarksAndTheInfoLineCountsThem)
{
    podcasts = {station("one"), station("two")};
    // One tile carries both marks and the other none, so the loop below checks both removing them
    // and leaving a plain tile alone. The radios list stays empty, so two tiles also show that the
    // podcasts were asked for.
    podcasts[0].mqa = 3;
    podcasts[0].hiRes = true;
    auto model = make(true);
    std::vector<std::string> line;
    ASSERT_TRUE(fetch(*model, &line));
    ASSERT_EQ(model->items.size(), 2u);
    for (const auto& tile : model->items) {
        EXPECT_EQ(tile.mqa, 0);
        EXPECT_FALSE(tile.hiRes);
    }
    EXPECT_EQ(line, std::vector<std::string>{Util::infoLinePodcasts(2)});
}

TEST_F(RadiosFavorites, NoFavouriteOrNoDirectoryEndsEmptyWithItsLine)
{
    // The first round has a directory with an empty list, the second has no directory. Both end
    // the same way: the fetch reports false and the line says that there is no radio.
    for (const bool withDirectory : {true, false}) {
        directory = withDirectory;
        auto model = make();
        // A leftover tile is put in first, so an empty grid afterwards proves that the fetch
        // cleared it.
        model->items = {station("stale")};
        std::vector<std::string> line;
        EXPECT_FALSE(fetch(*model, &line));
        EXPECT_TRUE(model->items.empty());
        EXPECT_EQ(model->totalItems, 0);
        EXPECT_EQ(line, std::vector<std::string>{Util::localizedString("InfoLineNoRadio")});
    }
}

TEST_F(RadiosFavorites, AnySortChoiceSortsByNameAndAHeadlessGridOnlyMarksItselfStale)
{
    auto model = make();
    model->sortCriterion = 0;
    // An empty choice changes nothing. The next one asks for criterion 3 descending: the criterion
    // becomes 1, the name, and the direction is kept.
    model->setSortCriteria({});
    EXPECT_EQ(model->sortCriterion, 0);
    model->setSortCriteria({{3, false}});
    EXPECT_EQ(model->sortCriterion, 1);
    EXPECT_FALSE(model->sortAscending);
    // The new order is not fetched here: the grid notes that a reload is needed and starts none.
    EXPECT_TRUE(model->reloadNeeded);
    EXPECT_FALSE(model->loading);
}

TEST_F(RadiosFavorites, TheScrollPositionIsTheFavouriteAlbumsGrids)
{
    // The position is stored together with a number, and this grid reads it back only under 2.
    // After a position is stored under 4, it starts at 0 instead of 12.
    ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, 2, 37));
    EXPECT_EQ(make()->savedFirstVisibleItem(), 37u);
    ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, 4, 12));
    EXPECT_EQ(make()->savedFirstVisibleItem(), 0u);
    // A new grid is made for each call, so the value has to travel through the database and not
    // through a grid's own state.
    EXPECT_TRUE(make()->saveFirstVisibleItem(5));
    EXPECT_EQ(localFavoritesPosition(*library.db, 2), 5u);
}

TEST_F(RadiosFavorites, ThePageHoldsBothGridsAndStoresTheNameSort)
{
    auto page = std::make_shared<FavoriteRadiosPage>(preferences);
    page->buildSections(nullptr);
    ASSERT_EQ(page->sections.size(), 2u);
    EXPECT_EQ(page->sections[0].kind, 28);
    // The two sections differ by this option: false is the radios grid and true the podcasts grid.
    EXPECT_FALSE(page->sections[0].option);
    EXPECT_TRUE(page->sections[1].option);
    EXPECT_EQ(page->sections[1].title, Util::localizedString("SourceListPodcasts"));
    EXPECT_EQ(page->sortCriteria, (std::vector<PageSortCriterion>{{0, true}}));
    EXPECT_FALSE(page->canRevertSort());

    // Without storing, the page's sort differs from the stored one and can be reverted. Setting
    // the stored sort again takes that away.
    page->setSort({{0, false}}, false);
    EXPECT_TRUE(page->canRevertSort());
    page->setSort({{0, true}}, false);
    EXPECT_FALSE(page->canRevertSort());

    preferences->setValue("FavoriteRadiosSortCriteria", "0");
    // Storing makes the descending order the new reference, so there is nothing left to revert.
    page->setSort({{0, false}}, true);
    EXPECT_FALSE(page->canRevertSort());
    EXPECT_EQ(preferences->getValue("FavoriteRadiosSortAscending"), "0");
    auto model = make();
    // The page's criterion 0 becomes 1, the name, in the grid, and a new grid takes the stored
    // direction from the preferences.
    EXPECT_EQ(model->sortCriterion, 1);
    EXPECT_FALSE(model->sortAscending);
}

}  // namespace TestFile_presenters_lists_RadiosFavoritesListModelTest
