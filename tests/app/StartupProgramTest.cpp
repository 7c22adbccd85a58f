// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SourceTree.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_StartupProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

// The program with no terminal, its standard error kept in `errors`.
struct Program {
    explicit Program(const std::string& errors, std::vector<std::string> arguments = {})
        : pid(Platform::spawnProgram(withProgram(std::move(arguments)), {"/dev/null", "/dev/null", errors})),
          errorsPath(errors)
    {
    }
    static std::vector<std::string> withProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), Corvelane::Testing::programPath());
        return arguments;
    }
    bool waitForOutput(const std::string& text)
    {
        return Dispatch::MainQueue::instance().runUntil(
            Testing::FileHolds(errorsPath, text), std::chrono::seconds(60));
    }
    int stop(int signal)
    {
        ::kill(pid, signal);
        return Platform::waitForProgram(pid);
    }
    pid_t pid;
    std::string errorsPath;
};

}  // namespace

TEST(StartupProgram, NewHomeGetsItsLibraryAndASecondStartKeepsItsRows)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    {
        Program program(home.dir().file("first.err"));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.waitForOutput("Start-up finished")) << Testing::readFile(program.errorsPath);
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    ASSERT_TRUE(fs::exists(library));
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT value FROM preferences WHERE name='database_version'"), "20200\n");
    EXPECT_EQ(Testing::sqliteShell(library, "INSERT INTO preferences(name, value) VALUES('kept', 'yes')"), "");
    {
        Program program(home.dir().file("second.err"));
        ASSERT_TRUE(program.waitForOutput("Start-up finished")) << Testing::readFile(program.errorsPath);
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT value FROM preferences WHERE name='kept'"), "yes\n");
    EXPECT_EQ(Testing::sqliteShell(library, "PRAGMA integrity_check"), "ok\n");
}

// ALSA's own complaints about a card it cannot find would reach the user's terminal as raw
// "ALSA lib" lines before the player says in its words that the device is not available.
TEST(StartupProgram, WhatAlsaSaysOfAMissingCardGoesToTheLogAloneAndTheProgramSaysItsOwnWords)
{
    Testing::TempHome home;
    const std::string configuration = home.dir().file("asound.conf");
    std::ofstream(configuration) << "pcm.!default { type hw card \"NoSuchCard\" }\n";
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", configuration);
    const std::string tone = home.dir().file("tone.wav");
    ASSERT_EQ(Testing::makeFixtureFile(tone, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.5 sine 440"), 0);
    Program program(home.dir().file("start.err"), {"--headless", tone});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForOutput("the audio device is not available")) << Testing::readFile(program.errorsPath);
    EXPECT_EQ(program.stop(SIGTERM), 0);
    const std::string said = Testing::readFile(program.errorsPath);
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    EXPECT_EQ(said.find("NoSuchCard"), std::string::npos) << said;
    // One fault, one line: the log's line reaches the terminal, so the terminal's own notice
    // of the same words is left out.
    const auto count = [&said](const std::string& text) {
        std::size_t n = 0;
        for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Playback could not start"), 1U) << said;
    EXPECT_EQ(count("Info: Playback could not start: the audio device is not available."), 1U) << said;
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    EXPECT_NE(log.find("ALSA: "), std::string::npos) << log;
    EXPECT_NE(log.find("NoSuchCard"), std::string::npos) << log;
}

// The image, codec and document libraries come with the modules loaded at their first use: a
// start that has shown nothing of theirs has none of them mapped. So does libcurl, with the
// TLS and directory libraries it brings, in a start that asks nothing of the network (the
// online settings' addresses are empty unless set).
TEST(StartupProgram, AStartMapsNoneOfTheLibrariesLoadedAtTheirFirstUse)
{
    Testing::TempHome home;
    Program program(home.dir().file("start.err"));
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForOutput("Start-up finished")) << Testing::readFile(program.errorsPath);
    const std::string maps = Testing::readFile("/proc/" + std::to_string(program.pid) + "/maps");
    EXPECT_NE(maps.find("libQt6Core"), std::string::npos) << "the maps of the program were read";
    for (const char* library : {"libvips", "libavcodec", "libavformat", "libchromaprint", "libpoppler",
                                "libcorvelane-pictures", "libcorvelane-ffmpeg", "libcorvelane-pdf", "libcurl"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at the start";
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(StartupProgram, NewerLibraryStopsTheProgramWithAnErrorAndIsLeftAlone)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    {
        Program program(home.dir().file("first.err"));
        ASSERT_TRUE(program.waitForOutput("Start-up finished")) << Testing::readFile(program.errorsPath);
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    ASSERT_EQ(Testing::sqliteShell(library, "UPDATE preferences SET value = 20300 WHERE name = 'database_version'"), "");
    const std::string before = Testing::readFile(library);

    Program program(home.dir().file("second.err"));
    const int status = Platform::waitForProgram(program.pid);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Testing::readFile(library), before);
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    // The log says what the file is, not that it is damaged.
    EXPECT_NE(log.find("exception: the library was written by a newer version of the program"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Damaged database file"), std::string::npos) << log;
}

TEST(StartupProgram, EveryStartPageIsShownWithoutAWrongItem)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // Without the onboarding the stored start view picks the page.
    fs::create_directories(home.configHome() + "/corvelane");
    {
        std::ofstream defaults(home.configHome() + "/corvelane/defaults.json");
        defaults << "{\"ShowOnboarding\": 0}\n";
    }
    // The first start makes the library and shows the default page (the favourite albums).
    const std::vector<std::string> views = {"", "localAlbums", "localArtists", "localTracks", "myPlaylists", "lastView"};
    for (const auto& view : views) {
        SCOPED_TRACE(view);
        if (!view.empty()) {
            ASSERT_EQ(Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences(name, value) "
                                                    "VALUES('SourceListStartupView', '" + view + "')"),
                      "");
        }
        Program program(home.dir().file("start-" + view + ".err"));
        ASSERT_TRUE(program.waitForOutput("Start-up finished")) << Testing::readFile(program.errorsPath);
        EXPECT_EQ(program.stop(SIGTERM), 0);
        const std::string errors = Testing::readFile(program.errorsPath);
        EXPECT_EQ(errors.find("could not be shown"), std::string::npos) << errors;
    }
}

}  // namespace TestFile_app_StartupProgramTest
