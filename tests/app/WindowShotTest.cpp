// SPDX-License-Identifier: GPL-3.0-or-later
// The capture tool the program tests take their screenshots and pixel reads with
// (tests/tools/WindowShot.cpp), against its peer, ImageMagick's import, under an X server of
// its own: windows of known colours (tests/tools/ColourWindows.cpp) read whole and in parts, as
// PNG files, as pixel lines and as a binary PPM, on the screen's visual and an ARGB one, past the
// screen's edges; and its refusals (tests/app/window_shot_session.py holds the table of cases).
// Once on a 24-bit screen and once on a 16-bit one, whose pixels and channels are laid out
// otherwise.

#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_WindowShotTest {

using namespace Corvelane;

class WindowShot : public ::testing::TestWithParam<int> {};

TEST_P(WindowShot, ReadsWhatImportReadsAndSaysWhatItCannotRead)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdpyinfo && command -v import && command -v convert") != 0)
        FAIL() << "xvfb-run, xdpyinfo or ImageMagick's import and convert missing";
    Testing::TempDir dir;
    std::string output;
    const int status = Testing::runCommand(
        Testing::xServerRun() + " -s '-screen 0 1280x800x" + std::to_string(GetParam()) + "' /usr/bin/python3 " +
            Testing::shellQuote(Testing::sourceDir() + "/tests/app/window_shot_session.py") + " " +
            Testing::shellQuote(Testing::windowShotPath()) + " " + Testing::shellQuote(Testing::colourWindowsPath()) + " " +
            Testing::shellQuote(dir.path().string()) + " 2>&1",
        &output);
    EXPECT_EQ(status, 0) << output;
    // The count comes after the last case: a session that stopped early prints none.
    EXPECT_NE(output.find(" failed 0\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowShot, ::testing::Values(24, 16),
                         [](const ::testing::TestParamInfo<int>& info) { return "Depth" + std::to_string(info.param); });

}  // namespace TestFile_app_WindowShotTest
