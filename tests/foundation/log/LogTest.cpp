#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Corvelane;

// The log is set up once per process, so one test walks its whole life.
TEST(Log, WritesOnlyWhileSetUpWithPatternAndBanner)
{
    Testing::TempHome home;
    Util::resetApplicationSupportFolderForTesting();
    logMessage("before set-up", Util::LogError);

    Util::setUpLogging();
    ASSERT_TRUE(Util::isLoggingSetUp());
    logMessage("an info line", Util::LogInfo);
    logMessage("a debug line", Util::LogDebug);
    logMessage("level five", 5);
    logMessage("level minus one", -1);
    logMessage("two\nlines", Util::LogWarning);
    Util::setDebugLogging(true);
    logMessage("debug now on", Util::LogDebug);
    Util::setDebugLogging(false);
    logMessage("an error line", Util::LogError);
    Util::shutdownLogging();
    logMessage("after shutdown", Util::LogError);
    EXPECT_FALSE(Util::isLoggingSetUp());

    const std::string text = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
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
