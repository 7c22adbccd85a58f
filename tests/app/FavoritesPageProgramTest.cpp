// SPDX-License-Identifier: GPL-3.0-or-later
// A start past the first, over a library that holds an album and no favourite, opens on My
// Music's Albums, the favourite albums: under the real program and an X server, the page, as a
// reader finds it, keeps its info line's words and says that it lists favourites.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_FavoritesPageProgramTest {

using namespace Corvelane;

TEST(FavoritesPageProgram, TheEmptyFavouritesPageSaysItListsFavourites)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"Blue"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    Testing::WindowSession session(home);
    const int status = session.run("favorites_page_session.py", {library, session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing = session.missingInOrder({
        "window mapped",
        "page says This page lists your favourite albums, and none is marked yet: the heart on an album's page "
        "adds it here. Every album of your library is under Local Library › Albums.",
        "info line No albums",
    });
    EXPECT_EQ(missing, "") << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_FavoritesPageProgramTest
