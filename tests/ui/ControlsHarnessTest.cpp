// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive controls under a real X server, driven by xdotool in a small harness window:
// wheel clicks on the knob step the volume, a wheel over a row of albums that scrolls across
// only scrolls the page around it, and a click on a link calls its target once.

#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace TestFile_ui_ControlsHarnessTest {

using namespace Corvelane;

TEST(ControlsHarness, WheelAndClicksReachTheControlsTheyAreMeantFor)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool") != 0)
        FAIL() << "xvfb-run or xdotool missing";
    Testing::TempDir dir;
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    std::string output;
    const int status = Testing::runCommand(Testing::xServerRun() + " -s '-screen 0 800x600x24' '" + Testing::sourceDir() +
                                               "/tests/ui/controls_harness_session.sh' '" +
                                               Testing::controlsHarnessPath() + "' '" + dir.file("out.txt") + "' 2>&1",
                                           &output);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::vector<std::string> knob, clicked;
    bool pageMoved = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("knob ", 0) == 0) knob.push_back(line);
        if (line.rfind("clicked ", 0) == 0) clicked.push_back(line);
        if (line.rfind("page ", 0) == 0 && line != "page 0") pageMoved = true;
    }
    // Away from the user raises by one step, towards lowers by one: one change per click.
    EXPECT_EQ(knob, (std::vector<std::string>{"knob 0.550", "knob 0.500"})) << output;
    EXPECT_TRUE(pageMoved) << output;
    EXPECT_EQ(clicked, std::vector<std::string>{"clicked First Artist"}) << output;
}

}  // namespace TestFile_ui_ControlsHarnessTest
