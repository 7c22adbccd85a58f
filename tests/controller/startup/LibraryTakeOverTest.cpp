// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's take-over of an older edition's library, in a fresh controller each start: where
// the older library lies decides the question, the progress of the copy, the resync notice of
// the oldest store, a take-over cut short and finished by the next start, and an older library
// that cannot be taken over, which is told and left as it was.

#include "controller/startup/LibraryTakeOver.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/migration/OlderSqliteLibrary.h"
#include "tests/controller/startup/LibraryStartupSession.h"
#include "tests/support/CoreDataStoreFixtures.h"
#include "tests/support/OlderLibraryFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_controller_startup_LibraryTakeOverTest {

using namespace Corvelane;
namespace fs = std::filesystem;

using Testing::StartupSession::LibraryStartup;
using Testing::StartupSession::Start;

namespace {

// With no smart playlist in the library, group_concat yields NULL, which the shell prints as an
// empty line. A library without any therefore reads as "\n", not as no output. The trailing
// semicolon lets the query be added after other statements.
const std::string kSmartPlaylists = "SELECT group_concat(title, ',') FROM playlists WHERE type = 1;";

}  // namespace

// The older file lies where the new library is created. The first start must reach the finished
// state without any answer(), and a second start on the library it made must show nothing.
TEST_F(LibraryStartup, AnOlderLibraryBesideTheNewOneIsTakenOverWithProgressAndNoQuestion)
{
    // No preference points at this file, so the start can only find it by its folder and name.
    const std::string older = m_home.dataHome() + "/Corvelane/CorvelaneUltraDatabaseV2.sqlite";
    Testing::makeSmallOlderSqliteLibrary(older);
    // The hash is taken before any start runs, so comparing it afterwards proves that the
    // take-over changed no byte of the older file.
    const std::string before = Testing::sha256OfFile(older);
    {
        // The block ends this start's life before the library file is read through the shell and
        // before the second start is made.
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        EXPECT_TRUE(start.controller->tookOverOlderLibrary);
        EXPECT_EQ(start.preference("OlderSetting"), "kept");
        ASSERT_FALSE(start.display->titles.empty());
        EXPECT_EQ(start.display->titles.front(), Util::localizedString("MigrateLib_splashTitle"));
        // Every title shown is compared, not just the last, so a question that came up and went
        // away again would fail too.
        for (const auto& title : start.display->titles) EXPECT_NE(title, Util::localizedString("MigrateLib_v3AlertTitle"));
        // Steps 0 to 13 on the splash window and to the remote clients, as "U" events.
        std::vector<std::string> expected;
        // Both ends count, so this makes fourteen entries, "0/13" to "13/13".
        for (int step = 0; step <= 13; ++step) expected.push_back(std::to_string(step) + "/13");
        // Only the first fourteen entries are compared, and later progress of the start-up is left
        // out of account. The min keeps the range inside the list: had the display shown ten
        // entries, ten would be copied and the comparison would fail instead of reading past the
        // end.
        std::vector<std::string> shown(start.display->progress.begin(),
                                       start.display->progress.begin() +
                                           static_cast<long>(std::min(start.display->progress.size(), expected.size())));
        EXPECT_EQ(shown, expected);
        std::vector<std::string> told;
        // Events are picked by their total of 13, so progress of other work is skipped. Unlike the
        // display's list this one is not cut to length, so a step told twice fails the test.
        for (const auto& e : start.remote->events())
            if (e.kind == "progress" && e.total == 13) {
                told.push_back(std::to_string(e.current) + "/13");
                EXPECT_EQ(e.frame.substr(0, 1), "U");
            }
        EXPECT_EQ(told, expected);
    }
    EXPECT_EQ(Testing::sha256OfFile(older), before);
    // One line of output for each of the five statements, with "|" between the columns of a row.
    // The fixture holds a single artist, track and album, so no ORDER BY is needed.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT value FROM preferences WHERE name='database_version';"
                                                  "SELECT name_collated FROM artists; SELECT parent_folder FROM tracks;"
                                                  "SELECT sample_rate, bitdepth FROM albums;" + kSmartPlaylists),
              "20200\nEric\nMusic/Album\n96000|24\nOlder smart\n")
        << "the older playlists, and no recently added one of a library that took nothing over";
    {
        // The older file still lies beside the library, so an empty title list shows that the
        // existing new library is what stops the offer.
        Start second;
        second.run();
        ASSERT_TRUE(second.finished);
        EXPECT_FALSE(second.controller->tookOverOlderLibrary) << "offered once, at the creation of the library";
        EXPECT_TRUE(second.display->titles.empty()) << ::testing::PrintToString(second.display->titles);
    }
}

// Here the question is asked, so run() stops with the start unfinished and answer() carries it on.
// Both answers are tried, and each must leave the older file untouched.
TEST_F(LibraryStartup, AnOlderLibraryElsewhereIsTakenOverOnlyWhenTheUserSaysSo)
{
    // The numbers are positions in the popup's button list: 1 is Cancel, 0 performs the take-over.
    for (int button : {1, 0}) {
        Testing::TempDir elsewhere;
        const std::string older = elsewhere.file("mine/CorvelaneUltraDatabaseV2.sqlite");
        Testing::makeSmallOlderSqliteLibrary(older);
        const std::string before = Testing::sha256OfFile(older);
        Util::UserDefaults::setString("DatabaseV2Location", older);
        {
            Start start;
            start.run();
            ASSERT_FALSE(start.finished) << button;
            ASSERT_FALSE(start.display->titles.empty());
            EXPECT_EQ(start.display->titles.back(), Util::localizedString("MigrateLib_v3AlertTitle"));
            // An ASSERT, as the next check dereferences the popup.
            ASSERT_TRUE(start.controller->popup);
            EXPECT_EQ(start.controller->popup->buttons,
                      (std::vector<std::string>{Util::localizedString("MigrateLib_PerformButton"),
                                                Util::localizedString("CancelButton")}));
            // The start finishes within this call. With 0 the copy is made before it returns, with
            // 1 a fresh library is set up.
            start.answer(button);
            ASSERT_TRUE(start.finished) << button;
            EXPECT_EQ(start.controller->tookOverOlderLibrary, button == 0);
        }
        EXPECT_EQ(Testing::sha256OfFile(older), before) << button;
        // The whole output is compared, so each outcome also rules out the other: a taken-over
        // library has just the older playlist, a fresh one just its own recently added list.
        EXPECT_EQ(Testing::sqliteShell(defaultFile(), kSmartPlaylists),
                  button == 0 ? "Older smart\n" : Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
        // Both passes share one home and one set of preferences. A library left from the first
        // pass would keep the second from being offered anything, since the offer is made at the
        // library's creation.
        Util::UserDefaults::removeValue("DatabaseV2Location");
        fs::remove(defaultFile());
    }
}

// Both cases must finish without an answer, in contrast to an older library in an unrelated
// folder, which brings up the question.
TEST_F(LibraryStartup, WhereTheOlderLibraryLiesDecidesWhetherTheUserIsAsked)
{
    struct Case {
        const char* what;
        std::string older;       // where the older library is written
        std::string v2Location;  // the user's own place of it ("" unset)
    };
    const std::string data = m_home.dataHome();
    // In the first case the preference and the file agree. In the second the preference names a
    // file that is never written, so the start has to fall back to the new library's folder.
    const std::vector<Case> cases = {
        {"in a folder beside the default library's folder", data + "/OlderEdition/CorvelaneUltraDatabaseV2.sqlite",
         data + "/OlderEdition/CorvelaneUltraDatabaseV2.sqlite"},
        {"the user's own place is gone: the new library's folder is searched",
         data + "/Corvelane/CorvelaneUltraDatabaseV2.sqlite", data + "/Gone/CorvelaneUltraDatabaseV2.sqlite"},
    };
    for (const auto& c : cases) {
        Testing::makeSmallOlderSqliteLibrary(c.older);
        // This sets the preference only and creates no file, which is what makes the second case's
        // place a missing one.
        Util::UserDefaults::setString("DatabaseV2Location", c.v2Location);
        {
            Start start;
            start.run();
            // No answer() is called, so a start that waited on a question would stop the test
            // here.
            ASSERT_TRUE(start.finished) << c.what;
            EXPECT_TRUE(start.controller->tookOverOlderLibrary) << c.what;
            for (const auto& title : start.display->titles)
                EXPECT_NE(title, Util::localizedString("MigrateLib_v3AlertTitle")) << c.what;
        }
        Util::UserDefaults::removeValue("DatabaseV2Location");
        // The older file goes as well, so that the next case cannot find the one written for this
        // case.
        fs::remove(c.older);
        fs::remove(defaultFile());
    }
}

// A start cut short after the older library's rows were in, before the indexes and the rest
// of the new library's set-up: the next start takes nothing over again and finishes the rest,
// so the library ends as one set up in a single start.
TEST_F(LibraryStartup, AStartCutShortAfterTheOlderRowsWereInFinishesTheSetUpWithoutASecondCopy)
{
    // The older file stays in place for the whole test: the uninterrupted start, the hand-made
    // partial take-over and the resumed start all work from the same rows.
    const std::string older = m_home.dataHome() + "/Corvelane/CorvelaneUltraDatabaseV2.sqlite";
    Testing::makeSmallOlderSqliteLibrary(older);
    // A summary of a finished library: how many tables and indexes it has, its row counts, its
    // smart playlists and two set-up preferences. Missing indexes would change the first part,
    // rows copied twice the counts. A preference that is not there gives no line, so its absence
    // shows as well.
    const std::string kMade = "SELECT type, count(*) FROM sqlite_master GROUP BY type;"
                              "SELECT count(*) FROM tracks; SELECT count(*) FROM artists;" +
                              kSmartPlaylists +
                              "SELECT name, value FROM preferences WHERE name IN "
                              "('fingerprintingPostSyncNotCompleted', 'new_library_set_up') ORDER BY name;";
    {
        // A start without interruption supplies the result that the resumed one is measured
        // against.
        Start whole;
        whole.run();
        ASSERT_TRUE(whole.finished);
    }
    const std::string setUpAtOnce = Testing::sqliteShell(defaultFile(), kMade);
    // Removing the library, but not the older file, lets the next block build the half-done state
    // from nothing.
    fs::remove(defaultFile());
    {
        // The file as the take-over's commit leaves it.
        Data::LibraryDatabase database(defaultFile());
        // The tables must exist before the import can fill them. The steps that a full start adds
        // after the import are left out on purpose.
        ASSERT_TRUE(Data::createNewLibraryTables(database));
        ASSERT_TRUE(database.runSync([&] { return Data::importOlderSqliteLibrary(database, older, {}).imported; }));
        // Closed before the shell and the next start open the same file.
        database.close();
    }
    // Checks the premise: the import itself leaves this mark in the new library. Without it the
    // start below would not be resuming a take-over.
    ASSERT_EQ(Testing::sqliteShell(defaultFile(), "SELECT value FROM preferences WHERE name = 'new_library_set_up'"),
              "took_over\n");
    {
        Start again;
        again.run();
        ASSERT_TRUE(again.finished);
        // Still reported as taken over, although this start copied no rows itself.
        EXPECT_TRUE(again.controller->tookOverOlderLibrary);
        for (const auto& title : again.display->titles)
            EXPECT_NE(title, Util::localizedString("MigrateLib_splashTitle")) << "nothing is copied again";
    }
    // Equal summaries mean that the remaining set-up was done and that no track, artist or smart
    // playlist was added a second time.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), kMade), setUpAtOnce);
}

// An older library that cannot be taken over is told to the user, with its place and why,
// and left as it was; the start goes on with a fresh library once the notice is read, and
// the next start offers nothing again.
TEST_F(LibraryStartup, AnOlderFileThatCannotBeTakenOverIsToldAndGivesAFreshStart)
{
    // Each case writes its own kind of unusable file and names the piece of SQLite's error text
    // that must reach the user.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* why;  // in the notice
    };
    // The two cases fail at different depths. The first file is plain text, which SQLite refuses
    // as a database. The second is a real library that opens, but its track names album 99, so the
    // row breaks the foreign key.
    const std::vector<Case> cases = {
        {"not a library at all", [](const std::string& path) { std::ofstream(path) << "not a library at all\n"; },
         "file is not a database"},
        {"a track on an album it does not hold",
         [](const std::string& path) {
             Testing::makeOlderSqliteLibrary(
                 path, "INSERT INTO tracks (track_id, title, sort_title, sort_binary_title, album_id, last_frame, "
                       "length_frames, total_time_seconds, added_date, modified_date, bitrate, sample_rate, "
                       "bitdepth, location_dev_uuid, location_rel_path, file_type) VALUES (1, 'Lost', 'Lost', "
                       "'lost', 99, 1, 1, 1, 2459000.5, 2459000.5, 1, 44100, 16, 'U', 'Music/Lost.flac', 'flac');");
         },
         "FOREIGN KEY constraint failed"},
    };
    const std::string older = m_home.dataHome() + "/Corvelane/CorvelaneUltraDatabaseV2.sqlite";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // std::ofstream creates no missing folders, so without this the first case would write no
        // file.
        fs::create_directories(fs::path(older).parent_path());
        c.make(older);
        const std::string before = Testing::sha256OfFile(older);
        {
            Start start;
            start.run();
            // The failure does not end the start: it waits until the notice has been answered.
            ASSERT_FALSE(start.finished);
            ASSERT_TRUE(start.controller->popup);
            EXPECT_FALSE(start.controller->popup->showsProgress) << "the progress display is gone";
            EXPECT_EQ(start.display->titles.back(), Util::localizedString("MigrateLib_FailedTitle"));
            // A reference into the display's list, used only before answer() lets the start go on.
            const std::string& told = start.display->texts.back();
            EXPECT_NE(told.find(older), std::string::npos) << told;
            EXPECT_NE(told.find(c.why), std::string::npos) << told;
            start.answer(0);
            ASSERT_TRUE(start.finished);
            // Reading the notice leads on to the fresh library and does not ask the program to
            // quit.
            EXPECT_FALSE(start.quitStatus);
            EXPECT_FALSE(start.controller->tookOverOlderLibrary);
        }
        EXPECT_EQ(Testing::sha256OfFile(older), before);
        // No tracks and the recently added list are what a library made from nothing holds, so no
        // part of the failed copy stayed behind.
        EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT count(*) FROM tracks;" + kSmartPlaylists),
                  "0\n" + Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
        {
            // The unusable file is still in its place, yet no title is shown, because the library
            // now exists.
            Start again;
            again.run();
            ASSERT_TRUE(again.finished);
            EXPECT_TRUE(again.display->titles.empty()) << "told once, at the take-over";
        }
        fs::remove(older);
        fs::remove(defaultFile());
    }
}

namespace {

// A store of the edition before the older SQLite library: one artist, one album, one track.
std::string makeSmallOlderStore(const Testing::TempDir& folder)
{
    const std::string store = folder.file("Library.storedata");
    // The store lies inside the given folder, so the tests keep their TempDir for as long as they
    // use the returned path.
    Testing::makeSmallCoreDataStore(store);
    return store;
}

}  // namespace

// The start stops twice: run() ends at the question, the first answer does the copy and ends at
// the resync notice, and the second answer finishes the start.
TEST_F(LibraryStartup, AnOlderStoreIsTakenOverWhenTheUserSaysSoWithProgressAndTheResyncNotice)
{
    Testing::TempDir folder;
    const std::string store = makeSmallOlderStore(folder);
    const std::string before = Testing::sha256OfFile(store);
    Util::UserDefaults::setString("LibraryLocationBookmark", store);
    {
        Start start;
        start.run();
        ASSERT_FALSE(start.finished);
        ASSERT_FALSE(start.display->titles.empty());
        // The store has a question title of its own, different from the one asked for an older
        // SQLite library.
        EXPECT_EQ(start.display->titles.back(), Util::localizedString("MigrateLib_v2AlertTitle"));
        start.answer(0);
        ASSERT_FALSE(start.finished) << "the start-up waits until the notice is read";
        EXPECT_EQ(start.display->titles.back(), Util::localizedString("MigrateLib_ResyncTitle"));
        // The popup is now the notice. It has a single button, so answer(0) below means OK and no
        // longer "perform".
        ASSERT_TRUE(start.controller->popup);
        EXPECT_EQ(start.controller->popup->buttons, std::vector<std::string>{Util::localizedString("OkButton")});
        start.answer(0);
        ASSERT_TRUE(start.finished);
        EXPECT_TRUE(start.controller->tookOverOlderLibrary);
        // Images, artist, album twice, track, playlists, trashed tracks, plus one: 5 in all.
        const std::vector<std::string> expected = {"0/5", "0/5", "1/5", "2/5", "3/5", "4/5", "4/5", "4/5"};
        // The size test comes first because size() - 2 would wrap around on a shorter string and
        // substr would throw. The slash is part of the match, so "4/5" is kept and "4/15" is not.
        std::vector<std::string> shown;
        for (const auto& p : start.display->progress)
            if (p.size() > 2 && p.substr(p.size() - 2) == "/5") shown.push_back(p);
        // Repeated values are kept and compared, so the three "4/5" at the end must all have been
        // shown.
        EXPECT_EQ(shown, expected);
        std::vector<std::string> told;
        for (const auto& e : start.remote->events())
            if (e.kind == "progress" && e.total == 5) {
                told.push_back(std::to_string(e.current) + "/5");
                EXPECT_EQ(e.frame.substr(0, 1), "U");
            }
        EXPECT_EQ(told, expected);
    }
    Util::UserDefaults::removeValue("LibraryLocationBookmark");
    EXPECT_EQ(Testing::sha256OfFile(store), before);
    // The joins give a row only if the track is linked to both its album and its artist. The empty
    // line at the end is the smart playlist query finding none.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT a.name, al.title, t.title FROM tracks t JOIN albums al USING "
                                                  "(album_id) JOIN tracks_artists USING (track_id) JOIN artists a USING "
                                                  "(artist_id);" + kSmartPlaylists),
              "Ann|Stored|Song\n\n")
        << "no recently added playlist in a library that took one over";
}

// The first pass declines a good store; the second accepts one that was damaged beforehand. Both
// must end in the same fresh library.
TEST_F(LibraryStartup, AnOlderStoreDeclinedOrUnreadableLeavesAFreshStartAndTheStoreAsItWas)
{
    for (const bool unreadable : {false, true}) {
        Testing::TempDir folder;
        const std::string store = makeSmallOlderStore(folder);
        // Done before the hash is taken, so the later comparison checks that the store is left
        // exactly as damaged.
        if (unreadable) std::filesystem::resize_file(store, 3000);
        const std::string before = Testing::sha256OfFile(store);
        Util::UserDefaults::setString("LibraryLocationBookmark", store);
        {
            Start start;
            start.run();
            // The damaged store brings up the question too: the damage only shows once the user
            // agrees to the take-over.
            ASSERT_FALSE(start.finished) << unreadable;
            start.answer(unreadable ? 0 : 1);
            if (unreadable) {
                // The user is told, with the store's place, before the start goes on.
                ASSERT_FALSE(start.finished);
                EXPECT_EQ(start.display->titles.back(), Util::localizedString("MigrateLib_FailedTitle"));
                EXPECT_NE(start.display->texts.back().find(store), std::string::npos) << start.display->texts.back();
                // Only the unreadable pass needs this second answer, for the failure notice. The
                // declined one finished with the first.
                start.answer(0);
            }
            ASSERT_TRUE(start.finished) << unreadable;
            EXPECT_FALSE(start.controller->tookOverOlderLibrary) << unreadable;
            EXPECT_FALSE(start.controller->popup) << unreadable;
            // The resync notice belongs to a take-over that succeeded, so neither pass may show
            // it.
            for (const auto& title : start.display->titles)
                EXPECT_NE(title, Util::localizedString("MigrateLib_ResyncTitle")) << unreadable;
        }
        Util::UserDefaults::removeValue("LibraryLocationBookmark");
        EXPECT_EQ(Testing::sha256OfFile(store), before) << unreadable;
        EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT count(*) FROM tracks;" + kSmartPlaylists),
                  "0\n" + Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n")
            << unreadable;
        // Without this the second pass would start on an existing library and be offered nothing.
        fs::remove(defaultFile());
    }
}

TEST_F(LibraryStartup, AV3LibraryWhoseUpgradeWouldBeRefusedIsAnsweredAsDeclined)
{
    Testing::TempDir folder;
    const std::string v3 = folder.file("Library V3.sqlite");
    std::string archive;
    ASSERT_EQ(Testing::runCommand("/usr/bin/python3 -c \"import plistlib,sys; sys.stdout.write(plistlib.dumps({'$archiver': "
                                  "'NSKeyedArchiver', '$version': 100000, '$top': {'root': plistlib.UID(1)}, "
                                  "'$objects': ['\\$null', 10001]}, fmt=plistlib.FMT_BINARY).hex())\"",
                                  &archive),
              0)
        << archive;
    // The archived value goes in as an X'...' literal, which takes the bytes as hex digits.
    // Besides the preferences the file has only an empty playlists table.
    Testing::sqliteShell(v3, "CREATE TABLE preferences (name TEXT PRIMARY KEY, value BLOB);"
                             "INSERT INTO preferences VALUES ('database_version', X'" + archive + "');"
                             "CREATE TABLE playlists (playlist_id INTEGER PRIMARY KEY, title TEXT, type INTEGER);");
    const std::string before = Testing::sha256OfFile(v3);
    // The file is found through this preference, not through the one that names an older edition's
    // library.
    Util::UserDefaults::setString("DatabaseLocation", v3);
    {
        Start start;
        start.run();
        // Finishing straight from run() shows that the start was settled as if the user had said
        // no, without asking.
        ASSERT_TRUE(start.finished) << "no question: nothing could be taken over";
        EXPECT_FALSE(start.controller->tookOverOlderLibrary);
        for (const auto& title : start.display->titles)
            EXPECT_NE(title, Util::localizedString("MigrateLib_v3AlertTitle"));
    }
    Util::UserDefaults::removeValue("DatabaseLocation");
    EXPECT_EQ(Testing::sha256OfFile(v3), before);
    // The recently added list marks the library as a fresh one, made in the default place and not
    // in the file that the preference names.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), kSmartPlaylists),
              Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
}

}  // namespace TestFile_controller_startup_LibraryTakeOverTest
