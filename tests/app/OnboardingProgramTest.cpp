// SPDX-License-Identifier: GPL-3.0-or-later
// The first starts under a real X server, as a newcomer meets them: the splash before the main
// window, the onboarding over it, a folder added through the folders page and its dialog (the
// library watches and scans it, as a companion client and sqlite3 see), its removal asked
// first, and no pass left once the user skipped the tour twice; then the next start's product
// tour, walked step by step through the settings page to its end.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_OnboardingProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

bool toolsMissing()
{
    return runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                      "command -v sqlite3 && command -v sox && command -v flac && test -x /usr/libexec/at-spi-bus-launcher && "
                      "/usr/bin/python3 -c 'import dbus'") != 0;
}

struct Session {
    rapidjson::Document summary;
    std::string output;
    bool parsed = false;
    const rapidjson::Value& seen(const char* name) const
    {
        static const rapidjson::Value none;
        const auto& all = summary["seen"];
        return all.IsObject() && all.HasMember(name) ? all[name] : none;
    }
};

// Runs the session in MODE over a fresh home with `passes` onboardings left.
Session runSession(const std::string& mode, const TempHome& home, const TempDir& dir, const std::string& music)
{
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal-" + mode + ".out");
    const PeerResult run = runPeer(
        {sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
         sourceDir() + "/tests/app/onboarding_session.py", mode, programPath(), terminal, music,
         home.configHome() + "/corvelane/defaults.json", (shots / ("onboarding-" + mode)).string()});
    Session session;
    session.output = run.output + run.errors + "\n--- terminal ---\n" + readFile(terminal);
    std::string last = run.output;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.find_last_of('\n') == std::string::npos ? 0 : last.find_last_of('\n') + 1);
    session.summary.Parse(last.c_str());
    session.parsed = run.exitStatus == 0 && !session.summary.HasParseError() && session.summary.IsObject() &&
                     session.summary["problems"].IsArray();
    return session;
}

void quietAudio(const TempDir& dir)
{
    std::ofstream config(dir.file("asound.conf"));
    config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
}

}  // namespace

TEST(OnboardingProgram, AFirstStartAddsAFolderThroughThePagesAndTheTourSkippedTwiceIsNotOfferedAgain)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, import, sox or flac missing";
    TempHome home;
    TempDir dir;
    const std::string music = dir.file("Music");
    std::filesystem::create_directory(music);
    const std::string wav = dir.file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 1 sine 440 vol 0.2"), 0);
    ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(music + "/1.flac") + " " + shellQuote(wav) +
                         " -T TITLE=Track1 -T ARTIST=Band -T ALBUM=Record"),
              0);
    quietAudio(dir);
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv accessible("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    // The pages log where their controls are; a first start has both passes left.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 2);
    const Session s = runSession("setup", home, dir, music);
    ASSERT_TRUE(s.parsed) << s.output;
    EXPECT_TRUE(s.summary["problems"].Empty()) << s.output;
    EXPECT_TRUE(s.seen("splash_first").IsTrue()) << "the splash maps before the main window: " << s.output;
    EXPECT_TRUE(s.seen("added").IsTrue()) << s.output;
    EXPECT_TRUE(s.seen("listed").IsTrue()) << "the companion lists the folder: " << s.output;
    EXPECT_TRUE(s.seen("artist").IsTrue()) << "the library scanned it: " << s.output;
    EXPECT_TRUE(s.seen("removal_asked").IsTrue()) << s.output;
    // A fresh home sets no service up: the welcome and streaming pages offer none of them, and
    // each service's row says what it lacks.
    ASSERT_TRUE(s.seen("promises").IsArray()) << s.output;
    for (const auto& sentence : s.seen("promises").GetArray())
        ADD_FAILURE() << "the sheet offers streaming without saying what it needs: " << sentence.GetString();
    ASSERT_TRUE(s.seen("connect pressable").IsArray()) << s.output;
    for (const auto& name : s.seen("connect pressable").GetArray())
        ADD_FAILURE() << "a service that cannot be used takes a press: " << name.GetString();
    ASSERT_TRUE(s.seen("services said").IsArray()) << s.output;
    std::vector<std::string> said;
    for (const auto& name : s.seen("services said").GetArray()) said.push_back(name.GetString());
    for (const char* service : {"Qobuz", "TIDAL", "HRA"})
        EXPECT_NE(std::find(said.begin(), said.end(), service), said.end())
            << service << "'s row does not say it cannot be used yet: " << s.output;
    EXPECT_TRUE(s.seen("finished").IsTrue()) << s.output;
    ASSERT_TRUE(s.seen("remaining").IsInt()) << s.output;
    EXPECT_EQ(s.seen("remaining").GetInt(), 0)
        << "skipped where it said it can be started later from the appearance settings, the tour is not offered "
           "at the next start";
    EXPECT_TRUE(s.summary["exit"].IsInt() && s.summary["exit"].GetInt() == 0) << s.output;
    // The folder kept (the removal was cancelled), as the library file says once the program ended.
    EXPECT_EQ(sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                          "SELECT count(*) FROM WATCHED_FOLDERS WHERE mount_point || relative_path LIKE '%Music%'"),
              "1\n");
    EXPECT_EQ(sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                          "SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%.flac'"),
              "1\n");
}

TEST(OnboardingProgram, TheNextStartOffersTheTourAloneAndWalksItToItsEnd)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, import, sox or flac missing";
    TempHome home;
    TempDir dir;
    quietAudio(dir);
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 1);
    const Session s = runSession("tour", home, dir, dir.file("none"));
    ASSERT_TRUE(s.parsed) << s.output;
    EXPECT_TRUE(s.summary["problems"].Empty()) << s.output;
    const auto& steps = s.seen("steps");
    ASSERT_TRUE(steps.IsArray()) << s.output;
    std::vector<std::string> walked;
    for (const auto& step : steps.GetArray()) walked.push_back(step.GetString());
    // Every chapter reached, the settings chapter last, after the settings page opened.
    for (const char* step : {"0.0", "1.0", "1.4", "2.0", "2.7", "3.0", "3.4"})
        EXPECT_NE(std::find(walked.begin(), walked.end(), step), walked.end()) << step << ": " << s.output;
    EXPECT_EQ(walked.back(), "3.4") << s.output;
    EXPECT_TRUE(s.seen("first box within the sidebar").IsTrue()) << "the sidebar's step frames the sidebar" << s.output;
    EXPECT_TRUE(s.seen("finished").IsTrue()) << s.output;
    ASSERT_TRUE(s.seen("remaining").IsInt()) << s.output;
    EXPECT_EQ(s.seen("remaining").GetInt(), 0) << "a completed tour leaves none";
    EXPECT_TRUE(s.summary["exit"].IsInt() && s.summary["exit"].GetInt() == 0) << s.output;
}

}  // namespace TestFile_app_OnboardingProgramTest
