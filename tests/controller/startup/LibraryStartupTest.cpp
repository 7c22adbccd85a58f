// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Composition.h"
#include "audio/output/AudioHardware.h"
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "controller/playback/PlaybackController.h"
#include "controller/startup/LibraryStartup.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/BackgroundActivity.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tracks/Track.h"
#include "foundation/log/Log.h"
#include "foundation/util/Strings.h"
#include "foundation/volumes/Bookmark.h"
#include "streaming/metadata/AudioFingerprinter.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "library/predicates/Predicate.h"
#include "tests/controller/startup/LibraryStartupSession.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

namespace TestFile_controller_startup_LibraryStartupTest {

using namespace Corvelane;
namespace fs = std::filesystem;

using Testing::StartupSession::LibraryStartup;
using Testing::StartupSession::Start;

// No library is made beforehand, so this is also a first start, and no sign-in data is stored for
// it.
TEST_F(LibraryStartup, WithEveryServiceSignedOutTheOnlineStartIsQuietAndTheStreamingSettingsExist)
{
    Start start;
    start.run();
    ASSERT_TRUE(start.finished);
    // A popup posted by the sign-ins could still be waiting in the queue; it has to run before the
    // checks below can rule it out.
    Dispatch::MainQueue::instance().runPending();
    // The sign-ins go through the streaming registry the services made.
    ASSERT_TRUE(start.controller->onlineRegistry);
    // A client exists for a service even while nobody is signed in to it.
    EXPECT_TRUE(start.controller->onlineRegistry->client(Streaming::Service::Qobuz));
    // No service has credentials and the radio directory has nothing to sign in to: no popup.
    EXPECT_FALSE(start.controller->popup);
    EXPECT_FALSE(start.controller->currentPopup);
    // A popup may have been shown and closed again by now, so the recorded titles are searched as
    // well.
    for (const auto& title : start.display->titles)
        EXPECT_NE(title, Util::localizedString("ErrorLoginRadioService"));
    // The cast gives null both for a missing object and for one of another type, so the assertion
    // below covers the two.
    const auto settings =
        std::dynamic_pointer_cast<Settings::StreamingSettingsPresenter>(start.controller->streamingSettings);
    ASSERT_TRUE(settings);
    const auto states = settings->snapshot();
    ASSERT_EQ(states->services.size(), 3u);
    for (const auto& state : states->services) EXPECT_FALSE(state.isLoggedIn) << state.name;
}

// The first session ends with its block: the destructor of Start shuts the controller down, and
// only then is the file read from outside and opened by a second session.
TEST_F(LibraryStartup, NewUserGetsALibraryAtTheDefaultPlaceAndASecondStartKeepsIt)
{
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        // This asks that no quit was requested at all; a quit with status 0 would fail here too.
        EXPECT_FALSE(start.quitStatus);
        EXPECT_TRUE(start.display->titles.empty()) << "no dialog on a first start";
        EXPECT_EQ(start.preference("RecomputeSortKeysAtNextStart"), "0");
        ASSERT_TRUE(start.controller->services);
        EXPECT_TRUE(start.controller->services->playbackController->networkDiscoveryStarted);
        ASSERT_TRUE(start.controller->services->audioHardware) << "the program has its device layer";
        EXPECT_EQ(start.controller->services->audioHardware->name(), "ALSA");
        // The start-up phases as the remote heard them (the audio settings' reloads aside).
        std::vector<int> phases;
        for (const auto& event : start.remote->events())
            if (event.kind == "phase") phases.push_back(event.phase);
        ASSERT_GE(phases.size(), 2u);
        // Only the first and the last phase are fixed, so phases may come between them without
        // breaking the test.
        EXPECT_EQ(phases.front(), 2);
        EXPECT_EQ(phases.back(), 3);
        // The sidebar's My Music section has its four entries; the local library follows.
        ASSERT_EQ(start.controller->services->sourceList->entries.size(), 2u);
        EXPECT_EQ(start.controller->services->sourceList->entries[0].children.size(), 4u);
        EXPECT_EQ(start.controller->services->sourceList->entries[1].type, Data::SourceListKind::localLibrary);
        // This is left for the second start, which has to skip the unreadable value and still show
        // the four entries.
        start.controller->preferences->setValue("SourceListShortcuts", "not json");
    }
    ASSERT_TRUE(fs::exists(defaultFile()));
    // The shell ends each row with a line break, hence the one in the expected text. A statement
    // that returns no rows, like the INSERT below, gives empty text.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT value FROM preferences WHERE name='database_version'"), "20200\n");
    // A row added from outside between the sessions: the second start can only find it if it opens
    // this file and does not make a new one.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "INSERT INTO preferences(name, value) VALUES('kept', 'yes')"), "");

    // A new library that took nothing over has its recently added smart playlist, once.
    const std::string smartPlaylists = "SELECT count(*) FROM playlists WHERE type = 1;";
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), smartPlaylists), "1\n");

    {
        Start second;
        second.run();
        ASSERT_TRUE(second.finished);
        EXPECT_EQ(second.preference("kept"), "yes");
        EXPECT_EQ(second.controller->services->sourceList->entries[0].children.size(), 4u)
            << "shortcuts that do not parse are skipped";
    }
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), smartPlaylists), "1\n") << "a second start adds none";
}

// A request for a new place consists of two defaults, the target path and a flag that is 0 for a
// copy and 1 for a move. The next start carries it out and opens the library at its new place in
// the same session.
TEST_F(LibraryStartup, PendingCopyAndMoveAreCarriedOut)
{
    makeLibrary();
    const std::string copyTarget = m_home.dir().file("copy.sqlite");
    Util::UserDefaults::setString("NewDatabaseLocation", copyTarget);
    Util::UserDefaults::setInteger("DatabaseMoveToNewLocation", 0);
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        EXPECT_EQ(start.controller->libraryDatabase->path(), copyTarget);
    }
    EXPECT_TRUE(fs::exists(defaultFile())) << "a copy leaves the old file";
    // The stored location now names the copy, so the move further down starts from the copy and
    // not from the default file.
    EXPECT_EQ(Util::UserDefaults::getString("DatabaseV4Location"), copyTarget);
    // The request is cleared once carried out; left in place, it would still be there for the next
    // start.
    EXPECT_EQ(Util::UserDefaults::getString("NewDatabaseLocation"), "");
    // SQLite answers with the single row "ok" only when it finds nothing wrong, so this shows that
    // the copy is a complete database.
    EXPECT_EQ(Testing::sqliteShell(copyTarget, "PRAGMA integrity_check"), "ok\n");

    const std::string moveTarget = m_home.dir().file("moved.sqlite");
    Util::UserDefaults::setString("NewDatabaseLocation", moveTarget);
    Util::UserDefaults::setInteger("DatabaseMoveToNewLocation", 1);
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        EXPECT_EQ(start.controller->libraryDatabase->path(), moveTarget);
    }
    // The source of the move was the copy made above, and it must be gone from its old path.
    EXPECT_FALSE(fs::exists(copyTarget)) << "a move takes the file along";
    EXPECT_EQ(Util::UserDefaults::getString("DatabaseV4Location"), moveTarget);
}

TEST_F(LibraryStartup, FailedMoveKeepsTheOldFileAndSaysSo)
{
    makeLibrary();
    // The parent folders do not exist, which makes the move fail.
    Util::UserDefaults::setString("NewDatabaseLocation", m_home.dir().file("no/such/folder/lib.sqlite"));
    Util::UserDefaults::setInteger("DatabaseMoveToNewLocation", 1);
    Start start;
    start.run();
    // run() came back because a dialog waits for its answer, not because the start was over.
    ASSERT_FALSE(start.finished);
    ASSERT_FALSE(start.display->titles.empty());
    EXPECT_EQ(start.display->titles.back(), Util::localizedString("DbMoveErrorTitle"));
    // Button 0 accepts the message, and the start then goes on with the old file; answer() pumps
    // until it is finished.
    start.answer(0);
    ASSERT_TRUE(start.finished);
    EXPECT_EQ(start.controller->libraryDatabase->path(), defaultFile());
    // No place of its own was ever stored for the library, so an empty value means that the
    // default place still holds.
    EXPECT_EQ(Util::UserDefaults::getString("DatabaseV4Location"), "");
    // The failed request is dropped as well, or the next start would meet the same error again.
    EXPECT_EQ(Util::UserDefaults::getString("NewDatabaseLocation"), "");
}

// A restore of a backup that the last session did not finish left only its note in the
// library: the next start says that nothing of it was kept, once, and takes the note away.
TEST_F(LibraryStartup, ARestoreCutShortInTheLastSessionIsToldOnce)
{
    makeLibrary();
    // The note is written straight into the closed file, as a session that ended in the middle of
    // a restore would leave it.
    ASSERT_EQ(Testing::sqliteShell(defaultFile(), "INSERT INTO preferences (name, value) VALUES "
                                                  "('UserDataRestoreBegun', '1');"),
              "");
    const std::string title = Util::localizedString("SettingsLocalRestoreTitle");
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        // The message may still be queued when the start reports that it is finished, so the queue
        // is emptied before the counting.
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(std::count(start.display->titles.begin(), start.display->titles.end(), title), 1);
        EXPECT_EQ(std::count_if(start.display->texts.begin(), start.display->texts.end(),
                                [](const std::string& text) { return text.find("nothing of it was kept") != std::string::npos; }),
                  1);
    }
    // The first session has ended with its block, so this reads what the file really holds and not
    // what the session remembers.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT count(*) FROM preferences WHERE name = 'UserDataRestoreBegun';"),
              "0\n");
    Start again;
    again.run();
    ASSERT_TRUE(again.finished);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(std::count(again.display->titles.begin(), again.display->titles.end(), title), 0);
}

// Each case puts something at the default place that cannot be opened as a library. The start must
// stop with a dialog, quit with status 1 and leave the bytes as they were.
TEST_F(LibraryStartup, UnusableFilesStopWithTheOpenErrorAndStayAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        // A file that does not read as a database at all is a library whose header is
        // damaged: it is told as damage, with the way back.
        const char* title = "DbErrorOpenFileTitle";
    };
    // The first case raises the version of a good library to 20300, above the 20200 that this
    // program writes. Only the file of plain 'x' bytes expects the title for damage; the others
    // keep the default title.
    const std::vector<Case> cases = {
        {"newer version",
         [&](const std::string& file) {
             makeLibrary();
             ASSERT_EQ(Testing::sqliteShell(file, "UPDATE preferences SET value = 20300 WHERE name = 'database_version'"), "");
         }},
        {"not a database", [](const std::string& file) { std::ofstream(file) << std::string(4096, 'x'); },
         "DbDamagedTitle"},
        {"a folder", [](const std::string& file) { fs::create_directories(file); }},
    };
    for (const auto& c : cases) {
        // What the case before left is removed, and the folder is made again because writing a
        // file does not create its parent folders.
        fs::remove_all(m_home.dataHome() + "/Corvelane");
        fs::create_directories(m_home.dataHome() + "/Corvelane");
        c.make(defaultFile());
        // A folder has no content to compare, so the text stays empty and the last check is left
        // out for that case.
        const std::string before = fs::is_directory(defaultFile()) ? "" : Testing::readFile(defaultFile());
        Start start;
        start.run();
        EXPECT_FALSE(start.finished) << c.name;
        ASSERT_FALSE(start.display->titles.empty()) << c.name;
        EXPECT_EQ(start.display->titles.back(), Util::localizedString(c.title)) << c.name;
        start.answer(0);
        EXPECT_EQ(start.quitStatus, 1) << c.name;
        // The controller is shut down before the comparison, so that anything written on closing
        // would be noticed too.
        start.controller->shutDown();
        if (!before.empty()) { EXPECT_EQ(Testing::readFile(defaultFile()), before) << c.name << ": file changed"; }
    }
}

TEST_F(LibraryStartup, RequestsForThisStartAreHonouredAndReset)
{
    makeLibrary();
    // REPLACE is needed because the start that made the library may already have stored values
    // under these names.
    ASSERT_EQ(Testing::sqliteShell(defaultFile(), "INSERT OR REPLACE INTO preferences(name, value) VALUES "
                                    "('RecomputeSortKeysAtNextStart', '1'), ('VacuumAtNextStart', '1')"),
              "");
    Start start;
    start.run();
    ASSERT_TRUE(start.finished);
    // Both requests are reset within the session that honours them, so that they are carried out
    // once and not on each start.
    EXPECT_EQ(start.preference("RecomputeSortKeysAtNextStart"), "0");
    EXPECT_NE(start.preference("VacuumAtNextStart"), "1");
    bool sawRecompute = false, sawVacuum = false;
    // The whole list is searched again at each poll, and the two flags keep what was found. The
    // wait ends only when both titles have been shown.
    const auto seen = [&] {
        for (const auto& title : start.display->titles) {
            sawRecompute |= title == Util::localizedString("DbRecomputeSortKeysTitle");
            sawVacuum |= title == Util::localizedString("LibDefragTitle");
        }
        return sawRecompute && sawVacuum;
    };
    // The sort-key pass runs behind the services: its progress shows once it begins.
    Dispatch::MainQueue::instance().runUntil(seen, std::chrono::seconds(60));
    EXPECT_TRUE(sawRecompute);
    EXPECT_TRUE(sawVacuum);
    // Read back from the file, as the next start will.
    start.controller->shutDown();
    // The fixed order by name makes the two rows comparable as one text, each in the shell's form
    // of name|value.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT name, value FROM preferences WHERE name IN "
                                    "('RecomputeSortKeysAtNextStart', 'VacuumAtNextStart') ORDER BY name"),
              "RecomputeSortKeysAtNextStart|0\nVacuumAtNextStart|0\n");
}

// An exception in a task on the main queue has no caller that could catch it for the start. It
// must still end in the open error dialog and a quit with status 1.
TEST_F(LibraryStartup, AReportTaskThatThrowsEndsInTheOpenErrorDialog)
{
    makeLibrary();
    ASSERT_EQ(Testing::sqliteShell(defaultFile(), "INSERT OR REPLACE INTO preferences(name, value) VALUES "
                                    "('RecomputeSortKeysAtNextStart', '1')"),
              "");
    Start start;
    // The sort-key progress display fails as the last report, a task on the main queue,
    // closes it.
    start.display->failNextSplashClose = true;
    // The sort-key pass was requested above, so its progress display opens in this start and its
    // closing is the one that fails. The display fails only once, so later closings work.
    start.run();
    // The services come up first and the pass runs behind them: its last report fails after
    // the start-up finished.
    EXPECT_TRUE(start.finished);
    // This waits for a popup with buttons that is not a progress display, since only such a popup
    // can be answered below.
    Dispatch::MainQueue::instance().runUntil(
        [&] { return start.controller->popup && !start.controller->popup->showsProgress &&
                     !start.controller->popup->buttons.empty(); },
        std::chrono::seconds(60));
    ASSERT_FALSE(start.display->titles.empty());
    EXPECT_EQ(start.display->titles.back(), Util::localizedString("DbErrorOpenFileTitle"));
    start.answer(0);
    EXPECT_EQ(start.quitStatus, 1);
}

TEST_F(LibraryStartup, FailingServicesInitialisationEndsInTheServicesErrorDialog)
{
    makeLibrary();
    // The defragmentation is requested only because its title gives a fixed moment at which to
    // take the library away.
    ASSERT_EQ(Testing::sqliteShell(defaultFile(), "INSERT OR REPLACE INTO preferences(name, value) VALUES "
                                    "('VacuumAtNextStart', '1')"),
              "");
    Start start;
    // The library goes away as the defragmentation begins.
    start.display->onShow = [&](const std::string& title) {
        // The display calls onShow before it records the title, so the database is already closed
        // when the work behind the title begins.
        if (title == Util::localizedString("LibDefragTitle")) start.controller->libraryDatabase->close();
    };
    start.run();
    EXPECT_FALSE(start.finished);
    ASSERT_FALSE(start.display->titles.empty());
    // The library had been opened by then, so the title is that of the failed initialisation and
    // not that of the open error.
    EXPECT_EQ(start.display->titles.back(), Util::localizedString("DbErrorInitializing"));
    start.answer(0);
    EXPECT_EQ(start.quitStatus, 1);
}

// A current library is turned back to an older version by hand, and the start has to upgrade it or
// refuse it. The progress is compared on the local display and at the remote clients alike.
TEST_F(LibraryStartup, UpgradePathsReportEveryStepInOrderOrEndInTheOpenError)
{
    struct Case {
        int version;
        std::vector<std::string> upgradeProgress;  // the splash bar, before the sort keys
        bool opens;
        bool upgradeThrows = false;  // the library goes away as the upgrade starts
    };
    // From 20000 the bar starts at 0/1 and then counts three steps, 0/3 to 3/3; from 20100 only
    // the first 0/1 is fixed. Version 20150 is not upgraded and ends in the open error, as does
    // the last case, whose library is closed during the upgrade.
    const std::vector<Case> cases = {
        {20000, {"0/1", "0/3", "1/3", "2/3", "3/3"}, true},
        {20100, {"0/1"}, true},
        {20150, {"0/1"}, false},
        {20100, {"0/1"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.upgradeThrows ? " with a throwing upgrade" : ""));
        // Each round starts from a newly made library, because the round before changed its tables
        // and its version.
        fs::remove_all(m_home.dataHome() + "/Corvelane");
        makeLibrary();
        // These two tables and the index are missing from the older versions, so they are removed
        // before the version number is lowered.
        std::string sql = "DROP TABLE USER_AUDIO_DEVICES; DROP TABLE MFR_AUDIO_DEVICES; DROP INDEX IF EXISTS tracks_genre;";
        // The oldest version lacks this column too. Its index goes first, since SQLite refuses to
        // drop a column that an index uses.
        if (c.version == 20000) sql += "DROP INDEX IF EXISTS tracks_parent_folder; ALTER TABLE tracks DROP COLUMN parent_folder;";
        sql += "UPDATE preferences SET value = " + std::to_string(c.version) + " WHERE name = 'database_version'";
        ASSERT_EQ(Testing::sqliteShell(defaultFile(), sql), "");

        Start start;
        if (c.upgradeThrows)
            start.display->onShow = [&](const std::string& title) {
                // Closing the database when the splash title appears makes the upgrade behind it
                // throw.
                if (title == Util::localizedString("MigrateLib_splashTitle")) start.controller->libraryDatabase->close();
            };
        start.run();
        // The range below reaches as far as the expected list, so a shorter record must end the
        // test before it is read beyond its end.
        ASSERT_GE(start.display->progress.size(), c.upgradeProgress.size());
        // Only the beginning is compared, because the sort-key pass may add values of its own
        // after the upgrade.
        EXPECT_EQ(std::vector<std::string>(start.display->progress.begin(),
                                           start.display->progress.begin() +
                                               static_cast<std::ptrdiff_t>(c.upgradeProgress.size())),
                  c.upgradeProgress);
        // Remote clients see the same values in the same order.
        std::vector<std::string> remote;
        for (const auto& e : start.remote->events())
            if (e.kind == "progress") remote.push_back(std::to_string(e.current) + "/" + std::to_string(e.total));
        ASSERT_GE(remote.size(), c.upgradeProgress.size());
        EXPECT_EQ(std::vector<std::string>(remote.begin(), remote.begin() + static_cast<std::ptrdiff_t>(c.upgradeProgress.size())),
                  c.upgradeProgress);
        // In the refused cases run() returns at the error dialog, with the start unfinished.
        EXPECT_EQ(start.finished, c.opens);
        if (!c.opens) {
            EXPECT_EQ(start.display->titles.back(), Util::localizedString("DbErrorOpenFileTitle"));
            start.answer(0);
            EXPECT_EQ(start.quitStatus, 1);
        }
    }
}

// The same upgrade from 20100, looked at from its results: what the user saw on the way, and what
// the file holds afterwards.
TEST_F(LibraryStartup, OutdatedFileIsUpgradedBehindAProgressDisplay)
{
    makeLibrary();
    ASSERT_EQ(Testing::sqliteShell(defaultFile(), "DROP TABLE USER_AUDIO_DEVICES; DROP TABLE MFR_AUDIO_DEVICES; "
                                    "DROP INDEX IF EXISTS tracks_genre; "
                                    "UPDATE preferences SET value = 20100 WHERE name = 'database_version'"),
              "");
    Start start;
    start.run();
    ASSERT_TRUE(start.finished);
    EXPECT_EQ(start.preference("RecomputeSortKeysAtNextStart"), "0") << "the upgrade's recompute ran at once";
    // The events are taken while the controller still runs, so nothing from the shutdown is among
    // them.
    const auto events = start.remote->events();
    bool sawUpgradePopup = false;
    for (const auto& e : events)
        sawUpgradePopup |= e.kind == "show" && e.type == Remote::PopupType::ProgressOperation && e.title == Util::localizedString("MigrateLib_splashTitle");
    EXPECT_TRUE(sawUpgradePopup);
    ASSERT_FALSE(start.display->progress.empty());
    EXPECT_EQ(start.display->progress.front(), "0/1");
    // The library is closed first, so that the shell reads the final state of the file.
    start.controller->shutDown();
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT value FROM preferences WHERE name='database_version'"), "20200\n");
    // The three objects dropped above must all be back, each of them once: two tables and one
    // index.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT count(*) FROM sqlite_master WHERE name IN "
                                    "('USER_AUDIO_DEVICES', 'MFR_AUDIO_DEVICES', 'tracks_genre')"),
              "3\n");
}

// A library missing from a place the user chose may be on a disk that is away, so no new one is
// made there before the user agrees.
TEST_F(LibraryStartup, MissingFileAtACustomPlaceAsksFirst)
{
    // The folder "elsewhere" does not exist either, so the start that is allowed to make the
    // library must make the folder too.
    const std::string custom = m_home.dir().file("elsewhere/lib.sqlite");
    Util::UserDefaults::setString("DatabaseV4Location", custom);
    {
        Start start;
        start.run();
        ASSERT_FALSE(start.display->titles.empty());
        EXPECT_EQ(start.display->titles.back(), Util::localizedString("DbErrorOpenFileTitle"));
        start.answer(0);
        // This is the one dialog here whose quit has status 0; the quits after a failure have
        // status 1.
        EXPECT_EQ(start.quitStatus, 0) << "quitting is the user's choice";
        // Nothing may be created at the chosen place while the question is open or after it was
        // declined.
        EXPECT_FALSE(fs::exists(custom));
    }
    {
        Start start;
        start.run();
        // Button 1 agrees to a new library at the chosen place. The stored location has not
        // changed since the first start, so the same question comes again.
        start.answer(1);
        ASSERT_TRUE(start.finished);
        EXPECT_TRUE(fs::exists(custom));
    }
}

// This needs no controller: the playlist is saved straight into a test library, and its stored
// rule is then run as SQL to see which tracks it picks.
TEST(RecentlyAddedPlaylist, ANewLibrarysSmartPlaylistHoldsTheTracksOfTheLastFifteenDays)
{
    Testing::LibraryFile library;
    auto& database = *library.db;
    // 16 and 14 days lie on either side of the limit of fifteen. A track of exactly 15 days is
    // avoided, as the time that passes during the test would decide about it.
    for (const auto& [title, daysAgo] : std::vector<std::pair<std::string, int>>{{"old", 16}, {"recent", 14}, {"today", 0}}) {
        const auto id = Testing::insertTrack(database, title);
        // julianday counts in days, so taking away a whole number moves the date back by that many
        // days.
        Testing::execSql(database, "UPDATE tracks SET added_date = julianday('now') - " + std::to_string(daysAgo) +
                                       " WHERE track_id = " + std::to_string(id));
    }
    ASSERT_TRUE(Data::saveRecentlyAddedPlaylist(database));
    const std::string rule = Testing::queryText(database, "SELECT predicate FROM playlists WHERE type = 1");
    // The values are written into the SQL text itself, so that the shell can run the condition
    // without bound parameters.
    const std::string where = Data::Predicate::toSqlLiteral(Data::Predicate::fromJsonText(rule), "");
    // The library is closed before another process opens the file.
    library.db.reset();

    // The stored row and its rule, read by the sqlite3 shell.
    EXPECT_EQ(Testing::sqliteShell(library.path, "SELECT type, title FROM playlists WHERE type = 1;"),
              "1|" + Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
    EXPECT_EQ(Testing::sqliteShell(library.path, "SELECT title FROM tracks WHERE " + where + " ORDER BY title;"),
              "recent\ntoday\n");
}

namespace {

// Records what the start-up's service callbacks ask of the settings and the playlists panel.
struct RecordingSettingsAndPanel final : Controller::AudioSettingsPresenter, Controller::PlaylistsPanelPresenter {
    // One object plays both presenters, so their calls land in one list and the order between them
    // can be checked.
    void setLockedWhilePlaying(bool locked) override { calls.push_back(locked ? "locked" : "unlocked"); }
    void refreshFromAudioSystem() override { calls.push_back("audio system"); }
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override { calls.push_back("playlists tree"); }
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(LibraryStartup, TheServicesCallbacksReachTheController)
{
    Start start;
    start.run();
    ASSERT_TRUE(start.finished);
    auto recorder = std::make_shared<RecordingSettingsAndPanel>();
    auto& controller = *start.controller;
    // The recorder is put in place after the start has finished, so the calls of the start itself
    // are not in its list.
    controller.audioSettings = recorder;
    controller.services->playlistsPanel = recorder;
    auto& playback = *controller.services->playbackController;
    // The callbacks are called directly, without any sound or sync. Running output locks the audio
    // settings, and its end unlocks them.
    playback.outputRunningCallback(true);
    playback.audioSystemChangedHandler();
    controller.services->iTunesSync->onFirstSyncCompleted();
    playback.outputRunningCallback(false);
    // The whole list is compared, so an extra call or another order fails as well.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"locked", "audio system", "playlists tree", "unlocked"}));
}

TEST_F(LibraryStartup, TheLocalLibrarySettingsStandBehindTheWatchedFolders)
{
    Start start;
    start.run();
    ASSERT_TRUE(start.finished);
    auto& controller = *start.controller;
    // The remote routes find the same object the window is given.
    ASSERT_TRUE(std::dynamic_pointer_cast<Remote::LocalLibrarySettings>(controller.localLibrarySettings));
    auto& sync = *controller.services->folderSync;
    // The start has already sent many events; this count marks where those of the change begin.
    const auto before = start.remote->events().size();
    sync.onSyncStateChanged();
    // Adding the activity and clearing it at once gives two background messages, one with the name
    // and one that is empty.
    const auto id = sync.backgroundMonitor->add(Data::BackgroundActivity::scanning, "Music", nullptr, 0);
    sync.backgroundMonitor->clear(id);
    // The folders are read again off the main thread; the clients hear of them once read. The
    // sound settings' news is the start's device listing's, which on a busy machine ends when
    // it ends: whenever it comes, it is not this change's.
    std::vector<std::string> told;
    // The list is built anew at each poll from the marked place. The wait ends when "settings
    // local" has arrived, the last of the three expected messages.
    const auto toldSince = [&] {
        told.clear();
        // The events are held in one variable because both ends of the loop must come from the
        // same list.
        const auto events = start.remote->events();
        for (auto e = events.begin() + static_cast<std::ptrdiff_t>(before); e != events.end(); ++e)
            if (e->kind != "settings" || (e->text != "audio" && e->text.rfind("audio/", 0) != 0))
                told.push_back(e->kind + " " + e->text);
        return std::find(told.begin(), told.end(), "settings local") != told.end();
    };
    Dispatch::MainQueue::instance().runUntil(toldSince, std::chrono::seconds(30));
    // The second entry ends with a space because the text after the kind is empty once the
    // activity is cleared.
    EXPECT_EQ(told, (std::vector<std::string>{"backgroundTask Scanning Music", "backgroundTask ", "settings local"}));
}

}  // namespace TestFile_controller_startup_LibraryStartupTest

namespace TestFile_controller_startup_LibraryStartupTest {

namespace {

// A library whose one track is a generated FLAC file, left with an identification run
// pending, as a start interrupted in the middle of the run leaves it.
std::string libraryWithPendingRun(const std::string& library, const Testing::TempDir& folder)
{
    const std::string file = folder.file("tone.flac");
    // This function returns a value, so the checks in it are EXPECT, as ASSERT needs a void
    // function. The six seconds of the tone come back as the duration in the request to the
    // service.
    EXPECT_TRUE(Testing::makeSoxTone(file, 44100, 2, 6.0, "-b 16"));
    auto database = std::make_unique<Data::LibraryDatabase>(library);
    // This connection is opened by hand with no start behind it, so its SQL functions are set up
    // here before the track is saved.
    database->registerSqlFunctions();
    database->ensureSqlFunctions();
    Data::Track track(database.get());
    track.title = "tone";
    track.setSortTitle("tone");
    track.locationBookmark = Util::bookmarkForPath(file);
    track.locationDevOrStreamingId = "DEV";
    track.locationRelPath = file;
    EXPECT_TRUE(track.saveSync());
    // This preference is the mark of the unfinished run; the next start finds it and takes the run
    // up again.
    Data::LibraryPreferences(*database).setValue("fingerprintingPostSyncNotCompleted", "1");
    // The library is closed before the return, because the tests then start the program on the
    // same file.
    database->close();
    return file;
}

// Counts places where the text occurs, not lines, so two on one line count as two. The text must
// not be empty, because the search moves on by its length.
std::size_t linesWith(const std::string& log, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

}  // namespace

TEST_F(LibraryStartup, WithoutAMetadataServiceAddressAPendingRunSendsNothingAndSaysSoOnce)
{
    makeLibrary();
    Testing::TempDir folder;
    libraryWithPendingRun(defaultFile(), folder);
    // The server runs, but its address is not given to the program, so any request that reached it
    // would be one too many.
    Testing::RoutedServer server;
    // The token is set so that the log can be searched for it: the message about the missing
    // address must not give it away.
    Util::UserDefaults::setString("OnlineMetadataServiceToken", "secret-token");
    Util::setUpStandardErrorLogging();
    // The capture begins before the start and ends after the block, so the lines written during
    // the shutdown are searched too.
    testing::internal::CaptureStderr();
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        ASSERT_TRUE(start.controller->services->fingerprinter);
        // With no address the run must not even begin, so this is checked at once, without a wait.
        EXPECT_FALSE(start.controller->services->fingerprinter->running());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesWith(log, "no metadata service address"), 1u) << log;
    EXPECT_EQ(linesWith(log, "secret-token"), 0u) << log;
    EXPECT_EQ(server.requestCount(), 0u);
    // The track stays unmarked and the run stays noted as pending, so a later start that has an
    // address can still carry it out.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT mbdata_loaded FROM tracks;"
                                                  "SELECT value FROM preferences WHERE name = 'fingerprintingPostSyncNotCompleted';"),
              "0\n1\n");
}

// The whole way of a resumed run: the track is fingerprinted, a local server answers the lookup,
// and the match is written to the library. The request is compared with the result of a separate
// tool.
TEST_F(LibraryStartup, APendingRunFingerprintsTheTrackAtTheConfiguredServiceAndWritesTheMatch)
{
    makeLibrary();
    Testing::TempDir folder;
    const std::string file = libraryWithPendingRun(defaultFile(), folder);
    Testing::RoutedServer server;
    // The answer offers a single recording, "rec-tone", with a score of 0.95; its id is what the
    // track must hold at the end.
    server.answer("/api/acoustid/lookup", 200,
                  R"({"status": "ok", "results": [{"id": "res-1", "score": 0.95, "recordings": [)"
                  R"({"id": "rec-tone", "duration": 6, "title": "Tone", "artists": [{"id": "a1", "name": "Ann"}],)"
                  R"("releases": [{"id": "rel-1", "title": "Tones", "medium_count": 1,)"
                  R"("mediums": [{"position": 1, "track_count": 4, "tracks": [{"position": 3}]}]}]}]}]})");
    Util::UserDefaults::setString("OnlineMetadataServiceUrl", server.url(""));
    {
        Start start;
        start.run();
        ASSERT_TRUE(start.finished);
        auto service = start.controller->services->fingerprinter;
        ASSERT_TRUE(service);
        // The start does not wait for the fingerprinting, so the test does. Leaving the block
        // earlier would shut the controller down in the middle of the run.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !service->running(); }, std::chrono::minutes(2)));
    }
    const auto requests = server.requests("/api/acoustid/lookup");
    // One track leads to one lookup; a second request would mean that the track was sent twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The fingerprint sent is the peer tool's for the same file.
    std::string expected;
    // Its exit status says 3 even when it prints the fingerprint.
    Testing::runCommand("fpcalc -length 0 -plain " + Testing::shellQuote(file) + " 2>/dev/null", &expected);
    // The tool ends its output with a line break, which is not part of the fingerprint.
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
        expected.pop_back();
    // If the tool is missing or prints nothing, the test stops here and does not compare the
    // request with an empty fingerprint.
    ASSERT_FALSE(expected.empty());
    // The length goes out in whole seconds, and the fingerprint is percent-encoded because it is a
    // value in a form body.
    EXPECT_EQ(requests[0].body, "duration=6&fingerprint=" + Util::percentEncode(expected));
    // No token is set in this test, so no authorization header may be sent.
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
    // The match and its mark are stored and the note of the pending run is deleted, so the next
    // start has no run to resume.
    EXPECT_EQ(Testing::sqliteShell(defaultFile(), "SELECT mbid, mbdata_loaded FROM tracks;"
                                                  "SELECT COUNT(*) FROM preferences WHERE name = 'fingerprintingPostSyncNotCompleted';"),
              "rec-tone|1\n0\n");
}

}  // namespace TestFile_controller_startup_LibraryStartupTest

namespace TestFile_controller_startup_LibraryStartupTest {
namespace {

// The page the named index or table starts at, made unreadable: its page type byte becomes
// one SQLite never writes.
void damagePageOf(const std::string& file, const std::string& name)
{
    // The file must be closed and its changes written into it, since the page is looked up by the
    // shell and then changed behind SQLite's back.
    const std::string root = Testing::sqliteShell(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "';");
    const std::string pageSize = Testing::sqliteShell(file, "PRAGMA page_size;");
    // SQLite counts its pages from 1, so root page 5 with pages of 4096 bytes starts at 4 * 4096 =
    // 16384. The page type is the first byte there; only page 1 has the file header before it.
    const std::int64_t offset = (std::stoll(root) - 1) * std::stoll(pageSize);
    // Opening for both reading and writing keeps the content; opening for writing alone would
    // empty the file.
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(offset);
    bytes.put(static_cast<char>(0x7f));
}

// A part of a text is enough for a match, so messages can be checked without repeating them in
// full.
bool holds(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

}  // namespace

TEST_F(LibraryStartup, AStartAfterWritesCutShortChecksTheFileSaysWhatHappenedAndGoesOn)
{
    makeLibrary();
    // What the last session left when its disk filled up.
    Util::UserDefaults::setString("LibraryWritesUnfinished", "DbWriteFailedDiskFullText");
    {
        Start start;
        start.run();
        ASSERT_FALSE(start.display->titles.empty());
        // The notice has to be the first thing shown, before any other popup of the start.
        EXPECT_EQ(start.display->titles.front(), Util::localizedString("DbUnfinishedWritesTitle"));
        EXPECT_TRUE(holds(start.display->texts, "could not finish writing the library file " + defaultFile() +
                                                    ": its disk was full. The file has been checked and is whole"));
        // The notice may hold the start until it is answered, in which case run() returned early;
        // if the start went on behind it, there is nothing to answer.
        if (!start.finished) start.answer(0);
        EXPECT_TRUE(start.finished);
        EXPECT_FALSE(start.quitStatus);
    }
    // Said once.
    Start again;
    again.run();
    EXPECT_TRUE(again.finished);
    // The first start has taken the mark away, so the same event is not told a second time.
    EXPECT_FALSE(holds(again.display->titles, Util::localizedString("DbUnfinishedWritesTitle")));
}

TEST_F(LibraryStartup, ADamagedLibraryIsToldWithItsPlaceAndTheWayBackAndWrittenNoMore)
{
    // Names what meets the damage first. It decides how the file is damaged, whether the start
    // gets to its end, and from when on the bytes are compared.
    enum class FoundBy { open, check, write };
    struct Case {
        const char* name;
        FoundBy foundBy;
    };
    const std::vector<Case> cases = {
        // SQLite cannot read the file's schema: the open fails.
        {"found by the open", FoundBy::open},
        // The last session's writes were cut short: the start checks the whole file.
        {"found by the start's check", FoundBy::check},
        // Nothing the start reads holds the damaged page: the check of the whole file behind
        // the start finds it, or a write meets it first.
        {"found by a write", FoundBy::write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is removed each time, so that the next library is not made on top of the
        // damaged one.
        fs::remove_all(m_home.dataHome() + "/Corvelane");
        makeLibrary();
        // With writable_schema on, SQLite lets the stored CREATE statement be changed. The cut-off
        // statement cannot be parsed, so the schema fails to load. The other cases leave the
        // schema readable and damage one index page.
        if (c.foundBy == FoundBy::open)
            ASSERT_EQ(Testing::sqliteShell(defaultFile(), "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
                                                          "'CREATE TABLE preferences (' WHERE name = 'preferences' COLLATE NOCASE;"),
                      "");
        else
            damagePageOf(defaultFile(), "albums_mbids");
        const std::string damaged = Testing::readFile(defaultFile());
        // The mark of unfinished writes makes the start check the whole file before it goes on,
        // and so the damaged index page is found at that point.
        if (c.foundBy == FoundBy::check) Util::UserDefaults::setString("LibraryWritesUnfinished", "DbWriteFailedText");
        Start start;
        start.run();
        if (c.foundBy == FoundBy::write) {
            ASSERT_TRUE(start.finished);
            auto database = start.controller->libraryDatabase;
            // A new album's row meets the damaged index.
            EXPECT_THROW(Testing::insertAlbum(*database, "Met the damage"), std::exception);
            // The failed write throws at once, but the user is told through the main queue, which
            // has to be run until the title appears.
            Dispatch::MainQueue::instance().runUntil(
                [&] { return holds(start.display->titles, Util::localizedString("DbDamagedTitle")); },
                std::chrono::seconds(30));
        }
        // In the write case the start succeeded and may have changed the file itself, so the
        // comparison begins only here, once the damage is known. The other cases compare with the
        // bytes from before the start.
        const std::string before = c.foundBy == FoundBy::write ? Testing::readFile(defaultFile()) : damaged;
        ASSERT_TRUE(holds(start.display->titles, Util::localizedString("DbDamagedTitle"))) << (start.display->texts.empty() ? std::string("none") : start.display->texts.back());
        EXPECT_TRUE(holds(start.display->texts, "The library file " + defaultFile() + " is damaged ("));
        EXPECT_TRUE(holds(start.display->texts, "move the damaged file aside (keep it), and start again"));
        EXPECT_TRUE(holds(start.display->texts, "filled again from your music folders"));
        EXPECT_TRUE(holds(start.display->texts, "Back Up (Restore)"));
        if (c.foundBy != FoundBy::write) {
            // Refused before anything was written: the start stops with Quit.
            EXPECT_FALSE(start.finished);
            // The damage is the only thing told; no second popup, such as the general open error,
            // may follow it.
            EXPECT_EQ(start.display->titles.size(), 1u);
            start.answer(0);
            EXPECT_EQ(start.quitStatus, 1);
        } else {
            // Nothing more reaches the file.
            auto database = start.controller->libraryDatabase;
            // This row does not touch the damaged index. It is refused all the same, because the
            // library takes no more writes once damage is known.
            EXPECT_THROW(Testing::execSql(*database, "INSERT INTO preferences (name, value) VALUES ('later', '1')"),
                         std::exception);
        }
        // Closing could still write to the file, so the controller is shut down before the bytes
        // are compared.
        start.controller->shutDown();
        // The comparison is made inside EXPECT_TRUE so that a failure does not print two whole
        // database files.
        EXPECT_TRUE(Testing::readFile(defaultFile()) == before) << "the damaged file was written";
    }
}

}  // namespace TestFile_controller_startup_LibraryStartupTest
