// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/log/Log.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/system/SystemInfo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

namespace TestFile_foundation_log_LogTest {

using namespace Corvelane;

namespace {

// Standard error to /dev/null while the object lives: megabytes of lines would flood the
// test output.
class QuietStandardError {
public:
    QuietStandardError() : m_saved(dup(STDERR_FILENO))
    {
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(devNull, STDERR_FILENO);
        close(devNull);
    }
    ~QuietStandardError()
    {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved;
};

}  // namespace

// The log is set up once per process, so one test walks its whole life.
TEST(Log, WritesOnlyWhileSetUpWithPatternAndBanner)
{
    Testing::TempHome home;
    Util::resetApplicationSupportFolderForTesting();
    logMessage("before set-up", Util::LogError);

    Util::setUpLogging();
    ASSERT_TRUE(Util::isLoggingSetUp());
    logMessage("an info line", Util::LogInfo);
    // Info lines reach the file as they are written, not when a warning or the end comes.
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    EXPECT_NE(Testing::readFile(logPath).find("[info]: an info line\n"), std::string::npos);
    logMessage("a debug line", Util::LogDebug);
    logMessage("level five", 5);
    logMessage("level minus one", -1);
    logMessage("two\nlines", Util::LogWarning);
    EXPECT_FALSE(Util::debugLogging());
    Util::setDebugLogging(true);
    EXPECT_TRUE(Util::debugLogging());
    logMessage("debug now on", Util::LogDebug);
    Util::setDebugLogging(false);
    EXPECT_FALSE(Util::debugLogging());
    logMessage("an error line", Util::LogError);
    const std::string text = Testing::readFile(logPath);

    // Through the facade, past 2,097,152 bytes: the file rotates and five older files stay.
    {
        QuietStandardError quiet;
        const std::string line(1000, 'r');
        for (std::size_t written = 0; written < 8 * 2'097'152u; written += line.size() + 40)
            logMessage(line, Util::LogInfo);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.dataHome() + "/Corvelane")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("corvelane_forge", 0) != 0) continue;
        names.push_back(name);
        EXPECT_LE(entry.file_size(), 2'097'152u) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"corvelane_forge.1.log", "corvelane_forge.2.log", "corvelane_forge.3.log",
                                               "corvelane_forge.4.log", "corvelane_forge.5.log", "corvelane_forge.log"}));
    Util::shutdownLogging();
    logMessage("after shutdown", Util::LogError);
    EXPECT_FALSE(Util::isLoggingSetUp());

    // The views ask whether to build their debug lines while they paint: the setting is read
    // at the set-up, not at each question, and the switch is followed.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    EXPECT_FALSE(Util::debugLogging()) << "no log set up";
    Util::setUpLogging();
    EXPECT_TRUE(Util::debugLogging());
    Util::UserDefaults::setInteger("EnableDebugLogs", 0);
    EXPECT_TRUE(Util::debugLogging()) << "the setting was read once";
    Util::setDebugLogging(false);
    EXPECT_FALSE(Util::debugLogging());
    Util::setDebugLogging(true);
    Util::shutdownLogging();
    EXPECT_FALSE(Util::debugLogging()) << "shut down";

    const std::regex banner(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[info\]: [ ]{8}={13}  Started Logging, )"
                            R"(Corvelane Forge \S+ \(\S+\) Linux  ={13} {8}\n)");
    EXPECT_TRUE(std::regex_search(text, banner)) << text;
    EXPECT_NE(text.find("[info]: an info line\n"), std::string::npos);
    EXPECT_NE(text.find("[warning]: two\nlines\n"), std::string::npos);
    EXPECT_NE(text.find("[debug]: debug now on\n"), std::string::npos);
    EXPECT_NE(text.find("[error]: an error line\n"), std::string::npos);
    for (const char* absent : {"before set-up", "a debug line", "level five", "level minus one", "after shutdown"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

}  // namespace TestFile_foundation_log_LogTest
