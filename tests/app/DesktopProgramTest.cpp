// SPDX-License-Identifier: GPL-3.0-or-later
// The program with windows: under Qt's offscreen platform the launch order (splash, the
// start-up, then the main window) and the quit that saves first; under a real X server the
// window maps, clicks and typing reach its pages, a second copy hands its file to the first
// and ends with 0, and closing the window ends the program with 0 after saving the queue.

#include "artwork/stylekit/ColourRules.h"
#include "artwork/stylekit/StyleKit.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "presenters/theme/Palette.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QColor>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_DesktopProgramTest {

using namespace Corvelane;

namespace {

// Flac files of one second, made by sox, and an ALSA default that swallows the sound.
struct Session {
    Session()
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    std::string flac(const std::string& name)
    {
        const std::string path = home.dir().file(name + ".flac");
        EXPECT_EQ(Testing::makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 1 sine 440 vol 0.3"), 0);
        return path;
    }
    std::string library() const { return home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite"; }
    std::string log() const { return Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log"); }
    std::string savedQueue() const
    {
        // The files of the saved queue, in its order.
        return Testing::sqliteShell(
            library(), "SELECT group_concat(path, ' ') FROM (SELECT t.location_rel_path AS path FROM json_each("
                       "(SELECT value FROM preferences WHERE name = 'SavedPlayQueue')) AS q JOIN tracks AS t "
                       "ON t.track_id = json_extract(q.value, '$.track_id') ORDER BY q.key)");
    }
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", home.dir().file("asound.conf")};
};

bool logHolds(const std::string& log, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const auto& line : lines) {
        const auto found = log.find(line, at);
        if (found == std::string::npos) return false;
        at = found;
    }
    return true;
}

// The first family of the interface's chain that fontconfig has, asked of fc-list (a machine
// without Rubik shows Inter).
std::string expectedInterfaceFont()
{
    for (const char* family : {"Rubik", "Inter", "DejaVu Sans"}) {
        std::string out;
        Testing::runCommand(std::string("fc-list ':family=") + family + "' family", &out);
        if (!out.empty()) return family;
    }
    return "DejaVu Sans";
}

}  // namespace

TEST(DesktopProgram, TheSplashComesFirstThenTheMainWindowAndAQuitSavesBeforeItEnds)
{
    Session s;
    const std::string a = s.flac("a");
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::string("offscreen"));
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const std::string errors = s.home.dir().file("program.err");
    const pid_t pid = Platform::spawnProgram({Testing::programPath(), a}, {"/dev/null", "/dev/null", errors});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        Testing::FileHolds(errors, "Main window shown"), std::chrono::seconds(60)))
        << Testing::readFile(errors);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0);
    // The splash is up before the remote server, started once the controller is composed.
    EXPECT_TRUE(logHolds(s.log(), {"Splash shown", "Remote started on port", "Start-up finished", "Splash closed",
                                   "Main window shown",
                                   "Application terminating", "Saving the application state",
                                   "Library database closed"}))
        << s.log();
    EXPECT_NE(s.savedQueue().find("a.flac\n"), std::string::npos) << s.savedQueue();
    EXPECT_EQ(Testing::sqliteShell(s.library(), "SELECT count(*) FROM preferences WHERE name = "
                                                "'LibrarySavedNavigationHistory'"),
              "1\n");
}

// The program with windows (started from a terminal, a pseudo-terminal here) asks in a window
// of its own what to do about a library it cannot find, and waits: a quit signal then ends it
// at once with 0, with nothing to save and nothing created, the window's splash still up.
TEST(DesktopProgram, AQuitBeforeTheLibraryOpensEndsAtOnceWithNothingSaved)
{
    Session s;
    const std::string custom = s.home.dir().file("unplugged/library.sqlite");
    Util::UserDefaults::setString("DatabaseV4Location", custom);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::string("offscreen"));
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const char* const onATerminal =
        "import os, pty, select, signal, sys, time\n"
        "pid, fd = pty.fork()\n"
        "if pid == 0:\n"
        "    os.execv(sys.argv[1], [sys.argv[1]])\n"
        "out = b''\n"
        "def read(wait):\n"
        "    global out\n"
        "    if not select.select([fd], [], [], wait)[0]: return False\n"
        "    try: chunk = os.read(fd, 4096)\n"
        "    except OSError: return False\n"
        "    out += chunk\n"
        "    return bool(chunk)\n"
        "def logged():\n"
        "    try: return b'Popup: Unable to open the library' in open(sys.argv[2], 'rb').read()\n"
        "    except OSError: return False\n"
        "deadline = time.monotonic() + 60\n"
        "while not logged() and time.monotonic() < deadline: read(0.05)\n"
        "asked = logged()\n"
        "os.kill(pid, signal.SIGTERM)\n"
        "while read(60): pass\n"
        "_, status = os.waitpid(pid, 0)\n"
        "print('asked' if asked else 'never asked', os.waitstatus_to_exitcode(status))\n";
    std::string output;
    EXPECT_EQ(Testing::runCommand("/usr/bin/python3 -c \"" + std::string(onATerminal) + "\" '" + Testing::programPath() +
                                      "' '" + s.home.dataHome() + "/Corvelane/corvelane_forge.log'",
                                  &output),
              0);
    EXPECT_NE(output.find("asked 0\n"), std::string::npos) << output << s.log();
    EXPECT_TRUE(logHolds(s.log(), {"Splash shown", "Popup: Unable to open the library", "Quit on SIGTERM",
                                   "Application terminating"}))
        << s.log();
    EXPECT_EQ(s.log().find("Saving the application state"), std::string::npos) << s.log();
    EXPECT_FALSE(std::filesystem::exists(custom));
}

// A DISPLAY left behind by a closed session names a display that no longer answers: the
// program says so and plays without windows instead of ending inside the toolkit.
TEST(DesktopProgram, ADisplayThatDoesNotAnswerLeavesAHeadlessRun)
{
    Session s;
    const std::string a = s.flac("a");
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    Testing::ScopedEnv display("DISPLAY", std::string(":87"));
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X87")) << "a display :87 runs here";
    const std::string errors = s.home.dir().file("program.err");
    const pid_t pid = Platform::spawnProgram({Testing::programPath(), a}, {"/dev/null", "/dev/null", errors});
    ASSERT_GT(pid, 0);
    const bool started = Dispatch::MainQueue::instance().runUntil(
        [&] { return s.log().find("Start-up finished") != std::string::npos; }, std::chrono::seconds(60));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0) << Testing::readFile(errors);
    ASSERT_TRUE(started) << Testing::readFile(errors);
    const std::string terminal = Testing::readFile(errors);
    const std::string said = "No X display answers at :87: running without windows";
    const auto first = terminal.find(said);
    EXPECT_NE(first, std::string::npos) << terminal;
    EXPECT_EQ(terminal.find(said, first + 1), std::string::npos) << "said once on the terminal:\n" << terminal;
    EXPECT_NE(s.log().find("No X display answers at :87"), std::string::npos) << s.log();
    EXPECT_EQ(s.log().find("Main window shown"), std::string::npos) << s.log();
    EXPECT_NE(s.savedQueue().find("a.flac\n"), std::string::npos) << s.savedQueue();
}

// On a real X server, driven as a user drives it, once in the dark and once in the light
// appearance: the content area shows the start page's sections; a click on the header's play queue button and a query typed into the search field
// reach the program's pages, which a paired remote client sees as the start page it is offered
// (the library's start view follows the window's page); the play queue button shows its rest
// face before the click and its active face once its page shows, as the X server shows the
// window; a second copy hands its file to the first and ends with 0; closing the window saves
// the queue and ends the program with 0.
TEST(DesktopProgram, UnderAnXServerClicksAndTypingReachThePagesASecondCopyHandsOverAndClosingSaves)
{
    if (Testing::runCommand("command -v Xvfb && command -v xdotool && command -v dbus-run-session && "
                            "command -v curl && command -v sqlite3") != 0)
        FAIL() << "Xvfb, xdotool, dbus-run-session, curl or sqlite3 missing";
    const auto rgb = [](const Artwork::Colour& c) {
        const QColor q = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
        return std::to_string(q.red()) + " " + std::to_string(q.green()) + " " + std::to_string(q.blue());
    };
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Session s;
        const std::string a = s.flac("a"), b = s.flac("b"), c = s.flac("c");
        // A first run makes the library; its start view is then set to the last page shown.
        {
            Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
            const pid_t pid =
                Platform::spawnProgram({Testing::programPath(), "--headless"}, {"/dev/null", "/dev/null", "/dev/null"});
            ASSERT_GT(pid, 0);
            const bool started = Dispatch::MainQueue::instance().runUntil(
                [&] { return s.log().find("Start-up finished") != std::string::npos; }, std::chrono::seconds(60));
            ::kill(pid, SIGTERM);
            ASSERT_EQ(Platform::waitForProgram(pid), 0);
            ASSERT_TRUE(started) << s.log();
        }
        Testing::sqliteShell(s.library(), "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                          "('SourceListStartupView', 'lastView')");
        // The window logs where its header's controls are; no onboarding is due (a first run
        // would start every client on the library's albums).
        Util::UserDefaults::setInteger("EnableDebugLogs", 1);
        Util::UserDefaults::setInteger("RemainingOnboardings", 0);
        // The program's own volume, which the quit stores.
        Util::UserDefaults::setInteger("VolumeControlType", 2);
        // The window and its artwork follow the "DarkMode" setting; the appearance override agrees.
        Util::UserDefaults::setInteger("DarkMode", dark ? 1 : 0);
        Testing::ScopedEnv appearance("CORVELANE_APPEARANCE", std::string(dark ? "dark" : "light"));
        const Artwork::Flags rest{dark, true, false, false}, on{dark, true, false, true};
        Testing::ScopedEnv restColour("ARTWORK_REST", rgb(Artwork::ruleColour(Artwork::Rule::toggleOnPress, rest)));
        Testing::ScopedEnv activeColour("ARTWORK_ACTIVE", rgb(Artwork::ruleColour(Artwork::Rule::toggleOnPress, on)));
        const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(shots);
        const std::string shot = (shots / (dark ? "artwork-window-dark.png" : "artwork-window-light.png")).string();
        std::filesystem::remove(shot);
        Testing::ScopedEnv shotPath("ARTWORK_SHOT", shot);
        const std::string startShot = (shots / (dark ? "start-page-dark.png" : "start-page-light.png")).string();
        std::filesystem::remove(startShot);
        Testing::ScopedEnv startShotPath("START_SHOT", startShot);
        // The build folder's picture of the window's font: the Controls menu and the header.
        const std::string fontShot = (std::filesystem::current_path() / "artwork-font-window.png").string();
        if (dark) std::filesystem::remove(fontShot);
        Testing::ScopedEnv fontShotPath("FONT_SHOT", dark ? std::optional<std::string>(fontShot) : std::nullopt);
        // The header's wordmark in its own colour, and in the build folder for a person to see.
        Testing::ScopedEnv logoBlue("LOGO_BLUE", rgb(Artwork::StyleKit::highlightBlue()));
        const std::string logoShot = (std::filesystem::current_path() / "artwork-header-logo.png").string();
        if (dark) std::filesystem::remove(logoShot);
        Testing::ScopedEnv logoShotPath("LOGO_SHOT", dark ? std::optional<std::string>(logoShot) : std::nullopt);
        // In the dark run a remote client turns dark mode off: the same window turns light.
        const Theme::Rgba light = Theme::colourIn(Theme::Colour::headerBarBg, false);
        Testing::ScopedEnv themeLight("THEME_LIGHT", dark ? std::optional<std::string>(std::to_string(light.red) + " " +
                                                                                          std::to_string(light.green) + " " +
                                                                                          std::to_string(light.blue))
                                                          : std::nullopt);
        Testing::ScopedEnv themeShots("THEME_SHOTS", (shots / "controls-window").string());
        Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
        const std::string log = s.home.dir().file("program.out");
        std::string output;
        const Testing::SessionBus bus(s.home.dir().file("session-bus.log"));
        const int status = Testing::runCommand(
            Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" +
                Testing::sourceDir() +
                "/tests/app/desktop_session.sh' '" + Testing::programPath() + "' '" + log + "' '" + a + "' '" + b +
                "' '" + c + "' 2>&1",
            &output);
        EXPECT_EQ(status, 0) << output << Testing::readFile(log);
        // The content area holds the start page's sections, not a placeholder; every page of
        // the history was one the program knows.
        EXPECT_NE(output.find("start page Page shown: albumsList; sections: \"\";\n"), std::string::npos) << output;
        // The popup over the window is answered with a click on its button.
        EXPECT_NE(output.find("debug logs popup answered\n"), std::string::npos) << output;
        EXPECT_NE(output.find("start page shot written"), std::string::npos) << output;
        // The header's page controls and panel buttons are where scripts can click them.
        EXPECT_NE(output.find("header controls backButton forwardButton playQueueButton historyButton settingsButton "
                              "headerPlaylistButton headerDebugLogsOnView headerVignettesButton headerListButton "
                              "zoomSlider headerSortButton headerFilterButton headerMetadataButton searchField header\n"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(std::filesystem::exists(startShot)) << startShot;
        {
            // The font chain's family, logged once, is the one the header's search field takes.
            const std::string programLog = Testing::readFile(log);
            const std::string family = expectedInterfaceFont();
            const std::string line = "Interface font: " + family + "\n";
            const auto first = programLog.find(line);
            EXPECT_NE(first, std::string::npos) << programLog;
            EXPECT_EQ(programLog.find("Interface font: ", first + 1), std::string::npos) << "logged twice";
            EXPECT_NE(programLog.find(" font=" + family + ";"), std::string::npos) << programLog;
            if (dark) {
                EXPECT_NE(output.find("controls menu open\n"), std::string::npos) << output;
                EXPECT_NE(output.find("font shot written"), std::string::npos) << output;
                EXPECT_TRUE(std::filesystem::exists(fontShot)) << fontShot;
            }
        }
        EXPECT_EQ(Testing::readFile(log).find("Wrong navitem"), std::string::npos) << Testing::readFile(log);
        EXPECT_NE(output.find("window icon set\n"), std::string::npos) << output;
        EXPECT_NE(output.find("header logo bar blue\n"), std::string::npos) << output;
        if (dark) {
            EXPECT_NE(output.find("logo shot written"), std::string::npos) << output;
            EXPECT_TRUE(std::filesystem::exists(logoShot)) << logoShot;
        }
        // The pairing code shows in its window, read off the screen; the log never holds it.
        EXPECT_NE(output.find("pairing code read from the window\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("pairing code in the log"), std::string::npos) << output;
        EXPECT_NE(output.find("queue button rest face\n"), std::string::npos) << output;
        EXPECT_NE(output.find("after queue click tracksPlayQueue"), std::string::npos) << output;
        EXPECT_NE(output.find("content shows the play queue"), std::string::npos) << output;
        EXPECT_NE(output.find("queue button active face\n"), std::string::npos) << output;
        EXPECT_NE(output.find("window shot written"), std::string::npos) << output;
        if (dark) {
            EXPECT_EQ(output.find("header light before the switch"), std::string::npos) << output;
            EXPECT_NE(output.find("dark mode switch status 204"), std::string::npos) << output;
            EXPECT_NE(output.find("header light after the switch\n"), std::string::npos) << output;
            EXPECT_NE(output.find("theme shots written"), std::string::npos) << output;
        }
        EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
        EXPECT_NE(output.find("after typing globalSearch {\"query\":\"Bach\""), std::string::npos) << output;
        EXPECT_NE(output.find("second copy status 0"), std::string::npos) << output;
        EXPECT_NE(output.find("first copy status 0"), std::string::npos) << output << Testing::readFile(log);
        EXPECT_NE(s.log().find("Quit on closing the main window"), std::string::npos) << s.log();
        // The saved state, written before the program ended: the pages the window showed in the
        // history, the volume set from the remote client, and the queue.
        const std::string history = Testing::sqliteShell(
            s.library(), "SELECT value FROM preferences WHERE name = 'LibrarySavedNavigationHistory'");
        EXPECT_NE(history.find("\"tracksPlayQueue\""), std::string::npos) << history;
        EXPECT_NE(history.find("\"globalSearch\""), std::string::npos) << history;
        EXPECT_NE(output.find("volume status 200"), std::string::npos) << output;
        const std::string defaults = Testing::readFile(s.home.configHome() + "/corvelane/defaults.json");
        EXPECT_NE(defaults.find("\"VolumeControlSWValue\": 0.25"), std::string::npos) << defaults;
        const std::string queue = s.savedQueue();
        const auto at = [&](const char* name) { return queue.find(name); };
        ASSERT_NE(at("c.flac"), std::string::npos) << "the second copy's file is not in the queue: " << queue;
        EXPECT_LT(at("a.flac"), at("b.flac")) << queue;
        EXPECT_LT(at("b.flac"), at("c.flac")) << queue;
    }
}

}  // namespace TestFile_app_DesktopProgramTest
