// SPDX-License-Identifier: GPL-3.0-or-later
// The table names of a change set, compared as the listeners compare them: ASCII letters
// without case, every other byte exactly, the whole name.

#include "presenters/lists/AlbumSortCriteria.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace TestFile_presenters_lists_ChangedTableNameTest {

using Corvelane::Controller::isChangedTable;

TEST(ChangedTableName, MatchesTheWholeNameWithoutCaseOfAsciiLetters)
{
    const std::vector<std::tuple<std::string, const char*, bool>> cases = {
        {"playlists_tracks", "playlists_tracks", true}, {"PlayLists_TRACKS", "playlists_tracks", true},
        {"playlists", "playlists_tracks", false},       {"playlists_tracks", "playlists", false},
        {"", "", true},                                 {"", "albums", false},
        {"albums ", "albums", false},                   {"\xC3\x89tudes", "\xC3\xA9tudes", false},
        {"ALBUMS", "albums", true},
    };
    for (const auto& [table, wanted, expected] : cases) {
        SCOPED_TRACE(table + " / " + wanted);
        EXPECT_EQ(isChangedTable(table, wanted), expected);
    }
}

}  // namespace TestFile_presenters_lists_ChangedTableNameTest
