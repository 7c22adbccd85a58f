// The window sessions' own footing under a real X server: a session that never ends is ended
// with everything it started, and says so.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
}

}  // namespace TestFile_app_WindowSessionTest
