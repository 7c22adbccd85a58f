// SPDX-License-Identifier: GPL-3.0-or-later
// The window sessions' own footing under a real X server: a session that never ends is ended
// with everything it started, and says so, and leaves nothing of the X server behind; the
// sessions' own window lookups find what xdotool finds, and their keys and clicks reach a window
// as xdotool's do.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFile_app_WindowSessionTest {

using namespace Corvelane;

TEST(WindowSession, ASessionPastItsLimitIsEndedWithWhatItStartedAndSaysSo)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    window.sessionLimitSeconds = 5;
    // The script waits for a child of its own that never ends: the run returns only when the
    // limit ends the child too, which holds the output open.
    const int status = window.run("endless_session.sh", {});
    EXPECT_TRUE(status == 124 || status == 137) << status << "\n" << window.output;
    EXPECT_NE(window.output.find("the session did not end within 5 s\n"), std::string::npos) << window.output;
    // The X server's authority file is the display reservation's, removed as the session ends:
    // xvfb-run's own folder for it outlived every session a limit ended.
    const std::size_t at = window.output.find("authority: ");
    ASSERT_NE(at, std::string::npos) << window.output;
    const std::string authority = window.output.substr(at + 11, window.output.find('\n', at) - at - 11);
    EXPECT_EQ(authority.find("/xvfb-run."), std::string::npos) << authority;
    EXPECT_FALSE(std::filesystem::exists(authority)) << authority;
}

// The sessions ask the X server of their windows over a connection of their own, where an
// xdotool was started for each look: each lookup gives what xdotool gives, on shown and hidden
// windows, windows inside others, titles in either property, letter case and processes; the
// screen's size, and a window resized as xdotool resizes it.
TEST(WindowSession, TheSessionsOwnWindowLookupsFindWhatXdotoolFinds)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    ASSERT_EQ(window.run("x_windows_session.py", {}), 0) << window.output;
    EXPECT_EQ(window.missingInOrder({"20 lookups, 20 the same", "resizes declined [False, False, False, False]", "close sent True", "close message True", "done"}), "")
        << window.output;
}

// The sessions type keys and move and click the pointer from their own connection to the X
// server, where an xdotool was started for each: a window receives the same events from each of
// them as from xdotool's `key` (modifiers, letters that need Shift, media keys, several keys in
// one call), `mousemove ... click` (in a window and on the screen, each button), moves alone and
// a drag, and what they leave to xdotool they do not send at all.
TEST(WindowSession, TheSessionsOwnKeysAndClicksReachAWindowAsXdotoolsDo)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    ASSERT_EQ(window.run("x_input_session.py", {}), 0) << window.output;
    EXPECT_EQ(window.missingInOrder({"declined [False, False, False, False, False, False, False, False, False] []", "30 cases, 30 the same", "done"}), "")
        << window.output;
}

}  // namespace TestFile_app_WindowSessionTest
