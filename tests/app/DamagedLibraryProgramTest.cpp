// SPDX-License-Identifier: GPL-3.0-or-later
// The program, run as a user runs it, on a library with a page overwritten where its start
// does not read: the start says the library is damaged before anything is written to it, and
// once the damaged file is moved aside as the message says, the next start makes a new
// library that takes back the watched folder and fills again from it.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_app_DamagedLibraryProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Overwrites page `page` (from 1, not the first) of the file with other bytes: a B-tree page
// whose header no longer says what kind of page it is.
void overwritePage(const std::string& path, long page, long pageSize)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// The program started in `home` without a display or session bus until its terminal shows
// `text`, then stopped (its exit status is not asked: a quit that could not save what it
// keeps in a damaged library says so with its status). Empty when it showed it.
std::string runUntilTerminalShows(const Testing::TempHome& home, const std::string& text)
{
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    Testing::ScopedEnv display("DISPLAY", std::nullopt);
    const std::string terminal = home.dir().file("damaged-start.out");
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", terminal, terminal});
    if (pid <= 0)
        return "the program did not start";
    const bool shown =
        Dispatch::MainQueue::instance().runUntil(Testing::FileHolds(terminal, text), std::chrono::seconds(60));
    ::kill(pid, SIGTERM);
    Platform::waitForProgram(pid);
    return shown ? std::string() : "the terminal never showed \"" + text + "\":\n" + Testing::readFile(terminal);
}

}  // namespace

TEST(DamagedLibraryProgram, DamageWhereTheStartDoesNotReadIsToldBeforeAnyWriteAndTheWayBackBringsTheFoldersBack)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("Music");
    const std::vector<std::string> titles = {"Morning", "Noon", "Evening"};
    ASSERT_EQ(Testing::makeProgramFlacLibrary(home, music, titles, 1), "");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    ASSERT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders")), "1");
    ASSERT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM tracks")), "3");

    // The trash's table, which a start without a folder to synchronise never reads.
    const long page = std::stol(
        Testing::sqliteShell(library, "SELECT rootpage FROM sqlite_master WHERE name = 'TRASHED_TRACKS'"));
    const long pageSize = std::stol(Testing::sqliteShell(library, "PRAGMA page_size"));
    overwritePage(library, page, pageSize);
    const std::string damaged = Testing::readFile(library);
    Testing::SqliteShellPeer shell;
    ASSERT_NE(trimmed(shell.ask(library, "PRAGMA quick_check;")), "ok");
    ASSERT_TRUE(Testing::readFile(library) == damaged);

    // The start says so, and the file stays byte for byte as the damage left it: the start's
    // own writes were refused.
    EXPECT_EQ(runUntilTerminalShows(home, "== The library is damaged =="), "");
    EXPECT_TRUE(Testing::readFile(library) == damaged) << "the damaged library was written to";
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    EXPECT_NE(log.find("The library file " + library + " is damaged"), std::string::npos) << log;

    // The way back the message gives: the file moved aside, and a start. The new library takes
    // back the watched folder and its tracks.
    fs::rename(library, library + ".damaged");
    EXPECT_EQ(Testing::programTracksAfterStart(home, titles.size()), "");
    EXPECT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders")), "1");
    EXPECT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM tracks")), "3");
    EXPECT_EQ(trimmed(Testing::sqliteShell(library, "PRAGMA integrity_check")), "ok");
}

// A header that no longer reads as a database's (SQLite answers "file is not a database")
// is damage like any other: the start says so with the way back, and following it brings
// every track and watched folder back.
TEST(DamagedLibraryProgram, AHeaderThatCannotBeReadIsToldAsDamageAndTheWayBackBringsEverythingBack)
{
    struct Damage {
        const char* name;
        long offset;
        std::string bytes;
    };
    const std::vector<Damage> damages = {
        {"the format's name overwritten", 0, std::string(16, 'Z')},
        {"a page size that is no power of two", 16, std::string("\x00\x03", 2)},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Testing::TempHome home;
        const std::string music = home.dir().file("Music");
        const std::vector<std::string> titles = {"Morning", "Noon", "Evening"};
        ASSERT_EQ(Testing::makeProgramFlacLibrary(home, music, titles, 1), "");
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        ASSERT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders")), "1");
        {
            std::fstream file(library, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(damage.offset);
            file.write(damage.bytes.data(), static_cast<std::streamsize>(damage.bytes.size()));
        }
        const std::string damaged = Testing::readFile(library);
        Testing::SqliteShellPeer shell;
        ASSERT_NE(shell.ask(library, "SELECT count(*) FROM sqlite_master;").find("file is not a database"),
                  std::string::npos);

        EXPECT_EQ(runUntilTerminalShows(home, "== The library is damaged =="), "");
        const std::string terminal = Testing::readFile(home.dir().file("damaged-start.out"));
        EXPECT_NE(terminal.find("move the damaged file aside (keep it), and start again"), std::string::npos)
            << terminal;
        EXPECT_TRUE(Testing::readFile(library) == damaged) << "the damaged library was written to";

        fs::rename(library, library + ".damaged");
        EXPECT_EQ(Testing::programTracksAfterStart(home, titles.size()), "");
        EXPECT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders")), "1");
        EXPECT_EQ(trimmed(Testing::sqliteShell(library, "SELECT group_concat(title, ',') FROM "
                                                        "(SELECT title FROM tracks ORDER BY title)")),
                  "Evening,Morning,Noon");
    }
}

// Every way a library file can fail to open, a copy in use aside, is told with the one way
// back: the file is left byte for byte as it was, and once it is moved aside a start brings
// every track and watched folder back. A library of a newer version keeps its own words.
TEST(DamagedLibraryProgram, EveryLibraryFileThatCannotBeOpenedIsToldWithTheWayBackThatBringsEverythingBack)
{
    // Writes `bytes` at `offset` of the file.
    const auto overwrite = [](const std::string& path, long offset, const std::string& bytes) {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(offset);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    struct Unopenable {
        const char* name;
        std::function<void(const std::string& library)> make;
        const char* title;
    };
    const std::vector<Unopenable> kinds = {
        {"emptied to 0 bytes", [](const std::string& library) { fs::resize_file(library, 0); },
         "== The library is damaged =="},
        {"cut to half its length",
         [](const std::string& library) { fs::resize_file(library, fs::file_size(library) / 2); },
         "== The library is damaged =="},
        {"the format's name overwritten", [&](const std::string& library) { overwrite(library, 0, "ZZZZZZZZ"); },
         "== The library is damaged =="},
        {"a schema format SQLite calls unsupported",
         [&](const std::string& library) { overwrite(library, 44, std::string("\x00\x00\x00\x05", 4)); },
         "== The library is damaged =="},
        {"a write version above any SQLite's",
         [&](const std::string& library) { overwrite(library, 18, std::string("\x05", 1)); },
         "== The library is damaged =="},
        {"the file count of pages beyond the file",
         [&](const std::string& library) { overwrite(library, 28, std::string("\x7f\xff\xff\xff", 4)); },
         "== The library is damaged =="},
        {"another program's SQLite file",
         [](const std::string& library) {
             fs::remove(library);
             Testing::sqliteShell(library, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('kept');");
         },
         "== The library is damaged =="},
        {"a library of a newer version",
         [](const std::string& library) {
             Testing::sqliteShell(library, "UPDATE preferences SET value = value + 1 WHERE name = 'database_version'");
         },
         "== Unable to open the library =="},
    };
    for (const Unopenable& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Testing::TempHome home;
        const std::string music = home.dir().file("Music");
        const std::vector<std::string> titles = {"Morning", "Noon", "Evening"};
        ASSERT_EQ(Testing::makeProgramFlacLibrary(home, music, titles, 1), "");
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        ASSERT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders")), "1");
        kind.make(library);
        const std::string unopenable = Testing::readFile(library);

        EXPECT_EQ(runUntilTerminalShows(home, kind.title), "");
        const std::string terminal = Testing::readFile(home.dir().file("damaged-start.out"));
        EXPECT_NE(terminal.find("aside (keep it), and start again"), std::string::npos) << terminal;
        EXPECT_NE(terminal.find(library), std::string::npos) << terminal;
        EXPECT_TRUE(Testing::readFile(library) == unopenable) << "the library file was written to";

        fs::rename(library, library + ".aside");
        EXPECT_EQ(Testing::programTracksAfterStart(home, titles.size()), "");
        EXPECT_EQ(trimmed(Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders")), "1");
        EXPECT_EQ(trimmed(Testing::sqliteShell(library, "SELECT group_concat(title, ',') FROM "
                                                        "(SELECT title FROM tracks ORDER BY title)")),
                  "Evening,Morning,Noon");
    }
}

}  // namespace TestFile_app_DamagedLibraryProgramTest
