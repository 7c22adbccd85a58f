// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlaylistNameOrder.h"

#include "platform/icu/IcuCollator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TestFile_remote_routes_PlaylistNameOrderTest {

using namespace Corvelane;

TEST(PlaylistNameOrder, NamesFollowTheLibrarySortCollator)
{
    const auto collator = Platform::IcuCollator::create("en_US", Platform::IcuCollator::Kind::NumericSort);
    ASSERT_NE(collator, nullptr);
    struct Case {
        const char* first;
        const char* second;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"Mix 9", "Mix 10", -1},      // digit runs by value
        {"", "a", -1},                // the empty name first
        {"", "", 0},
        {"Jazz", "Jazz", 0},
        {"\xC3\xA9t\xC3\xA9", "ete", 1},  // accents after the plain letters at the same base
        {"apple", "Banana", -1},          // letters before case
        {"Zebra", "\xC3\x84pfel", 1},     // an accented letter sorts by its base letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Remote::compareItunesPlaylistNames(collator.get(), c.first, c.second), c.expected)
            << c.first << " / " << c.second;
        // Swapping the names turns the answer round.
        EXPECT_EQ(Remote::compareItunesPlaylistNames(collator.get(), c.second, c.first), -c.expected)
            << c.second << " / " << c.first;
    }

    std::vector<std::string> names = {"Mix 10", "", "b", "Mix 2", "A"};
    std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
        return Remote::compareItunesPlaylistNames(collator.get(), a, b) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"", "A", "b", "Mix 2", "Mix 10"}));
}

}  // namespace TestFile_remote_routes_PlaylistNameOrderTest
