// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, its wheel turned by xdotool as a mouse's is, read through
// the accessibility tree: over the track table of an album page and of a playlist page, a wheel
// down scrolls the page (the table goes up with its rows, which do not move in it) and a wheel
// across moves the table's columns and not the page; on the album page the artist's other
// albums below go up with the table, and a wheel up over their grid scrolls the page back.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_PageWheelProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

class PageWheelProgram : public ::testing::Test {
protected:
    // The session on `page` ("album" or "playlist") over a library of two albums of one artist,
    // twelve tracks each: each album's page shows the other one's tile below its tracks.
    void runOn(const std::string& page)
    {
        const std::string music = home.dir().file("music");
        std::vector<std::string> titles, albums;
        for (const std::string album : {"Alpha", "Beta"})
            for (int track = 1; track <= 12; ++track) {
                titles.push_back(album + std::to_string(track));
                albums.push_back(album);
            }
        const std::string made = makeProgramFlacLibrary(home, music, titles, 1, albums);
        ASSERT_TRUE(made.empty()) << made;
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        EXPECT_EQ(session.run("page_wheel_session.py", {music, library, session.shots.string(), page}), 0)
            << session.output << session.programLog();
        ASSERT_TRUE(session.printed("narrow table yes\n")) << session.output << session.programLog();
        ASSERT_TRUE(session.printed("parts found\n")) << session.output;
    }
    // The number the session printed after `name`; 0 when it printed none.
    int number(const std::string& name) const
    {
        const auto at = session.output.find("\n" + name + " ");
        return at == std::string::npos ? 0 : std::stoi(session.output.substr(at + name.size() + 2));
    }
    void expectPageDownAndColumnsAcross() const
    {
        const std::string& output = session.output;
        // Down: the page moved the table up with its rows; the columns stayed where they were.
        EXPECT_LT(number("down table"), 0) << output;
        EXPECT_TRUE(session.printed("down rows in the table 0\n")) << output;
        EXPECT_TRUE(session.printed("down columns across 0\n")) << output;
        // Across: the columns moved left, the rows and the page stayed.
        EXPECT_LT(number("across columns"), 0) << output;
        EXPECT_TRUE(session.printed("across rows down 0\n")) << output;
        EXPECT_TRUE(session.printed("across page 0\n")) << output;
    }

    TempHome home;
    WindowSession session{home};
};

TEST_F(PageWheelProgram, TheWheelOverAnAlbumPagesTableScrollsThePageDownAndTheColumnsAcross)
{
    runOn("album");
    ASSERT_TRUE(session.printed("table 12 rows\n")) << session.output;
    expectPageDownAndColumnsAcross();
    EXPECT_TRUE(session.printed("down grid beside the table 0\n")) << session.output;
    // Up over the grid: the page came back towards its top, the grid with it.
    EXPECT_GT(number("up table"), 0) << session.output;
    EXPECT_TRUE(session.printed("up grid beside the table 0\n")) << session.output;
}

TEST_F(PageWheelProgram, TheWheelOverAPlaylistPagesTableScrollsThePageDownAndTheColumnsAcross)
{
    runOn("playlist");
    ASSERT_TRUE(session.printed("playlist page playlistDetails\n")) << session.output << session.programLog();
    ASSERT_TRUE(session.printed("table 24 rows\n")) << session.output;
    expectPageDownAndColumnsAcross();
}

}  // namespace TestFile_app_PageWheelProgramTest
