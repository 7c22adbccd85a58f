// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, its wheel turned by xdotool as a mouse's is: on an album
// page, read through the accessibility tree, a wheel down over the track table scrolls the page
// (the table, its rows and the artist's other albums below it go up together), a wheel across
// moves the table's columns and not the page, and a wheel up over the grid of other albums
// scrolls the page back.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_PageWheelProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PageWheelProgram, TheWheelOverAnAlbumPagesTableScrollsThePageDownAndTheColumnsAcross)
{
    TempHome home;
    WindowSession session(home);
    // Two albums of one artist: each album's page shows the other one's tile below its tracks.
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
    EXPECT_EQ(session.run("page_wheel_session.py", {music, library, session.shots.string()}), 0)
        << session.output << session.programLog();
    const std::string& output = session.output;
    ASSERT_TRUE(session.printed("table 12 rows\n")) << output << session.programLog();
    ASSERT_TRUE(session.printed("narrow table yes\n")) << output;
    ASSERT_TRUE(session.printed("parts found\n")) << output;
    const auto number = [&output](const std::string& name) {
        const auto at = output.find("\n" + name + " ");
        return at == std::string::npos ? 0 : std::stoi(output.substr(at + name.size() + 2));
    };
    // Down: the page moved the table up; its rows and the grid below went with it, and the
    // columns stayed where they were.
    EXPECT_LT(number("down table"), 0) << output;
    EXPECT_TRUE(session.printed("down rows with the table True\n")) << output;
    EXPECT_TRUE(session.printed("down grid with the table True\n")) << output;
    EXPECT_TRUE(session.printed("down columns across 0\n")) << output;
    // Across: the columns moved left, the rows and the page stayed.
    EXPECT_LT(number("across columns"), 0) << output;
    EXPECT_TRUE(session.printed("across rows down 0\n")) << output;
    EXPECT_TRUE(session.printed("across page 0\n")) << output;
    // Up over the grid: the page came back towards its top, the grid with it.
    EXPECT_GT(number("up table"), 0) << output;
    EXPECT_TRUE(session.printed("up grid with the table True\n")) << output;
}

}  // namespace TestFile_app_PageWheelProgramTest
