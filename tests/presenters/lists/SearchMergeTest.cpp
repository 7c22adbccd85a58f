// SPDX-License-Identifier: GPL-3.0-or-later
// The merge shared by the search lists, without a list around it: a source whose page loaded
// nothing while it reports more is asked again until a refill comes back dry, the run's total
// is taken once the sources report one, and a source picked a little at a time keeps its order
// when its next page is appended to what still waits.

#include "presenters/lists/SearchMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_SearchMergeTest {

using namespace Corvelane::Controller;

using NameState = SearchMergeState<std::string, std::string>;

std::vector<ScoredResult<std::string>> scoredNames(const std::vector<std::pair<double, std::string>>& entries)
{
    std::vector<ScoredResult<std::string>> out;
    for (const auto& [score, name] : entries) out.push_back({score, name});
    return out;
}

TEST(SearchMerge, ASourceWhosePageLoadedNothingIsAskedAgainUntilARefillComesBackDry)
{
    NameState state;
    // The library reports 30 matches, but none of its first 25 loads any more.
    noteSearchPageAsked(state, kSearchSourceLibrary, 25);
    storeLocalSearchPage(state, kSearchSourceLibrary, 30, {});
    std::vector<std::string> out;
    SearchMergePass pass;
    {
        std::lock_guard lock(state.mutex);
        pass = mergeSearchSources(state.sources, 25, out);
    }
    ASSERT_TRUE(pass.refill.has_value());
    EXPECT_EQ(*pass.refill, kSearchSourceLibrary);
    EXPECT_EQ(pass.refillOffset, 25u);
    EXPECT_EQ(pass.remaining, 25u);

    // The next page brings the 5 left.
    noteSearchPageAsked(state, kSearchSourceLibrary, 25);
    storeLocalSearchPage(state, kSearchSourceLibrary, 30, scoredNames({{0.9, "a"}, {0.8, "b"}, {0.7, "c"}}));
    endSearchSourceIfDry(state, kSearchSourceLibrary);
    {
        std::lock_guard lock(state.mutex);
        pass = mergeSearchSources(state.sources, 25, out);
    }
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(pass.refill.has_value()) << "50 asked of 30 reported: the source is through";

    // A streaming source reporting far more than it has: one dry refill ends it.
    const std::uint32_t catalogue = kSearchSourceStreamingBase;
    const auto idOf = [](const std::string& name) { return name; };
    noteSearchPageAsked(state, catalogue, 25);
    storeStreamingSearchPage(state, catalogue, true, 1000000, scoredNames({{0.5, "x"}}), idOf);
    {
        std::lock_guard lock(state.mutex);
        pass = mergeSearchSources(state.sources, 25, out);
    }
    ASSERT_TRUE(pass.refill.has_value());
    noteSearchPageAsked(state, catalogue, 25);
    // The service repeats what it gave: nothing new.
    EXPECT_EQ(storeStreamingSearchPage(state, catalogue, true, 1000000, scoredNames({{0.5, "x"}}), idOf), 0u);
    endSearchSourceIfDry(state, catalogue);
    {
        std::lock_guard lock(state.mutex);
        pass = mergeSearchSources(state.sources, 25, out);
    }
    EXPECT_FALSE(pass.refill.has_value());
    EXPECT_EQ(out.back(), "x");
    EXPECT_EQ(std::count(out.begin(), out.end(), "x"), 1);
}

TEST(SearchMerge, TheTotalIsTakenOnceTheSourcesReportOneAndSaturates)
{
    NameState state;
    noteSearchPageAsked(state, kSearchSourceLibrary, 25);
    storeLocalSearchPage(state, kSearchSourceLibrary, 0, {});
    {
        std::lock_guard lock(state.mutex);
        EXPECT_EQ(takeSearchTotal(state), 0u);
    }
    const auto idOf = [](const std::string& name) { return name; };
    storeStreamingSearchPage(state, kSearchSourceStreamingBase, true, INT64_MAX, scoredNames({{0.5, "x"}}), idOf);
    storeStreamingSearchPage(state, kSearchSourceStreamingBase + 1, true, INT64_MAX, scoredNames({{0.5, "y"}}), idOf);
    storeStreamingSearchPage(state, kSearchSourceStreamingBase + 2, true, INT64_MAX, scoredNames({{0.5, "z"}}), idOf);
    {
        std::lock_guard lock(state.mutex);
        EXPECT_EQ(takeSearchTotal(state), UINT64_MAX);
    }
    // Taken: a later page's total changes it no more.
    storeLocalSearchPage(state, kSearchSourceLibrary, 7, scoredNames({{0.1, "l"}}));
    {
        std::lock_guard lock(state.mutex);
        EXPECT_EQ(takeSearchTotal(state), UINT64_MAX);
    }
}

TEST(SearchMerge, ASourcePickedALittleAtATimeKeepsItsOrderAcrossAppendedPages)
{
    NameState state;
    noteSearchPageAsked(state, kSearchSourceMyMusic, 6);
    storeLocalSearchPage(state, kSearchSourceMyMusic, 10,
                         scoredNames({{0.9, "1"}, {0.2, "2"}, {0.8, "3"}, {0.7, "4"}, {0.6, "5"}, {0.5, "6"}}));
    std::vector<std::string> out;
    const auto pick = [&](std::size_t count) {
        std::lock_guard lock(state.mutex);
        return mergeSearchSources(state.sources, count, out);
    };
    // One at a time, then two: the picked entries are compacted away between passes.
    pick(1);
    pick(1);
    pick(2);
    // A page appended while two still wait goes behind them.
    noteSearchPageAsked(state, kSearchSourceMyMusic, 4);
    storeLocalSearchPage(state, kSearchSourceMyMusic, 10, scoredNames({{0.95, "7"}, {0.4, "8"}}));
    pick(3);
    EXPECT_EQ(out, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    const SearchMergePass last = pick(5);
    EXPECT_EQ(out.back(), "8");
    EXPECT_FALSE(last.refill.has_value()) << "10 asked of 10 reported: nothing left to fetch";
}

}  // namespace TestFile_presenters_lists_SearchMergeTest
