// SPDX-License-Identifier: GPL-3.0-or-later
// The window sessions' own footing under a real X server: a session that never ends is ended
// with everything it started, and says so, and leaves nothing of the X server behind.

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

}  // namespace TestFile_app_WindowSessionTest
