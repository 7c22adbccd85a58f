// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server on a library it took in from a watched folder, which gained
// a file while it was not running (or is as it was imported): at the start it checks the library
// file and synchronises the folder, whose write of the new track waits for the check. One step
// of the start is held until the session lets it go, so the click always comes while it has not
// gone past: the check from its start, or, once the check has answered, the watcher's walk of
// the folder, the synchronisation's scan, the synchronisation between its write of the new
// track and the rest of its writes, once all its writes are made and before the lists hear of
// them, or its sweep of the rows left unused between the albums and
// the artists. A click on any library page of the sidebar, made as soon as
// the window takes a click (or, during the check, after another page was opened first), shows
// the page's rows while the step is held, and before the start's write, without the new track:
// the page waited neither for the start's work nor for its writes. The track comes to the page
// and into the file afterwards. Two tracks double-clicked there one after the other each play
// for a second while the step is held, and Pause, Play and Next from the desktop's media
// controls are taken then too; the file holds the queue and the skip afterwards.
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnansweringSocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_StartClickProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

struct StartClick {
    const char* page;
    const char* moment;
    // The folder gained a file since the import.
    bool changed = true;
    // A Secret Service on the session bus that does not answer (tests/app/unanswering_secrets.py),
    // in the real one's place; none: the bus's own.
    const char* secrets = nullptr;
    // What the last session left the start to write before its first frame (kStartWrites), or
    // nothing.
    const char* startWrites = nullptr;
    // A PCM of the ALSA configuration whose sound server takes the connection and answers only
    // after kSoundServerLateSeconds ("late") or never ("silent"); none: every PCM answers.
    const char* sound = nullptr;
    // Two tracks double-clicked one after the other once the tracks' page shows its rows.
    bool plays = false;
};

// Longer than the start's listing of the sound devices waits before it goes on without one.
constexpr int kSoundServerLateSeconds = 10;

// The library's states whose start writes before its first frame, and what puts each there: the
// sort keys' pass a session ended before it was over (their locale's version is then not the
// current one), a rebuild of the keys asked for in the settings, and a library that never stored
// whether one is asked.
struct StartWrite {
    const char* name;
    const char* sql;
};
const StartWrite kStartWrites[] = {
    {"keysPassCutShort", "UPDATE preferences SET value = '0' WHERE name = 'database_locale_version';"},
    {"keysRebuildAsked",
     "INSERT OR REPLACE INTO preferences (name, value) VALUES ('RecomputeSortKeysAtNextStart', '1');"},
    {"keysRebuildNeverStored", "DELETE FROM preferences WHERE name = 'RecomputeSortKeysAtNextStart';"},
};

const StartWrite* startWriteNamed(const char* name)
{
    for (const StartWrite& write : kStartWrites)
        if (name && std::string(name) == write.name) return &write;
    return nullptr;
}

// Longer than a start takes on a loaded machine, shorter than one call to a service that does not
// answer is left waiting (25 s).
constexpr double kWindowShownWithinSeconds = 20;

class StartClickProgram : public testing::TestWithParam<StartClick> {};

TEST_P(StartClickProgram, APageClickedAtTheFirstFrameShowsItsRowsBeforeTheStartsWriteIsMade)
{
    const std::string page = GetParam().page;
    const std::string moment = GetParam().moment;
    const bool changed = GetParam().changed;
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::vector<std::string> titles = {"Song1", "Song2", "Song3", "Song4", "Song5", "Song6"};
    const std::vector<std::string> albums = {"First Record",  "First Record", "Second Record",
                                             "Second Record", "Third Record", "Third Record"};
    // A genre to each track, for the genres' page.
    const auto genre = [](const std::string& flac, std::size_t) {
        return runCommand("metaflac --set-tag=GENRE=Ambient '" + flac + "'") == 0 ? std::string() : "metaflac failed";
    };
    // Long enough to be heard for a second and replaced, where a track is played.
    ASSERT_EQ(makeProgramFlacLibrary(home, music, titles, GetParam().plays ? 3 : 1, albums, {}, genre), "");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // A file the folder gained while the program was not running: the start's synchronisation
    // writes its track.
    if (changed) {
        const std::string wav =
            cachedFixtureFile(steadyToneRecipe("-r 44100 -b 16 -c 2", 1, 440, "0.1"), ".wav");
        ASSERT_FALSE(wav.empty());
        ASSERT_EQ(makeTaggedFlac(music + "/7.flac", wav,
                                 {"TITLE=Added While Away", "ARTIST=Band", "ALBUM=Fourth Record", "TRACKNUMBER=1"}),
                  0);
    }
    // The window opens on the playlists, away from every library page, and the sidebar offers
    // the rule-based views of the library too.
    ASSERT_EQ(sqliteShell(library,
                          "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1');"
                          "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListShowLocalExtended', '1');"
                          "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'myPlaylists');"),
              "");
    const StartWrite* startWrite = startWriteNamed(GetParam().startWrites);
    std::string localeVersion;
    if (startWrite) {
        localeVersion = sqliteShell(library, "SELECT value FROM preferences WHERE name = 'database_locale_version'");
        ASSERT_EQ(sqliteShell(library, startWrite->sql), "");
    }
    const char* secrets = GetParam().secrets;
    if (secrets) {
        const std::filesystem::path services = std::filesystem::path(home.dataHome()) / "dbus-1" / "services";
        std::filesystem::create_directories(services);
        std::ofstream(services / "org.freedesktop.secrets.service")
            << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/usr/bin/python3 " << sourceDir()
            << "/tests/app/unanswering_secrets.py " << secrets << "\n";
    }
    WindowSession session(home);
    const char* sound = GetParam().sound;
    UnansweringSocket soundServer(home.dir().file("sound-server.sock"));
    if (sound) {
        ASSERT_TRUE(soundServer.listening());
        // The session's own configuration, with the PCM whose server does not answer.
        std::ofstream(home.dir().file("asound.conf"))
            << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\nserver.stalled { host \"localhost\" socket \""
            << soundServer.path() << "\" }\npcm.stalled { type shm server stalled pcm \"null\" hint { show on description \"Stalled server\" } }\n";
        if (std::string(sound) == "late") soundServer.leaveAfter(std::chrono::seconds(kSoundServerLateSeconds));
    }
    ASSERT_EQ(session.run("start_click_session.py", {library, page, moment, changed ? "Added While Away" : "-",
                                                      home.dir().file("hold-start"), GetParam().plays ? "play" : "-"}),
              0)
        << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed("\nrows " + page + " shown ")) << session.output << session.programLogTail(80);
    // Shown while the step was still held: the page did not wait for it to end.
    EXPECT_TRUE(session.printed("\nheld after rows: yes\n"))
        << "the page's rows came only once the start's step went on\n"
        << session.output << session.programLogTail(80);
    // Shown while the track's write still waited, which it did not wait for.
    if (moment != "write" && moment != "publish" && moment != "sweep") {
        EXPECT_TRUE(session.printed("\nnew row among the first rows: no\n"))
            << "the page's rows waited for the start's write\n"
            << session.output << session.programLogTail(80);
    }
    // Each played, and each ask was taken, while the step was held: neither the play queue's
    // save nor the count of the track it ended waited for it.
    if (GetParam().plays) {
        EXPECT_TRUE(session.printed("\nplayed while held: yes\n")) << session.output << session.programLogTail(80);
        // Nothing of it was lost: the file holds the queue of the page's tracks, and the skip of
        // the first track played.
        EXPECT_EQ(sqliteShell(library, "SELECT length(value) > 2 FROM preferences WHERE name = 'SavedPlayQueue'"),
                  "1\n");
        EXPECT_EQ(sqliteShell(library, "SELECT skip_count FROM tracks WHERE title = 'Song1'"), "1\n");
    }
    EXPECT_TRUE(session.printed(changed ? "\nfile after: 1\n" : "\nfile after: 0\n"))
        << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed("\"exit\": 0")) << session.output;
    // The start's writes were made once the check let them: the keys' pass ran to its end and
    // the rebuild asked for is no longer asked.
    if (startWrite) {
        EXPECT_EQ(sqliteShell(library, "SELECT value FROM preferences WHERE name = 'database_locale_version'"),
                  localeVersion);
        EXPECT_EQ(sqliteShell(library, "SELECT value FROM preferences WHERE name = 'RecomputeSortKeysAtNextStart'"),
                  "0\n");
    }
    // The window did not wait for the sound devices' listing: it was shown before the server
    // answered, or while it never did.
    if (sound) {
        const std::size_t at = session.output.find("window shown after: ");
        ASSERT_NE(at, std::string::npos) << session.output;
        EXPECT_LT(std::stod(session.output.substr(at + 20)), kSoundServerLateSeconds)
            << session.output << session.programLogTail(80);
    }
    // The window did not wait for the Secret Service, however long it leaves the start's ask.
    if (secrets) {
        const std::size_t at = session.output.find("window shown after: ");
        ASSERT_NE(at, std::string::npos) << session.output;
        EXPECT_LT(std::stod(session.output.substr(at + 20)), kWindowShownWithinSeconds)
            << session.output << session.programLogTail(80);
    }
}

std::vector<StartClick> startClicks()
{
    std::vector<StartClick> clicks;
    for (const char* page : {"tracks", "albums", "artists", "genres", "recentlyAdded", "cdQuality"}) {
        for (const char* moment : {"firstFrame", "afterAnotherPage"}) clicks.push_back({page, moment});
        // The synchronisation's moments, with a file to write and with none.
        for (const char* moment : {"walk", "scan", "write", "publish"})
            for (const bool changed : {true, false}) clicks.push_back({page, moment, changed});
        // The sweep of unused rows follows a pass that wrote.
        clicks.push_back({page, "sweep", true});
    }
    // A Secret Service that takes its name and never answers, one whose start never ends, and one
    // that leaves after 30 s without a word, at each held step of the start.
    for (const char* secrets : {"silent", "stalled", "late"})
        for (const char* moment : {"firstFrame", "walk"}) clicks.push_back({"tracks", moment, true, secrets});
    // A sound server that answers the start's listing of the devices late, and one that never
    // does, at the first frame and during the synchronisation.
    for (const char* sound : {"late", "silent"})
        for (const char* moment : {"firstFrame", "walk"})
            clicks.push_back({"tracks", moment, true, nullptr, nullptr, sound});
    // A start that writes before its first frame, at the check held from its start and at the
    // synchronisation held after it.
    for (const StartWrite& write : kStartWrites)
        for (const char* moment : {"firstFrame", "walk"})
            clicks.push_back({"tracks", moment, true, nullptr, write.name});
    // Tracks double-clicked while the check is held from its start, and while the
    // synchronisation is held before its write.
    for (const char* moment : {"firstFrame", "write"})
        clicks.push_back({"tracks", moment, true, nullptr, nullptr, nullptr, true});
    return clicks;
}

INSTANTIATE_TEST_SUITE_P(Pages, StartClickProgram, testing::ValuesIn(startClicks()),
                         [](const testing::TestParamInfo<StartClick>& info) {
                             return std::string(info.param.page) + "_" + info.param.moment
                                 + (info.param.changed ? "" : "_unchanged")
                                 + (info.param.secrets ? std::string("_secrets_") + info.param.secrets : "")
                                 + (info.param.startWrites ? std::string("_") + info.param.startWrites : "")
                                 + (info.param.sound ? std::string("_sound_") + info.param.sound : "")
                                 + (info.param.plays ? "_plays" : "");
                         });

}  // namespace TestFile_app_StartClickProgramTest
