// SPDX-License-Identifier: GPL-3.0-or-later
// The podcasts of a radio station in pages of 20 against a scripted directory.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/RadioPodcastsListModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace TestFile_presenters_lists_RadioPodcastsListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Answers each offset with `sizes[page]` tiles, reporting `totals[page]` (failing where the
// size is negative), from another thread.
struct ScriptedFeeds {
    // Both lists are indexed by the number of the request, not by its offset, so asking the same
    // offset twice would use up two entries. A request past the end of a list gets size 0 or total
    // 0.
    std::vector<int> sizes;
    std::vector<std::uint64_t> totals;
    std::vector<std::uint64_t> offsets;

    // The returned callback points back to this object, which therefore has to outlive the model
    // that uses it.
    RadioPodcastsListModel::Feeds feeds()
    {
        return [this](std::uint64_t, std::uint64_t offset, auto answer) {
            const std::size_t page = offsets.size();
            offsets.push_back(offset);
            const int size = page < sizes.size() ? sizes[page] : 0;
            // A negative size is raised to 0 before the conversion; as an unsigned number, -1
            // would ask for an enormous vector.
            std::vector<VignetteItem> tiles(static_cast<std::size_t>(std::max(size, 0)));
            const std::uint64_t total = page < totals.size() ? totals[page] : 0;
            // The join means the answer has been given in full, on a foreign thread, before the
            // request returns. An answer that waited for the main thread would block here for
            // good.
            std::thread([answer, size, total, tiles] { answer(size >= 0, total, tiles); }).join();
        };
    }
};

// Runs one request to its completion. False stands for a failed page; a completion that never
// comes also gives false, but fails the expectation first.
bool pumped(RadioPodcastsListModel& model, bool next)
{
    std::optional<bool> result;
    auto done = [&](bool ok) { result = ok; };
    if (next) model.fetchNextPage(done);
    else model.fetchItems(done);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::minutes(1)));
    return result.value_or(false);
}

}  // namespace

TEST(RadioPodcastsListModel, PagingScenarios)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    struct Case {
        const char* behaviour;
        std::vector<int> sizes;
        std::vector<std::uint64_t> totals;
        std::size_t pages;  // pages asked while the grid wants more
        std::size_t tiles;
        std::int64_t totalItems;
        std::vector<std::uint64_t> offsets;
        bool lastOk;
    };
    // In the second case 20 and 5 tiles make 25 of 30 reported, and the next offset, 40, lies past
    // 30, so the total falls to 25. In the fourth, accepting 90 would leave 40 tiles below the
    // total and cause a third request.
    const std::vector<Case> cases = {
        {"45 podcasts in 20, 20 and 5", {20, 20, 5}, {45, 45, 45}, 3, 45, 45, {0, 20, 40}, true},
        {"30 reported, a short second page ends it", {20, 5}, {30, 30}, 2, 25, 25, {0, 20}, true},
        {"a smaller total later lowers it", {20, 5}, {60, 25}, 2, 25, 25, {0, 20}, true},
        {"a larger total later is ignored", {20, 20}, {40, 90}, 2, 40, 40, {0, 20}, true},
        {"a failed second page empties the grid", {20, -1}, {45, 45}, 2, 0, 0, {0, 20}, false},
        {"an empty first page succeeds", {0}, {0}, 1, 0, 0, {0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScriptedFeeds directory{c.sizes, c.totals, {}};
        auto model = std::make_shared<RadioPodcastsListModel>(nullptr, ListModelMode::RemoteRequest, 12, directory.feeds());
        bool ok = pumped(*model, false);
        // The family asks for a next page while fewer tiles are held than the total.
        while (ok && static_cast<std::int64_t>(model->items.size()) < model->totalItems) ok = pumped(*model, true);
        EXPECT_EQ(ok, c.lastOk);
        EXPECT_EQ(directory.offsets, c.offsets);
        EXPECT_EQ(model->items.size(), c.tiles);
        EXPECT_EQ(model->totalItems, c.totalItems);
        EXPECT_EQ(directory.offsets.size(), c.pages);
    }
    // The queue is shared by the whole process, so leftover work is dropped here before it can run
    // in another test.
    Dispatch::MainQueue::instance().clear();
}

TEST(RadioPodcastsListModel, ALateAnswerOfAGoneGridChangesNothing)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::function<void(bool, std::uint64_t, std::vector<VignetteItem>)> held;
    auto model = std::make_shared<RadioPodcastsListModel>(
        nullptr, ListModelMode::RemoteRequest, 12, [&](std::uint64_t, std::uint64_t, auto answer) { held = answer; });
    bool called = false;
    model->fetchItems([&](bool) { called = true; });
    // This drops the test's reference while the request is still open. The answer below is a
    // success with three tiles, so a completion would show if the request kept the grid working.
    model.reset();
    ASSERT_TRUE(held);
    held(true, 3, std::vector<VignetteItem>(3));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(called);
    // Without a directory every page fails at once.
    Data::StackSection section;
    section.kind = 25;
    section.integerId = 12;
    auto headless = std::dynamic_pointer_cast<RadioPodcastsListModel>(makeListModel(nullptr, ListModelMode::RemoteRequest, section));
    ASSERT_TRUE(headless);
    // The result is a real refusal: pumped() also expects the completion to arrive.
    EXPECT_FALSE(pumped(*headless, false));
    Dispatch::MainQueue::instance().clear();
}

}  // namespace TestFile_presenters_lists_RadioPodcastsListModelTest
