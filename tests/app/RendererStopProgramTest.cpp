// SPDX-License-Identifier: GPL-3.0-or-later
// Stop and Play again on a renderer, in the real program under an X server and in a network
// namespace of its own, with gmediarender as the output: after a stop at each moment of its
// playback (as soon as Play was pressed, once its samples reach the renderer, once paused) the
// desktop's Stop is let through, and then sees a stopped player (Stopped, Play and Pause
// offered, no seek); the window's play button takes a press on the accessibility tree; Play
// then plays on the renderer again.

#include "tests/app/RendererFailuresFixture.h"
#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_RendererStopProgramTest {

using namespace Corvelane;

using Testing::RendererFailures::RendererListener;

TEST(RendererStopProgram, AfterAStopAtEachMomentTheControlsAreAStoppedPlayersAndPlayPlaysOnTheRendererAgain)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUuid = "77777777-8888-9999-aaaa-bbbbbbbbbbbb";
    RendererListener listener(std::string("uuid:") + kUuid, 60);
    // The play button is read where an assistive technology reads it.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    auto& window = listener.window;
    const int status =
        window.run("renderer_stop_session.py", {listener.home.dir().file("capture.wav"), listener.track, kUuid});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    std::vector<std::string> expected;
    for (const std::string moment : {"first stop", "pressed", "playing", "paused"}) {
        if (moment != "first stop")
            expected.push_back(moment + " play let through True");
        if (moment == "playing" || moment == "paused")
            expected.push_back(moment + " mpris Playing");
        if (moment == "paused")
            expected.push_back("paused paused True");
        if (moment != "first stop")
            expected.push_back(moment + " stop let through True");
        for (const char* line : {" status Stopped", " can play True", " can pause True", " can seek False",
                                 " play button takes a press True"})
            expected.push_back(moment + line);
    }
    expected.insert(expected.end(), {"again play let through True", "again heard True", "again mpris Playing"});
    const std::string missing = window.missingInOrder(expected);
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

}  // namespace TestFile_app_RendererStopProgramTest
