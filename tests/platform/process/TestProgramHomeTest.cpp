// SPDX-License-Identifier: GPL-3.0-or-later
// The home each test program runs in: a test program started by a test (an inner run in a
// namespace, a writer the test kills, a death test's new run) that ends without removing its
// own home leaves nothing behind once the program that started it has ended. Runs of the suite
// had left a folder in the temporary folder for every such child.

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestFile_platform_process_TestProgramHomeTest {

using namespace Corvelane;
namespace fs = std::filesystem;

constexpr const char* kRunVariable = "CVL_TEST_PROGRAM_HOME_RUN";
constexpr const char* kHomeLine = "child home ";

// This test program again, for the one test `filter`, with `run` as the marker's value.
int runSelf(const std::string& prefix, const std::string& run, const std::string& filter, std::string* output)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return Testing::runCommand(prefix + " " + kRunVariable + "=" + run + " " + Testing::shellQuote(self) +
                                   " --gtest_filter=" + filter + " 2>&1",
                               output);
}

bool isRun(const char* run)
{
    const char* value = std::getenv(kRunVariable);
    return value && std::string(value) == run;
}

TEST(TestProgramHome, WhatAChildProgramLeavesGoesWithItsParentsHome)
{
    if (std::getenv(kRunVariable)) GTEST_SKIP() << "an inner run";
    // The parent program starts as ctest starts one: no home of a program above it, and a
    // temporary folder of this test's own to look into afterwards.
    const Testing::TempDir temporary;
    std::string output;
    const int status = runSelf("env -u CVL_TEST_PROGRAM_HOME TMPDIR=" + Testing::shellQuote(temporary.path().string()),
                               "parent", "TestProgramHome.Parent", &output);
    ASSERT_EQ(status, 0) << output;
    const auto at = output.find(kHomeLine);
    ASSERT_NE(at, std::string::npos) << "the parent named no child home:\n" << output;
    const auto start = at + std::string(kHomeLine).size();
    const std::string childHome = output.substr(start, output.find('\n', start) - start);
    EXPECT_FALSE(fs::exists(childHome)) << childHome << " was left behind";
    for (const auto& entry : fs::directory_iterator(temporary.path()))
        ADD_FAILURE() << entry.path() << " was left behind";
}

TEST(TestProgramHome, Parent)
{
    if (!isRun("parent")) GTEST_SKIP() << "runs only when the test above starts it";
    std::string output;
    ASSERT_EQ(runSelf("", "child", "TestProgramHome.Child", &output), 0) << output;
    const auto at = output.find(kHomeLine);
    ASSERT_NE(at, std::string::npos) << "the child named no home:\n" << output;
    const auto start = at + std::string(kHomeLine).size();
    const std::string childHome = output.substr(start, output.find('\n', start) - start);
    // The child ended without removing it.
    ASSERT_TRUE(fs::is_directory(childHome)) << childHome;
    std::printf("%s%s\n", kHomeLine, childHome.c_str());
}

TEST(TestProgramHome, Child)
{
    if (!isRun("child")) GTEST_SKIP() << "runs only when the test above starts it";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    std::printf("%s%s\n", kHomeLine, fs::path(config).parent_path().c_str());
    std::fflush(stdout);
    // As a writer a test kills, or a death test's run, ends: no destructor runs.
    ::_exit(0);
}

// A sound client in a test's home, as the program is one through ALSA's pulse plugin: with no
// XDG_RUNTIME_DIR (as under ctest), PulseAudio's client library makes a runtime folder in the
// temporary folder and a link to it in the home's config. The link went with the home and the
// folder stayed: a run of the suite had left some 700 of them.
TEST(TestProgramHome, ASoundClientInAChildLeavesNothingInTheTemporaryFolder)
{
    if (std::getenv(kRunVariable)) GTEST_SKIP() << "an inner run";
    const Testing::TempDir temporary;
    std::string output;
    const int status = runSelf("env -u CVL_TEST_PROGRAM_HOME -u XDG_RUNTIME_DIR -u PULSE_RUNTIME_PATH TMPDIR=" +
                                   Testing::shellQuote(temporary.path().string()),
                               "sound", "TestProgramHome.SoundClient", &output);
    ASSERT_EQ(status, 0) << output;
    ASSERT_NE(output.find("sound client ran"), std::string::npos) << output;
    for (const auto& entry : fs::directory_iterator(temporary.path()))
        ADD_FAILURE() << entry.path() << " was left behind";
}

TEST(TestProgramHome, SoundClient)
{
    if (!isRun("sound")) GTEST_SKIP() << "runs only when the test above starts it";
    // No server answers; the client's runtime folder is made before it looks for one.
    std::string output;
    Testing::runCommand("pactl info 2>&1; echo sound client ran", &output);
    std::printf("%s", output.c_str());
}

// A test program run at a terminal (./scripts/test.sh as a newcomer runs it) hands its programs
// no terminal: a headless program that sees one waits there for a popup's answer.
TEST(TestProgramHome, ProgramsStartedByATestSeeNoTerminalWhenTheTesterHasOne)
{
    if (std::getenv(kRunVariable)) GTEST_SKIP() << "an inner run";
    std::string output;
    // script(1) runs the test program with a terminal of its own on standard input.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string inner = std::string(kRunVariable) + "=terminal " + Testing::shellQuote(self) +
                              " --gtest_filter=TestProgramHome.AtATerminal";
    ASSERT_EQ(Testing::runCommand("script -qec " + Testing::shellQuote(inner) + " /dev/null 2>&1", &output), 0)
        << output;
    EXPECT_NE(output.find("child terminal no"), std::string::npos) << output;
}

TEST(TestProgramHome, AtATerminal)
{
    if (!isRun("terminal")) GTEST_SKIP() << "runs only when the test above starts it";
    std::string output;
    Testing::runCommand("if [ -t 0 ]; then echo child terminal yes; else echo child terminal no; fi", &output);
    std::printf("%s", output.c_str());
    EXPECT_EQ(::isatty(STDIN_FILENO), 0);
}

}  // namespace TestFile_platform_process_TestProgramHomeTest
