// SPDX-License-Identifier: GPL-3.0-or-later
// The real program keeps one list of the local devices while it runs, which the output chooser
// and the companion app's device list both show: a PCM added to the ALSA configuration shows in
// both, and is gone from both once it is taken out again, whether the chooser is opened again
// or nobody asks.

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

// Nothing lists the devices on purpose: the chooser already open when the PCM comes, and
// closed when it goes. The companion app is told by an event of its own, asks and gets the
// same list, and the chooser's rows, as a reader finds them, follow.
TEST(OutputDeviceListProgram, APcmComingAndGoingIsToldToTheRemoteAndShownInTheOpenChooserUnasked)
{
    // The chooser's rows are read as a screen reader reads them.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    Testing::TempHome home;
    Testing::WindowSession window(home);
    const std::string config = home.dir().file("asound.conf");
    const int status = window.run("output_devices_session.py", {config, "live"});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({
        "subscribed 200",
        "chooser before False",
        "asked before False",
        "event lists it True",
        "chooser lists it True",
        "asked lists it True",
        "event drops it True",
        "asked drops it True",
        "chooser drops it True",
        "problems []",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

}  // namespace TestFile_app_OutputDeviceListProgramTest
