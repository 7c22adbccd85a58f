// SPDX-License-Identifier: GPL-3.0-or-later
// The grids the radio directory fills (related radios, podcast stations) on a scripted
// directory: offsets asked, totals per answer (a later total never raises the first), the end
// of the paging, a failed page that empties the grid and starts over, and late answers.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/RadioDirectoryListModels.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestFile_presenters_lists_RadioDirectoryGridsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// One scripted answer. The defaults count too: once the script has run out, the directory answers
// with success, a total of 0 and no tiles.
struct PageScript {
    bool ok = true;
    std::uint64_t total = 0;
    std::size_t items = 0;
};

// Grids made by model() keep a pointer to this object in their request callback, so a Directory is
// declared before its grids and outlives them. The constructor binds the main queue to the test's
// thread because fetch() runs that queue itself.
struct Directory {
    Directory() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    std::shared_ptr<RadioRelatedStationsListModel> model()
    {
        return std::make_shared<RadioRelatedStationsListModel>(
            nullptr, ListModelMode::RemoteRequest, [this](std::uint64_t offset, RadioDirectoryPagedListModel::PageAnswer answer) {
                offsets.push_back(offset);
                const PageScript page = script.empty() ? PageScript{} : script.front();
                if (!script.empty()) script.erase(script.begin());
                std::vector<VignetteItem> tiles(page.items);
                // A title is the absolute position, offset plus index, so the third tile of the
                // page at 20 is "22" and a title shows which offset its page was asked at.
                for (std::size_t n = 0; n < tiles.size(); ++n) tiles[n].title = std::to_string(offset + n);
                // The reply owns copies of the callback, the page and the tiles, because a held
                // reply runs after this call has returned.
                auto reply = [answer, page, tiles] { answer(page.ok, page.total, tiles); };
                if (hold) held.push_back(reply);
                else reply();
                return true;
            });
    }
    // Runs one request until its completion comes through the main queue. An empty result means
    // nothing came within 30 seconds, so comparing with an optional that holds true or false tells
    // a refusal from silence.
    std::optional<bool> fetch(const std::shared_ptr<RadioDirectoryPagedListModel>& grid, bool first)
    {
        std::optional<bool> result;
        auto done = [&result](bool ok) { result = ok; };
        if (first) grid->fetchItems(done);
        else grid->fetchNextPage(done);
        Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(30));
        return result;
    }

    std::vector<PageScript> script;
    std::vector<std::uint64_t> offsets;
    bool hold = false;
    std::vector<std::function<void()>> held;
};

}  // namespace

TEST(RadioDirectoryGrids, PagesOfTwentyEndAtTheSmallestTotalAndTheTilesHeld)
{
    Directory d;
    d.script = {{true, 50, 20}, {true, 80, 20}, {true, 50, 3}};
    auto grid = d.model();
    EXPECT_EQ(d.fetch(grid, true), std::optional<bool>(true));
    EXPECT_EQ(grid->totalItems, 50);
    EXPECT_EQ(d.fetch(grid, false), std::optional<bool>(true));
    // A larger later total leaves the first one.
    EXPECT_EQ(grid->totalItems, 50);
    EXPECT_EQ(d.fetch(grid, false), std::optional<bool>(true));
    // The offset moves by whole pages: three requests of 20 give 60 although 43 tiles are held. 60
    // lies past the reported 50, so the total drops to the 43 tiles that exist.
    EXPECT_EQ(grid->nextOffset(), 60);
    EXPECT_EQ(grid->items.size(), 43u);
    EXPECT_EQ(grid->totalItems, 43);
    EXPECT_EQ(d.offsets, (std::vector<std::uint64_t>{0, 20, 40}));

    // A reload starts over and replaces the tiles.
    d.script = {{true, 30, 20}};
    EXPECT_EQ(d.fetch(grid, true), std::optional<bool>(true));
    EXPECT_EQ(grid->items.size(), 20u);
    EXPECT_EQ(grid->items.front().title, "0");
    EXPECT_EQ(d.offsets.back(), 0u);
}

TEST(RadioDirectoryGrids, AFailedPageEmptiesTheGridAndTheNextOneStartsAtTheTop)
{
    Directory d;
    // The third answer fails at offset 40. The request after it is again a next page, not a first
    // one, so the final 0 among the offsets comes from the grid's own reset.
    d.script = {{true, 100, 20}, {true, 100, 20}, {false, 0, 0}, {true, 100, 20}};
    auto grid = d.model();
    ASSERT_EQ(d.fetch(grid, true), std::optional<bool>(true));
    ASSERT_EQ(d.fetch(grid, false), std::optional<bool>(true));
    EXPECT_EQ(d.fetch(grid, false), std::optional<bool>(false));
    EXPECT_TRUE(grid->items.empty());
    EXPECT_EQ(grid->totalItems, 0);
    // Without a restart the grid would show the fourth page from its first tile.
    EXPECT_EQ(d.fetch(grid, false), std::optional<bool>(true));
    EXPECT_EQ(d.offsets, (std::vector<std::uint64_t>{0, 20, 40, 0}));
    EXPECT_EQ(grid->items.front().title, "0");
}

TEST(RadioDirectoryGrids, LateAnswersAndAMissingDirectoryAnswerOnceAndChangeNothing)
{
    Directory d;
    d.script = {{true, 100, 20}};
    auto grid = d.model();
    ASSERT_EQ(d.fetch(grid, true), std::optional<bool>(true));
    d.hold = true;
    std::optional<bool> late;
    grid->fetchNextPage([&late](bool ok) { late = ok; });
    // Only the next page stays parked. The script is used up by now, so the reload is answered at
    // once with the default empty page.
    d.hold = false;
    grid->reload(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !grid->loading; }, std::chrono::seconds(30)));
    for (auto& reply : std::exchange(d.held, {})) reply();
    Dispatch::MainQueue::instance().runPending();
    // The parked reply reports success, yet its request completes with false, because the reload
    // has taken its place.
    EXPECT_EQ(late, std::optional<bool>(false));
    EXPECT_EQ(grid->items.size(), 0u) << "the reload's page had no tiles";

    // Without a registry the factory's grid answers false at once.
    Data::StackSection podcasts;
    podcasts.kind = 29;
    auto model = std::dynamic_pointer_cast<PodcastStationsListModel>(makeListModel(nullptr, ListModelMode::RemoteRequest, podcasts));
    ASSERT_TRUE(model);
    EXPECT_EQ(d.fetch(model, true), std::optional<bool>(false));
}

}  // namespace TestFile_presenters_lists_RadioDirectoryGridsTest
