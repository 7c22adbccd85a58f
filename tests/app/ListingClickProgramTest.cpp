// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server while a companion app reads the whole library through the
// remote API a few items a slice: a click on a library page, made while its listing is held
// between two slices or while several listings run slice after slice, shows the page's
// rows on the accessibility tree while every listing is still under way. The window does not
// wait for a listing's end; and each listing, read to its end afterwards, is whole.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_app_ListingClickProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

struct Case {
    const char* page;
    const char* moment;
    int listings;
};

class ListingClickProgram : public testing::TestWithParam<Case> {};

TEST_P(ListingClickProgram, APageClickedWhileAClientListsTheLibraryShowsItsRowsBeforeAnyListingEnds)
{
    const Case c = GetParam();
    TempHome home;
    const std::string music = home.dir().file("music");
    std::vector<std::string> titles;
    std::vector<std::string> albums;
    for (int i = 1; i <= 24; ++i) {
        titles.push_back("Song " + std::to_string(100 + i));
        albums.push_back("Record " + std::to_string(1 + (i - 1) / 6));
    }
    ASSERT_EQ(makeProgramFlacLibrary(home, music, titles, 1, albums), "");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // The window opens on the artists' list, away from both pages.
    ASSERT_EQ(sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) "
                                   "VALUES ('SourceListStartupView', 'localArtists');"),
              "");
    WindowSession session(home);
    ASSERT_EQ(session.run("listing_click_session.py", {c.page, c.moment, std::to_string(c.listings)}), 0)
        << session.output << session.programLogTail(80);
    // The page's own rows, read where a reader finds them.
    const std::string shownRow = std::string(c.page) == "tracks" ? "Song 1" : "Record 1";
    EXPECT_TRUE(session.printed(std::string("\nrows ") + c.page + " shown " + shownRow)) << session.output;
    const std::string all = std::to_string(c.listings);
    EXPECT_TRUE(session.printed("\nlistings under way when shown: " + all + " of " + all + "\n"))
        << "the page showed only once a listing had ended\n"
        << session.output << session.programLogTail(80);
    // Every listing read to its end holds each track once.
    std::vector<std::string> sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    std::string joined;
    for (const auto& title : sorted) joined += (joined.empty() ? "" : "|") + title;
    EXPECT_TRUE(session.printed("\nlisted titles " + joined + "\n")) << session.output;
    EXPECT_EQ(session.output.find("\nlistings whole: 0 of"), std::string::npos) << session.output;
    EXPECT_TRUE(session.printed("\"problems\": []")) << session.output;
    EXPECT_TRUE(session.printed("\"exit\": 0")) << session.output;
}

INSTANTIATE_TEST_SUITE_P(Moments, ListingClickProgram,
                         testing::Values(Case{"tracks", "between", 1}, Case{"albums", "between", 1},
                                         Case{"tracks", "during", 3}, Case{"albums", "during", 3}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.page) + "_" + info.param.moment;
                         });

}  // namespace TestFile_app_ListingClickProgramTest
