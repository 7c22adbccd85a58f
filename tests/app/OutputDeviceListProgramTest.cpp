// SPDX-License-Identifier: GPL-3.0-or-later
// The real program keeps one list of the local devices while it runs, which the output chooser
// and the companion app's device list both show: a PCM added to the ALSA configuration shows in
// both, and is gone from both once it is taken out again, whether the chooser is opened again
// or nobody asks. Without any sound device, Play says why in the window and the chooser says
// none was found.

#include "tests/app/WindowSession.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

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

// With no sound device at all (ALSA knows no card), Play pressed in the window says why nothing
// plays, in words on the window, and the output chooser says that no sound device was found.
TEST(OutputDeviceListProgram, WithoutASoundDevicePlaySaysWhyInTheWindowAndTheChooserSaysNoneWasFound)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    const std::string configuration = home.dir().file("nocard.conf");
    std::ofstream(configuration) << "pcm.!default { type hw card \"NoSuchCard\" }\n";
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", configuration);
    Testing::ScopedEnv accessible("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    const std::string tone = home.dir().file("tone.wav");
    ASSERT_EQ(Testing::makeFixtureFile(tone, "sox -n -r 44100 -b 16 -c 2 {out} synth 2 sine 440"), 0);
    const int status = window.run("no_device_session.py", {tone});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"problems\": []")) << window.output << window.programLogTail(60);
    EXPECT_TRUE(window.printed("\"start_failed_said\": true")) << window.output;
    EXPECT_TRUE(window.printed("\"chooser_says_no_device\": true")) << window.output;
    std::smatch ratio;
    const std::regex read("\"start_failed_contrast\": ([0-9.]+)");
    ASSERT_TRUE(std::regex_search(window.output, ratio, read)) << window.output;
    EXPECT_GE(std::stod(ratio[1]), 4.5) << window.output;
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
