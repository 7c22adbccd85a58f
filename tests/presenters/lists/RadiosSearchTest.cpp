// SPDX-License-Identifier: GPL-3.0-or-later
// The radio search grid over scripted sources (the favourites index and the directory): the
// merged order by score across sources, refills when a source runs dry, a search without
// sources, a failing refill, a second search while the first still receives answers, scores
// that cannot be compared, and repeated radios.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/RadiosSearchListModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>

namespace TestFile_presenters_lists_RadiosSearchTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

constexpr std::uint32_t kMyMusic = 2000;
constexpr std::uint32_t kDirectory = 3000;

VignetteItem tile(const std::string& id)
{
    VignetteItem item;
    item.streamingId = id;
    item.title = id;
    return item;
}

struct Search {
    Search() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    std::shared_ptr<RadiosSearchListModel> model(std::vector<std::uint32_t> keys)
    {
        RadiosSearchListModel::Sources sources;
        sources.favorites = [this](const std::string&, std::int64_t offset, std::int64_t limit, bool,
                                   std::vector<VignetteItem>& out) {
            for (std::int64_t n = offset; n < std::min<std::int64_t>(favorites.size(), offset + limit); ++n)
                out.push_back(tile(favorites[static_cast<std::size_t>(n)]));
            return static_cast<std::int64_t>(favorites.size());
        };
        sources.directory = [this](const std::string&, std::uint64_t offset, bool,
                                   std::function<void(bool, std::uint64_t, std::vector<VignetteItem>)> answer) {
            directoryOffsets.push_back(offset);
            std::vector<VignetteItem> page;
            for (std::uint64_t n = offset; n < std::min<std::uint64_t>(directory.size(), offset + 20); ++n)
                page.push_back(tile(directory[n]));
            const bool ok = failDirectoryFrom < 0 || static_cast<std::int64_t>(directoryOffsets.size()) <= failDirectoryFrom;
            auto reply = [answer, ok, page, total = directoryTotal.value_or(directory.size())] { answer(ok, total, ok ? page : std::vector<VignetteItem>{}); };
            if (holdDirectory) held.push_back(reply);
            else reply();
            return true;
        };
        sources.similarity = [this](const std::string& title, const std::string&) {
            const auto found = scores.find(title);
            return found == scores.end() ? 0.5 : found->second;
        };
        return std::make_shared<RadiosSearchListModel>(nullptr, ListModelMode::RemoteRequest, false, "jazz", std::move(keys),
                                                       std::move(sources));
    }
    std::vector<std::string> page(RadiosSearchListModel& grid, bool first)
    {
        std::optional<bool> result;
        const std::size_t before = first ? 0 : grid.items.size();
        if (first) grid.fetchItems([&result](bool ok) { result = ok; });
        else grid.fetchNextPage([&result](bool ok) { result = ok; });
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
        EXPECT_EQ(result, std::optional<bool>(true));
        std::vector<std::string> ids;
        for (std::size_t n = before; n < grid.items.size(); ++n) ids.push_back(grid.items[n].streamingId);
        return ids;
    }

    std::vector<std::string> favorites;
    std::vector<std::string> directory;
    std::optional<std::uint64_t> directoryTotal;
    std::map<std::string, double> scores;
    std::vector<std::uint64_t> directoryOffsets;
    // The directory fails from its n-th request on (-1: never).
    std::int64_t failDirectoryFrom = -1;
    bool holdDirectory = false;
    std::vector<std::function<void()>> held;
};

std::vector<std::string> names(const char* prefix, int count, int from = 0)
{
    std::vector<std::string> list;
    for (int n = from; n < from + count; ++n) list.push_back(prefix + std::to_string(n));
    return list;
}

}  // namespace

TEST(RadiosSearch, TheBestScoresComeFirstAndEqualScoresAlternateBetweenSources)
{
    Search s;
    s.favorites = {"f-top", "f-even1", "f-even2"};
    s.directory = {"d-even1", "d-even2", "d-low", "f-top"};
    s.scores = {{"f-top", 0.9}, {"f-even1", 0.5}, {"f-even2", 0.5}, {"d-even1", 0.5}, {"d-even2", 0.5}, {"d-low", 0.1}};
    auto grid = s.model({1000, kMyMusic, kDirectory});
    // Each source's answers are taken in the order received. The same radio found in both
    // sources is shown twice; unknown source types find nothing.
    EXPECT_EQ(s.page(*grid, true),
              (std::vector<std::string>{"f-top", "d-even1", "f-even1", "d-even2", "f-even2", "d-low", "f-top"}));
    EXPECT_EQ(grid->totalItems, 7);
}

TEST(RadiosSearch, ADrySourceWithMoreOnTheServerIsAskedAgainUntilItsTotal)
{
    Search s;
    s.directory = names("d", 45);
    auto grid = s.model({kDirectory});
    EXPECT_EQ(s.page(*grid, true), names("d", 20));
    EXPECT_EQ(s.page(*grid, false), names("d", 20, 20));
    EXPECT_EQ(s.page(*grid, false), names("d", 5, 40));
    EXPECT_TRUE(s.page(*grid, false).empty());
    EXPECT_EQ(s.directoryOffsets, (std::vector<std::uint64_t>{0, 20, 40}));
    EXPECT_EQ(grid->totalItems, 45);
}

TEST(RadiosSearch, ASearchWithoutSourcesOrWithAFailingRefillStillCompletes)
{
    Search s;
    auto none = s.model({});
    EXPECT_TRUE(s.page(*none, true).empty());

    // A source that claims 10000 matches and then fails is not asked again and again.
    s.directory = names("d", 20);
    s.directoryTotal = 10000;
    s.failDirectoryFrom = 1;
    auto failing = s.model({kDirectory});
    EXPECT_EQ(s.page(*failing, true).size(), 20u);
    EXPECT_TRUE(s.page(*failing, false).empty());
    EXPECT_TRUE(s.page(*failing, false).empty());
    EXPECT_EQ(s.directoryOffsets.size(), 2u);

    // Nor one that answers with radios it already sent.
    Search repeating;
    repeating.directory = names("d", 20);
    repeating.directoryTotal = 10000;
    auto again = repeating.model({kDirectory});
    EXPECT_EQ(repeating.page(*again, true).size(), 20u);
    EXPECT_TRUE(repeating.page(*again, false).empty());
    EXPECT_TRUE(repeating.page(*again, false).empty());
    EXPECT_EQ(repeating.directoryOffsets.size(), 2u);
}

TEST(RadiosSearch, ASecondSearchStartsFreshWhateverTheFirstStillReceives)
{
    Search s;
    s.directory = names("d", 3);
    auto grid = s.model({kDirectory});
    s.holdDirectory = true;
    std::optional<bool> first;
    grid->fetchItems([&first](bool ok) { first = ok; });
    s.holdDirectory = false;
    // The first page of the second search is not taken for radios already seen.
    EXPECT_EQ(s.page(*grid, true), names("d", 3));
    for (auto& reply : std::exchange(s.held, {})) reply();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(grid->items.size(), 3u);
    EXPECT_EQ(s.page(*grid, false), std::vector<std::string>{});

    // A reload after a whole search lists the same radios again, from the directory's start.
    s.directoryOffsets.clear();
    EXPECT_EQ(s.page(*grid, true), names("d", 3));
    EXPECT_EQ(s.directoryOffsets, std::vector<std::uint64_t>{0});
}

TEST(RadiosSearch, ScoresThatCannotBeComparedStillGetMerged)
{
    Search s;
    s.favorites = {"a", "b"};
    s.directory = {"c"};
    s.scores = {{"a", std::nan("")}, {"b", -5.0}, {"c", -1.0}};
    auto grid = s.model({kMyMusic, kDirectory});
    // Without a first candidate at any score, "a" and "b" would stay in their buffer for good.
    EXPECT_EQ(s.page(*grid, true), (std::vector<std::string>{"c", "a", "b"}));
}

}  // namespace TestFile_presenters_lists_RadiosSearchTest
