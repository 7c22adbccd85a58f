// SPDX-License-Identifier: GPL-3.0-or-later
// The program's window at twice the scale under a real X server: the header's and transport's
// icons come from renderings made at device pixel ratio 2, each (image, pixel size, ratio,
// flags) rendered once, and moving the pointer over the header's buttons again renders nothing
// more. The window is written to the build folder for a person to look at. And at every scale
// a desktop offers, the window's least size fits the screen.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace TestFile_app_ArtworkScaleProgramTest {

using namespace Corvelane;

// The number after `name ` on its line of the session's output; -1 without one.
long valueOf(const std::string& output, const std::string& name)
{
    const auto at = output.find(name + " ");
    if (at == std::string::npos) return -1;
    return std::stol(output.substr(at + name.size() + 1));
}

// A first run makes the library in `home`; no onboarding is due on the next.
void makeLibrary(const Testing::TempHome& home)
{
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const pid_t pid = Platform::spawnProgram({Testing::programPath(), "--headless"}, {"/dev/null", "/dev/null", "/dev/null"});
    ASSERT_GT(pid, 0);
    const std::string programLog = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const bool started = Dispatch::MainQueue::instance().runUntil(Testing::FileHolds(programLog, "Start-up finished"),
                                                                   std::chrono::seconds(60));
    ::kill(pid, SIGTERM);
    ASSERT_EQ(Platform::waitForProgram(pid), 0);
    ASSERT_TRUE(started);
}

TEST(ArtworkScaleProgram, AtTwiceTheScaleEachIconIsRenderedOnceAtRatioTwo)
{
    if (Testing::runCommand("command -v Xvfb && command -v xdotool") != 0)
        FAIL() << "Xvfb or xdotool missing";
    Testing::TempHome home;
    makeLibrary(home);
    if (HasFatalFailure()) return;
    // Debug logs carry the renderings and the header's places.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("DarkMode", 1);
    Testing::ScopedEnv appearance("CORVELANE_APPEARANCE", std::string("dark"));
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string shot = (std::filesystem::current_path() / "artwork-builders-2x.png").string();
    std::filesystem::remove(shot);
    const std::string log = home.dir().file("program.out");
    std::string output;
    // A session bus of its own, ended cleanly with the session: without one the program
    // starts one through the X server, whose launcher kills it before it removes its socket.
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const int status = Testing::runCommand(Testing::xServerRun() + " -s '-screen 0 3200x2000x24' " + bus.run() + " '" +
                                               Testing::sourceDir() + "/tests/app/artwork_scale_session.sh' '" +
                                               Testing::programPath() + "' '" + log + "' '" + shot + "' 2>&1",
                                           &output);
    const std::string programOutput = Testing::readFile(log);
    ASSERT_EQ(status, 0) << output << programOutput;
    EXPECT_NE(output.find("buttons "), std::string::npos) << output;
    EXPECT_NE(output.find("playQueueButton"), std::string::npos) << output;
    const long shown = valueOf(output, "renderings shown"), first = valueOf(output, "renderings first pass"),
               second = valueOf(output, "renderings second pass");
    // The header's and the transport's icons, each in the faces it shows.
    EXPECT_GT(shown, 20) << output;
    EXPECT_GE(first, shown) << output;
    EXPECT_EQ(second, first) << "the second pass over the header rendered again\n" << output;
    EXPECT_EQ(valueOf(output, "repeated renderings"), 0) << output << programOutput;
    EXPECT_EQ(valueOf(output, "renderings at ratio 1"), 0) << output;
    // Every rendering is at ratio 2, its pixels twice an icon's size in points.
    const std::regex line(R"(Artwork rendering: (\w+) (\d+)x(\d+) ratio ([0-9.]+))");
    int seen = 0;
    for (auto it = std::sregex_iterator(programOutput.begin(), programOutput.end(), line); it != std::sregex_iterator(); ++it) {
        ++seen;
        EXPECT_DOUBLE_EQ(std::stod((*it)[4]), 2.0) << (*it)[0];
        EXPECT_EQ(std::stoi((*it)[2]) % 2, 0) << (*it)[0];
        EXPECT_EQ(std::stoi((*it)[3]) % 2, 0) << (*it)[0];
    }
    EXPECT_EQ(seen, second);
    EXPECT_NE(programOutput.find("Artwork rendering: drawTransportPlay"), std::string::npos) << programOutput;
    EXPECT_NE(output.find("shot written"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_NE(output.find("program status 0"), std::string::npos) << output;
}

// On a screen of 1600x1000 pixels, at each scale factor a desktop's settings offer (100 % to
// 200 % in quarter steps), the least size the main window asks for fits the screen: a window
// wider than its screen cannot be seen whole, nor moved to show its other side.
TEST(ArtworkScaleProgram, AtEveryScaleTheWindowsLeastSizeFitsTheScreen)
{
    if (Testing::runCommand("command -v Xvfb && command -v xdotool && command -v xprop && command -v xwininfo") != 0)
        FAIL() << "Xvfb, xdotool, xprop or xwininfo missing";
    Testing::TempHome home;
    makeLibrary(home);
    if (HasFatalFailure()) return;
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::vector<std::string> scales{"1", "1.25", "1.5", "1.75", "2"};
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" +
                          Testing::sourceDir() + "/tests/app/least_size_session.sh' '" + Testing::programPath() + "' '" +
                          log + "'";
    for (const auto& scale : scales) command += " " + scale;
    std::string output;
    ASSERT_EQ(Testing::runCommand(command + " 2>&1", &output), 0) << output << Testing::readFile(log);
    const std::regex line(R"(scale ([0-9.]+) minimum (-?\d+) (-?\d+) screen (\d+) (\d+))");
    std::size_t seen = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        ++seen;
        const int width = std::stoi((*it)[2]), height = std::stoi((*it)[3]);
        EXPECT_GT(width, 0) << (*it)[0];
        EXPECT_LE(width, std::stoi((*it)[4])) << (*it)[0];
        EXPECT_LE(height, std::stoi((*it)[5])) << (*it)[0];
    }
    EXPECT_EQ(seen, scales.size()) << output;
}

}  // namespace TestFile_app_ArtworkScaleProgramTest
