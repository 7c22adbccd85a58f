// SPDX-License-Identifier: GPL-3.0-or-later
// The program taking over an older edition's library at its first start, run on a terminal and
// answered as a user answers it: the question, the progress of the copy, the resync notice of
// the oldest store, and the hand-over to the start-up, which then finishes with the older
// rows in the new library. The older files are written by the sqlite3 shell and never
// changed.

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/support/OlderLibraryFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_app_MigrationProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

struct Answer {
    std::string until;  // the text the program shows before it asks
    std::string line;   // what the user types
};

// The program on a pseudo-terminal, answered step by step; its report and whole output.
std::string runOnTerminal(const std::vector<Answer>& answers, const std::string& finalText)
{
    std::string steps = "[";
    for (const Answer& a : answers) {
        if (steps.size() > 1) steps += ",";
        steps += "{\"until\":\"" + a.until + "\",\"send\":\"" + a.line + "\"}";
    }
    steps += "]";
    std::string output;
    Testing::runCommand("/usr/bin/python3 '" + Testing::sourceDir() + "/tests/app/terminal_session.py' '" +
                            Testing::programPath() + "' '" + steps + "' '" + finalText + "'",
                        &output);
    return output;
}

const char* const kSmartPlaylists = "SELECT group_concat(title, ',') FROM playlists WHERE type = 1;";

struct Home {
    Testing::TempHome home;
    std::string library() const { return home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite"; }
};

}  // namespace

// An older library away from the new one is taken over only when the user says so; then the
// copy reports its thirteen steps and the start-up goes on with the older rows.
TEST(MigrationProgram, TheOlderLibraryIsTakenOverWhenTheUserSaysSo)
{
    if (Testing::runCommand("command -v sqlite3 && test -x /usr/bin/python3") != 0)
        GTEST_SKIP() << "sqlite3 or python3 missing";
    const std::string question = Util::localizedString("MigrateLib_v3AlertTitle");
    struct Case {
        const char* what;
        std::string line;
        bool takenOver;
    };
    const std::vector<Case> cases = {
        {"take it over", "1", true},
        {"cancel", "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Home h;
        const std::string older = h.home.dir().file("older/CorvelaneUltraDatabaseV2.sqlite");
        Testing::makeSmallOlderSqliteLibrary(older);
        const std::string before = Testing::sha256OfFile(older);
        Util::UserDefaults::setString("DatabaseV2Location", older);
        const std::string report = runOnTerminal({{question, c.line}}, "Start-up finished");
        Util::UserDefaults::removeValue("DatabaseV2Location");
        EXPECT_NE(report.find("step 0 seen\nfinal seen\nstatus 0\n"), std::string::npos) << report;
        const std::string output = report.substr(report.find("--- output"));
        // The progress of the copy, its last step included, only when it was asked for.
        EXPECT_EQ(output.find("13 / 13") != std::string::npos, c.takenOver) << output;
        EXPECT_EQ(Testing::sha256OfFile(older), before);
        EXPECT_EQ(Testing::sqliteShell(h.library(), kSmartPlaylists),
                  c.takenOver ? "Older smart\n" : Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
        if (!c.takenOver) continue;
        EXPECT_EQ(Testing::sqliteShell(h.library(), "SELECT value FROM preferences WHERE name IN ('OlderSetting', "
                                                    "'database_version') ORDER BY name;"
                                                    "SELECT a.name, al.title, t.title FROM tracks t JOIN albums al "
                                                    "USING (album_id) JOIN tracks_artists USING (track_id) JOIN "
                                                    "artists a USING (artist_id);"
                                                    "SELECT sample_rate, bitdepth, release_date FROM albums;"),
                  "kept\n20200\nÉric|Album|Track\n96000|24|2451179.5\n");
        EXPECT_EQ(Testing::sqliteShell(h.library(), "PRAGMA integrity_check"), "ok\n");
    }
}

// The oldest edition's store: the question, the copy, then the notice that the folders must be
// looked through again; the start-up waits until it is read.
TEST(MigrationProgram, TheOldestStoreIsTakenOverAndTheResyncNoticeIsReadFirst)
{
    if (Testing::runCommand("command -v sqlite3 && test -x /usr/bin/python3") != 0)
        GTEST_SKIP() << "sqlite3 or python3 missing";
    Home h;
    const std::string store = h.home.dir().file("oldest/Library.storedata");
    Testing::makeSmallCoreDataStore(store);
    const std::string before = Testing::sha256OfFile(store);
    Util::UserDefaults::setString("LibraryLocationBookmark", store);
    const std::string report = runOnTerminal(
        {{Util::localizedString("MigrateLib_v2AlertTitle"), "1"}, {Util::localizedString("MigrateLib_ResyncTitle"), "1"}},
        "Start-up finished");
    Util::UserDefaults::removeValue("LibraryLocationBookmark");
    EXPECT_NE(report.find("step 0 seen\nstep 1 seen\nfinal seen\nstatus 0\n"), std::string::npos) << report;
    // The notice comes after the copy's progress, and the start-up finishes only after it.
    const std::string output = report.substr(report.find("--- output"));
    const auto progressAt = output.find("4 / 5");
    const auto noticeAt = output.find(Util::localizedString("MigrateLib_ResyncTitle"));
    const auto finishedAt = output.find("Start-up finished");
    ASSERT_NE(progressAt, std::string::npos) << output;
    ASSERT_NE(noticeAt, std::string::npos) << output;
    EXPECT_LT(progressAt, noticeAt) << output;
    EXPECT_LT(noticeAt, finishedAt) << output;
    EXPECT_EQ(Testing::sha256OfFile(store), before);
    EXPECT_EQ(Testing::sqliteShell(h.library(), "SELECT a.name, al.title, t.title FROM tracks t JOIN albums al USING "
                                                "(album_id) JOIN tracks_artists USING (track_id) JOIN artists a USING "
                                                "(artist_id);"),
              "Ann|Stored|Song\n");
}

}  // namespace TestFile_app_MigrationProgramTest
