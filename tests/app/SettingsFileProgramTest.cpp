// SPDX-License-Identifier: GPL-3.0-or-later
// The real program started under an X server on a settings file edited by hand that does not
// parse, each way such a file fails: the window says so once, naming the file and the line and
// column where reading stopped, and the terminal says it once.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_SettingsFileProgramTest {

using namespace Corvelane;

TEST(SettingsFileProgram, ASettingsFileThatDoesNotParseIsSaidOnceInTheWindowWithWhereReadingStopped)
{
    const struct {
        const char* fault;
        std::string text;
        const char* place;
    } faults[] = {
        {"a trailing comma", "{\n  \"OnlineServiceBaseUrl\": \"https://127.0.0.1:9\",\n}\n", "line 3, column 1"},
        {"a cut file", "{\n  \"OnlineServiceBaseUrl\": \"https://127.0", "line 2, column 41"},
        {"a non-object", "[\"OnlineServiceBaseUrl\", \"https://127.0.0.1:9\"]\n", "line 1, column 1"},
        {"non-UTF-8 bytes", "{\n  \"OnlineServiceBaseUrl\": \"https://h\xe9te:9\"\n}\n", "line 2, column 37"},
    };
    const std::string title = "The settings file could not be read";
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.fault);
        Testing::TempHome home;
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        Testing::WindowSession session(home);
        const std::string file = home.configHome() + "/corvelane/defaults.json";
        std::filesystem::create_directories(home.configHome() + "/corvelane");
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << fault.text; }
        const int status = session.run("settings_file_session.py", {library, session.shots.string(), title});
        EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
        EXPECT_TRUE(session.printed("notices 1\n")) << session.output;
        const std::string said = "said The settings file " + file + " could not be read: ";
        EXPECT_TRUE(session.printed(said)) << said << "\n" << session.output;
        EXPECT_TRUE(session.printed(std::string(" at ") + fault.place + ".")) << fault.place << "\n" << session.output;
        EXPECT_TRUE(session.printed("terminal lines 1\n")) << session.output;
        // Nothing the user wrote is lost: the file is as it was, or kept aside whole.
        const std::string kept = std::filesystem::exists(file + ".corrupt") ? file + ".corrupt" : file;
        EXPECT_EQ(Testing::readFile(kept), fault.text);
    }
}

}  // namespace TestFile_app_SettingsFileProgramTest
