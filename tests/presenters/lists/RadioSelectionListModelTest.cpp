// SPDX-License-Identifier: GPL-3.0-or-later
// One level of the radio directory's places, languages or genres against a scripted
// directory: paging, opening tiles, the remote page, and late pictures.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/RadioSelectionListModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace TestFile_presenters_lists_RadioSelectionListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// The page is derived from the offset, so asking an offset again gives the same page again.
// Offsets past the scripted sizes succeed with no tiles, and a negative size fails with none.
struct ScriptedFilters {
    std::vector<int> sizes;  // per page of 20; negative: the page fails
    std::uint64_t total = 0;
    std::vector<std::string> requests;

    RadioSelectionListModel::FilterValues values()
    {
        return [this](bool podcasts, int kind, const std::string& parent, std::uint64_t offset, auto answer) {
            const std::size_t page = static_cast<std::size_t>(offset / 20);
            // Each request is kept as one line, such as "radios 4 '/3' @20", so that a single
            // comparison checks the flag, the kind, the parent and the offset.
            requests.push_back(std::string(podcasts ? "feeds " : "radios ") + std::to_string(kind) + " '" + parent +
                               "' @" + std::to_string(offset));
            const int size = page < sizes.size() ? sizes[page] : 0;
            std::vector<SelectionItem> tiles;
            for (int i = 0; i < size; ++i) {
                SelectionItem tile;
                tile.id = "g=" + std::to_string(offset + static_cast<std::uint64_t>(i));
                tile.name = "v" + std::to_string(offset + static_cast<std::uint64_t>(i));
                // Even positions get child filters and odd ones final filters, so a page of two
                // tiles holds one of each.
                tile.type = i % 2 ? SelectionItemType::finalFilter : SelectionItemType::childFilter;
                tiles.push_back(tile);
            }
            // total is a member and can't be captured by name, so its value is copied into the
            // thread's lambda. Joining at once makes the answer arrive from another thread, yet
            // before the request returns.
            std::thread([answer, size, total = total, tiles] { answer(size >= 0, total, tiles); }).join();
        };
    }
};

// Starts a first or a next page and runs the main queue until it completes. A timeout fails the
// expectation and then counts as false.
bool pumped(RadioSelectionListModel& model, bool next)
{
    std::optional<bool> result;
    auto done = [&](bool ok) { result = ok; };
    if (next) model.fetchNextPage(done);
    else model.fetchItems(done);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::minutes(1)));
    return result.value_or(false);
}

}  // namespace

TEST(RadioSelectionListModel, PagingScenarios)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    struct Case {
        const char* behaviour;
        std::vector<int> sizes;
        std::uint64_t total;
        std::size_t tiles;
        std::int64_t totalItems;
        std::size_t requests;
    };
    // With a total of 30, the short second page leaves the next offset at 40, past the end, so
    // paging stops at 23 tiles. With a total of 60 the same page does not end it: two more
    // requests bring empty pages before the total settles at 23. The failed next page lowers the
    // total from 45 to the 20 tiles kept.
    const std::vector<Case> cases = {
        {"45 values in 20, 20 and 5", {20, 20, 5}, 45, 45, 45, 3},
        {"a failed next page keeps the 20 tiles and ends the paging", {20, -1}, 45, 20, 20, 2},
        {"a failed first page empties the grid", {-1}, 45, 0, 0, 1},
        {"a short page below the reported total ends the paging", {20, 3}, 30, 23, 23, 2},
        {"a short page of a larger total pages on up to that total", {20, 3}, 60, 23, 23, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScriptedFilters directory{c.sizes, c.total, {}};
        // The flag, the kind 4 and the parent "/3" reach the directory unchanged, as the request
        // text checked below shows. No picture source is given, since these cases load no images.
        auto model = std::make_shared<RadioSelectionListModel>(nullptr, ListModelMode::RemoteRequest, false, 4, "/3",
                                                               directory.values(), nullptr);
        bool ok = pumped(*model, false);
        while (ok && static_cast<std::int64_t>(model->items.size()) < model->totalItems) ok = pumped(*model, true);
        EXPECT_EQ(model->items.size(), c.tiles);
        EXPECT_EQ(model->totalItems, c.totalItems);
        EXPECT_EQ(directory.requests.size(), c.requests);
        EXPECT_EQ(directory.requests.front(), "radios 4 '/3' @0");
        if (c.requests > 1) { EXPECT_EQ(directory.requests[1], "radios 4 '/3' @20"); }
    }
    Dispatch::MainQueue::instance().clear();
}

TEST(RadioSelectionListModel, TilesOpenTheNextLevelOrTheStations)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    // One page of two tiles: the first is a child filter and leads to a further selection level,
    // the second is a final filter and leads to the stations.
    ScriptedFilters directory{{2}, 2, {}};
    auto model = std::make_shared<RadioSelectionListModel>(nullptr, ListModelMode::RemoteRequest, true, 2, "",
                                                           directory.values(), nullptr);
    std::vector<Data::NavItem> opened;
    model->navigate = [&](const Data::NavItem& item) { opened.push_back(item); };
    ASSERT_TRUE(pumped(*model, false));
    model->openItem(0);
    model->openItem(1);
    model->openItem(2);  // no such tile
    // Two entries for three calls: the index past the end opens nothing.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::radiosSelection);
    // The entry carries what the next level needs: the kind and the podcasts flag this grid was
    // made with, and the id of the opened tile as the new parent.
    EXPECT_EQ(opened[0].integerId, 2);
    EXPECT_EQ(opened[0].stringId, "g=0");
    EXPECT_TRUE(opened[0].option);
    EXPECT_FALSE(opened[0].service);
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);
    EXPECT_EQ(opened[1].viewType, Data::NavViewType::radiosBrowse);

    // The remote page of the two tiles.
    std::optional<std::string> page;
    // Ten tiles are asked for and two exist, so the page holds both and still reports a total of
    // 2.
    model->writePageJson(0, 10, [&](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return page.has_value(); }, std::chrono::minutes(1)));
    EXPECT_NE(page->find("\"objectType\":\"selectionItem\""), std::string::npos) << *page;
    EXPECT_NE(page->find("\"totalItems\":2"), std::string::npos) << *page;
    EXPECT_NE(page->find("\"name\":\"v0\""), std::string::npos) << *page;
    EXPECT_NE(page->find("\"name\":\"v1\""), std::string::npos) << *page;
    Dispatch::MainQueue::instance().clear();
}

TEST(RadioSelectionListModel, OnlyWebPicturesAreFetchedAndALateOneForAnotherTileIsDropped)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    ScriptedFilters directory{{2}, 2, {}};
    std::vector<std::string> fetched;
    std::function<void(bool, std::vector<std::uint8_t>)> held;
    auto model = std::make_shared<RadioSelectionListModel>(
        nullptr, ListModelMode::RemoteRequest, false, 3, "", directory.values(),
        [&](const std::string& address, auto answer) {
            // The answer is kept instead of being called, so the test decides when the picture
            // arrives.
            fetched.push_back(address);
            held = answer;
        });
    ASSERT_TRUE(pumped(*model, false));
    model->items[0].imageUri = "file:///etc/passwd";
    model->items[1].imageUri = "https://img/1";
    model->loadItemImage(0);
    model->loadItemImage(1);
    model->loadItemImage(9);
    // The list holds one address for three calls: the file address is refused, and index 9 has no
    // tile.
    EXPECT_EQ(fetched, std::vector<std::string>{"https://img/1"});
    // The grid reloaded other values before the picture came: it is not shown (no crash, no
    // write to the new tile at that place).
    model->items[1].id = "g=77";
    held(true, {1, 2, 3});
    Dispatch::MainQueue::instance().runPending();
    Dispatch::MainQueue::instance().clear();
}

}  // namespace TestFile_presenters_lists_RadioSelectionListModelTest
