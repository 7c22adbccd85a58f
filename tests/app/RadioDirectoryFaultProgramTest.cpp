// SPDX-License-Identifier: GPL-3.0-or-later
// The real program started twice under an X server while the host of the radio directory
// resets every connection: the first start says in words, in a popup a reader finds, which
// host did what; the second start, where nothing changed, does not say it again.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/RawTcpHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_RadioDirectoryFaultProgramTest {

using namespace Corvelane;

TEST(RadioDirectoryFaultProgram, AHostThatDoesNotAnswerIsNamedOnceAndNotAtTheNextStart)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::RawTcpHost silent(Testing::RawAnswer::resetAtAccept);
    const std::string base = silent.url("https", "");
    const std::string host = base.substr(std::string("https://").size());
    Testing::WindowSession session(home);
    Util::UserDefaults::setString("OnlineServiceBaseUrl", base);
    // No popup of the debug logs in front of the directory's.
    Util::UserDefaults::setInteger("EnableDebugLogs", 0);
    const std::string title = "Unable to reach the radio directory";
    const int status = session.run("radio_directory_fault_session.py", {library, session.shots.string(), title});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string said = "first start said The radio directory at " + host + " reset the connection.";
    EXPECT_TRUE(session.output.find(said) != std::string::npos) << said << "\n" << session.output;
    EXPECT_EQ(session.output.find("appversion"), std::string::npos) << session.output;
    const std::string missing = session.missingInOrder({"second start failed yes", "second start said nothing"});
    EXPECT_EQ(missing, "") << session.output << session.programLogTail(80);
}

TEST(RadioDirectoryFaultProgram, TheFirstWelcomeSheetIsNotCoveredAndTheFaultIsSaidAtTheNextStart)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::RawTcpHost resetting(Testing::RawAnswer::resetAtAccept);
    const std::string base = resetting.url("https", "");
    const std::string host = base.substr(std::string("https://").size());
    Testing::WindowSession session(home);
    Util::UserDefaults::setString("OnlineServiceBaseUrl", base);
    Util::UserDefaults::setInteger("EnableDebugLogs", 0);
    const std::string title = "Unable to reach the radio directory";
    // A first start: the welcome sheet is due, and nothing may cover it.
    Util::UserDefaults::setInteger("RemainingOnboardings", 2);
    EXPECT_EQ(session.run("welcome_notice_session.py", {library, session.shots.string(), title, "welcome"}), 0)
        << session.output;
    EXPECT_EQ(session.missingInOrder({"sheet shown yes", "fault decided yes", "notices over the sheet 0"}), "")
        << session.output << session.programLogTail(80);
    // Not said yet, so a later start without the sheet says it.
    EXPECT_FALSE(Util::UserDefaults::hasValue("RadioDirectoryFaultSaid"));
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    EXPECT_EQ(session.run("welcome_notice_session.py", {library, session.shots.string(), title, "after"}), 0)
        << session.output;
    EXPECT_TRUE(session.printed("later start said The radio directory at " + host + " reset the connection."))
        << session.output;
}

}  // namespace TestFile_app_RadioDirectoryFaultProgramTest
