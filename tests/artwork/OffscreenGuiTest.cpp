// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork tests' offscreen application: where the environment names no runtime folder it
// makes one for Qt, and that folder goes when the test program ends (a run of the suite once
// left one behind per program run).

#include "tests/artwork/ArtworkTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestFile_artwork_OffscreenGuiTest {

using namespace Corvelane;

constexpr const char* kInnerMarker = "CVL_OFFSCREEN_GUI_RUN";
constexpr const char* kFolderLine = "runtime folder ";

TEST(OffscreenGui, TheRuntimeFolderItMakesIsGoneOnceTheProgramEnds)
{
    if (std::getenv(kInnerMarker)) GTEST_SKIP() << "inner run";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string output;
    const int status = Testing::runCommand("env -u XDG_RUNTIME_DIR " + std::string(kInnerMarker) + "=1 " +
                                               Testing::shellQuote(self) + " --gtest_filter=OffscreenGui.InnerRun 2>&1",
                                           &output);
    ASSERT_EQ(status, 0) << output;
    const auto at = output.find(kFolderLine);
    ASSERT_NE(at, std::string::npos) << "the inner run named no runtime folder:\n" << output;
    const auto start = at + std::string(kFolderLine).size();
    const std::string folder = output.substr(start, output.find('\n', start) - start);
    ASSERT_FALSE(folder.empty()) << output;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder << " was left behind";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(OffscreenGui, InnerRun)
{
    if (!std::getenv(kInnerMarker)) GTEST_SKIP() << "runs only when the test above starts it";
    Testing::useOffscreenGui();
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // A file in it, as a session of Qt's may leave there.
    std::FILE* file = std::fopen((std::filesystem::path(folder) / "left-by-a-session").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    std::printf("%s%s\n", kFolderLine, folder);
}

}  // namespace TestFile_artwork_OffscreenGuiTest
