// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a real X server and a session bus of its own, reached the way a screen
// reader reaches it: through the accessibility bus's registry, which starts after the program
// did. The program's start shows its splash before the toolkit connects the accessibility
// bridge, so this is where a start that left the bridge out would show.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace TestFile_app_AccessibilityProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(AccessibilityProgram, AScreenReaderStartedAfterTheProgramFindsItAndItsMainWindow)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v gdbus && "
                   "test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus or the accessibility bus launcher missing";
    TempHome home;
    TempDir dir;
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    // Qt's bridge joins the bus only while the desktop says a screen reader is wanted; that is
    // the session's setting, not the program's.
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    ScopedEnv alsa("ALSA_CONFIG_PATH", nullAlsaConfig(home));
    const std::string terminal = dir.file("terminal.out");

    const PeerResult session =
        runPeer({sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
                 "/usr/bin/python3", sourceDir() + "/tests/app/accessibility_session.py", programPath(), terminal});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    ASSERT_TRUE(readSessionSummary(session, summary)) << session.output << log;
    ASSERT_TRUE(summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    EXPECT_TRUE(seen.HasMember("application")) << session.output;
    bool mainWindow = false;
    if (seen.HasMember("windows") && seen["windows"].IsArray())
        for (const auto& name : seen["windows"].GetArray())
            mainWindow = mainWindow || (name.IsString() && std::string(name.GetString()) == "Corvelane Forge");
    EXPECT_TRUE(mainWindow) << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

}  // namespace TestFile_app_AccessibilityProgramTest
