// SPDX-License-Identifier: GPL-3.0-or-later
// An album page's Play All, pressed from the keyboard under a real X server, plays the album's
// first track from its start whatever the player held: nothing, another album, that track
// paused or playing well into it, or another of the album's tracks; the desktop's media controls
// (MPRIS) tell the track and its position.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_PlayAllProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PlayAllProgram, PlayAllPlaysTheFirstTrackFromItsStartInEveryStateOfThePlayer)
{
    TempHome home;
    std::vector<std::string> names;
    std::vector<std::string> albums;
    for (int track = 0; track < 8; ++track) {
        names.push_back("song" + std::to_string(track + 1));
        albums.push_back(track < 4 ? "Northern Lights" : "Harbour Songs");
    }
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), names, 60, albums);
    ASSERT_TRUE(made.empty()) << made;
    WindowSession session(home);
    // The device's own volume: a start asks nothing first.
    Util::UserDefaults::setInteger("VolumeControlType", 0);
    const int status = session.run("play_all_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    EXPECT_EQ(session.missingInOrder({"window mapped", "nothing loaded plays the first track from its start",
                                      "another album playing plays the first track from its start",
                                      "its first track paused plays the first track from its start",
                                      "its first track playing plays the first track from its start",
                                      "another of its tracks playing plays the first track from its start", "failed 0"}),
              "")
        << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_PlayAllProgramTest
