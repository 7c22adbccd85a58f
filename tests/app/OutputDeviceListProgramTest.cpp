// SPDX-License-Identifier: GPL-3.0-or-later
// The output chooser of the real program follows the local devices while it runs: a PCM added
// to the ALSA configuration shows in the chooser and in the companion app's device list the
// next time the chooser opens, and is gone from both once it is taken out again.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_app_OutputDeviceListProgramTest {

using namespace Corvelane;

TEST(OutputDeviceListProgram, APcmAddedToTheConfigurationAndTakenOutIsFollowedByTheChooserAndTheRemote)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    // The configuration the session's program reads (WindowSession's silent default).
    const std::string config = home.dir().file("asound.conf");
    const int status = window.run("output_devices_session.py", {config});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({
        "subscribed 200",
        "listed before False",
        "rows added 1",
        "event lists it True",
        "rows after removal 0",
        "event drops it True",
        "problems []",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

}  // namespace TestFile_app_OutputDeviceListProgramTest
