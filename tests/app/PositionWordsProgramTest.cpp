// SPDX-License-Identifier: GPL-3.0-or-later
// The transport's position slider, read under a real X server the way a screen reader reads it,
// says a time in words in every state of the player (nothing loaded, playing, paused, stopped, the
// queue played to its end), or is then no stop: never the bare count of samples it holds.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_PositionWordsProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PositionWordsProgram, ThePositionSliderReadsATimeInWordsInEveryStateOfThePlayer)
{
    TempHome home;
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second"}, 6);
    ASSERT_TRUE(made.empty()) << made;
    WindowSession session(home);
    // The device's own volume: a start asks nothing first.
    Util::UserDefaults::setInteger("VolumeControlType", 0);
    const int status = session.run("position_words_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    // Each state's line, whichever of the two readings it gives.
    for (const char* state : {"nothing loaded", "playing", "paused", "stopped", "ended"})
        EXPECT_TRUE(session.printed(std::string(state) + " reads in words\n") ||
                    session.printed(std::string(state) + " is no stop\n"))
            << state << "\n" << session.output;
    // Where a track is in play the slider is a stop that reads its time.
    EXPECT_EQ(session.missingInOrder({"window mapped", "playing reads in words", "paused reads in words", "failed 0"}), "")
        << session.output;
}

}  // namespace TestFile_app_PositionWordsProgramTest
