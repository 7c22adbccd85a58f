// SPDX-License-Identifier: GPL-3.0-or-later
// The stations of one radio directory list on a scripted directory: 45 stations in pages of
// 20, 20 and 5, a total that shrinks, a failed later page that keeps what was shown and asks
// the same offset again, and page requests made during the first fetch.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/RadioDirectoryListModels.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <optional>

namespace TestFile_presenters_lists_RadioStationsListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// One scripted answer; the default, used once the script is empty, is a success without stations
// and with a total of 0.
struct StationsPage {
    bool ok = true;
    std::uint64_t total = 0;
    std::size_t stations = 0;
};

// Answers requests in script order and records their offsets. The grid's callback points back
// here, so the directory is declared before the grid in each test.
struct StationsDirectory {
    StationsDirectory() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    std::shared_ptr<RadioStationsListModel> model()
    {
        return std::make_shared<RadioStationsListModel>(
            nullptr, ListModelMode::RemoteRequest,
            [this](std::uint64_t offset, RadioDirectoryPagedListModel::PageAnswer answer) {
                offsets.push_back(offset);
                const StationsPage page = script.empty() ? StationsPage{} : script.front();
                // The entry was copied above, so it can be removed before the reply runs, even if
                // that reply leads to another request.
                if (!script.empty()) script.erase(script.begin());
                std::vector<VignetteItem> tiles(page.stations);
                for (std::size_t n = 0; n < tiles.size(); ++n) tiles[n].title = std::to_string(offset + n);
                auto reply = [answer, page, tiles] { answer(page.ok, page.total, tiles); };
                // With hold set, replies pile up until the test runs them, which keeps a fetch
                // open for as long as it needs.
                if (hold) held.push_back(reply);
                else reply();
                return true;
            });
    }
    // Runs one request to its completion on the main queue and returns its outcome. A timeout
    // fails the test and returns false.
    bool fetch(RadioStationsListModel& grid, bool first)
    {
        std::optional<bool> result;
        auto done = [&result](bool ok) { result = ok; };
        if (first) grid.fetchItems(done);
        else grid.fetchNextPage(done);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::minutes(1)));
        return result.value_or(false);
    }

    std::vector<StationsPage> script;
    std::vector<std::uint64_t> offsets;
    bool hold = false;
    std::vector<std::function<void()>> held;
};

// Copies the titles, so that a list taken before a request can be compared with the grid after it.
std::vector<std::string> titles(const RadioStationsListModel& grid)
{
    std::vector<std::string> found;
    for (const auto& tile : grid.items) found.push_back(tile.title);
    return found;
}

TEST(RadioStationsListModel, FortyFiveStationsComeInThreePages)
{
    StationsDirectory directory;
    directory.script = {{true, 45, 20}, {true, 45, 20}, {true, 45, 5}};
    auto grid = directory.model();
    EXPECT_TRUE(directory.fetch(*grid, true));
    EXPECT_EQ(grid->items.size(), 20u);
    EXPECT_EQ(grid->totalItems, 45);
    EXPECT_TRUE(directory.fetch(*grid, false));
    EXPECT_TRUE(directory.fetch(*grid, false));
    EXPECT_EQ(directory.offsets, (std::vector<std::uint64_t>{0, 20, 40}));
    EXPECT_EQ(grid->items.size(), 45u);
    EXPECT_EQ(grid->totalItems, 45);
    // The offset counts requested pages, 3 times 20, not the 45 stations held. The last title is
    // 40 + 4, the fifth station of the page at 40.
    EXPECT_EQ(grid->nextOffset(), 60);
    EXPECT_EQ(grid->items.back().title, "44");
    EXPECT_EQ(grid->contentKind(), 24);
    EXPECT_EQ(grid->vignetteListKind(), 9);
    // The grid does not call itself complete even with all 45 stations loaded.
    EXPECT_FALSE(grid->isComplete());
}

TEST(RadioStationsListModel, AShrinkingTotalEndsThePaging)
{
    struct Case {
        const char* name;
        std::vector<StationsPage> pages;
        std::int64_t total;
    };
    // In the second case the first total, 45, stands against the later 90. In the third, 90 gives
    // way to 50, which is also the 20 + 20 + 10 stations held.
    const std::vector<Case> cases = {
        // 50 reported, 5 on the third page: past the end, the total is what is held.
        {"short last page", {{true, 50, 20}, {true, 50, 20}, {true, 50, 5}}, 45},
        {"a later larger total", {{true, 45, 20}, {true, 90, 20}, {true, 90, 5}}, 45},
        {"a later smaller total", {{true, 90, 20}, {true, 50, 20}, {true, 50, 10}}, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationsDirectory directory;
        directory.script = c.pages;
        auto grid = directory.model();
        // The first round is a first fetch and the others are next pages. The outcomes are ignored
        // because the total is what is tested.
        for (std::size_t page = 0; page < c.pages.size(); ++page) directory.fetch(*grid, page == 0);
        EXPECT_EQ(grid->totalItems, c.total);
    }
}

TEST(RadioStationsListModel, AFailedLaterPageKeepsTheTilesAndAsksTheSameOffsetAgain)
{
    StationsDirectory directory;
    // The failed entry sits between two good pages. The grid stays at offset 20 after it, so the
    // third answer fills positions 20 to 39 without a gap or a repeat.
    directory.script = {{true, 45, 20}, {false, 0, 0}, {true, 45, 20}};
    auto grid = directory.model();
    EXPECT_TRUE(directory.fetch(*grid, true));
    const auto first = titles(*grid);
    EXPECT_FALSE(directory.fetch(*grid, false));
    EXPECT_EQ(titles(*grid), first);
    EXPECT_EQ(grid->totalItems, 45);
    EXPECT_EQ(grid->nextOffset(), 20);
    EXPECT_TRUE(directory.fetch(*grid, false));
    EXPECT_EQ(directory.offsets, (std::vector<std::uint64_t>{0, 20, 20}));
    EXPECT_EQ(grid->items.size(), 40u);
    // Position 20 holding title "20" shows that the repeated page was appended after the kept
    // tiles.
    EXPECT_EQ(grid->items[20].title, "20");

    // A failed first page leaves nothing.
    directory.script = {{false, 0, 0}};
    // This is a first fetch on a grid that already holds 40 tiles, so its failure has to clear
    // them and the total.
    EXPECT_FALSE(directory.fetch(*grid, true));
    EXPECT_TRUE(grid->items.empty());
    EXPECT_EQ(grid->totalItems, 0);
}

TEST(RadioStationsListModel, TwoPagesAskedDuringTheFirstFetchAreBothAnsweredInOrder)
{
    StationsDirectory directory;
    directory.script = {{true, 45, 20}, {true, 45, 20}};
    // Holding the answer keeps the first fetch open while the second page is requested.
    directory.hold = true;
    auto grid = directory.model();
    std::vector<std::pair<int, std::string>> pages;
    grid->writePageJson(0, 10, [&](const std::string& text) { pages.emplace_back(1, text); }, false);
    grid->writePageJson(10, 10, [&](const std::string& text) { pages.emplace_back(2, text); }, false);
    // The second request joins the fetch already running instead of starting one. The single
    // answer of 20 stations then serves both pages, positions 0 to 9 and 10 to 19.
    ASSERT_EQ(directory.held.size(), 1u);
    directory.held.front()();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return pages.size() == 2; }, std::chrono::minutes(1)));
    EXPECT_EQ(pages[0].first, 1);
    EXPECT_EQ(pages[1].first, 2);
    for (const auto& [which, text] : pages) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        // The text is checked to be an object first, because looking up a member by name is only
        // valid on an object in rapidjson.
        ASSERT_TRUE(document.IsObject()) << text;
        EXPECT_EQ(document["items"].Size(), 10u) << which;
        EXPECT_EQ(document["offset"].GetInt(), which == 1 ? 0 : 10);
    }
    EXPECT_FALSE(grid->loading);
}

TEST(RadioStationsListModel, TheFactoryMakesItForKindTwentyFour)
{
    // The factory returns the base type, so the cast is what proves which model was built for the
    // kind.
    auto model = makeListModel(24);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RadioStationsListModel>(model), nullptr);
}

}  // namespace

}  // namespace TestFile_presenters_lists_RadioStationsListModelTest
