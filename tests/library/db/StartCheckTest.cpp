// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the whole file before the first write: a write asked while it runs waits for
// it; on a whole file it is then made, on a damaged one it is refused and the file stays byte
// for byte as the damage left it, with the damage said. Without a write the check begins once
// it is let run, and reads at the scheduler's idle policy: as the system's own view of the
// process's threads shows it.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/ThreadsSeen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_library_db_StartCheckTest {
namespace {

using Data::LibraryDatabase;

// Overwrites the whole page of table `name`'s root with other bytes.
void overwriteRootPage(const std::string& path, const std::string& name)
{
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        LibraryDatabase db(path);
        page = queryInt(db, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'");
        pageSize = queryInt(db, "PRAGMA page_size");
        db.close();
    }
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// Fills the library with `tracks` tracks and closes it.
void fillAndClose(LibraryFile& library, int tracks)
{
    inOneTransaction(*library.db, [&] {
        for (int n = 0; n < tracks; ++n)
            insertTrack(*library.db, "Song " + std::to_string(n), std::nullopt, 0,
                        "Music/" + std::to_string(n) + ".flac");
    });
    library.db->close();
}

// A new library of `tracks` tracks as fillAndClose leaves it, closed: the fill is made once for
// the process and each caller gets a copy of its file, where the cases' own fills (of 20,000
// tracks in some) took most of their time.
void filledAndClosed(LibraryFile& library, int tracks)
{
    static std::mutex mutex;
    static std::map<int, std::string> kept;
    static TempDir folder;
    std::string made;
    {
        std::lock_guard lock(mutex);
        auto found = kept.find(tracks);
        if (found == kept.end()) {
            LibraryFile filled;
            fillAndClose(filled, tracks);
            const std::string path = folder.file(std::to_string(tracks) + ".sqlite");
            std::filesystem::copy_file(filled.path, path);
            found = kept.emplace(tracks, path).first;
        }
        made = found->second;
    }
    library.db->close();
    // Whatever the closed connection left beside its file belongs to the file copied over.
    for (const char* beside : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(library.path + beside);
    std::filesystem::copy_file(made, library.path, std::filesystem::copy_options::overwrite_existing);
}

// The check's answer as its completion gives it on the database thread.
// A write of a table the damage is not in: whether the library made it (a damaged file's
// writes are refused).
bool writeAfterTheCheck(LibraryDatabase& db)
{
    try {
        execSql(db, "INSERT INTO preferences (name, value) VALUES ('after the check', '1')");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

struct Answer {
    std::function<void(const std::string&)> completion()
    {
        return [this](const std::string& given) {
            std::lock_guard lock(mutex);
            result = given;
        };
    }
    bool given() const
    {
        std::lock_guard lock(mutex);
        return !result.empty();
    }
    std::string text() const
    {
        std::lock_guard lock(mutex);
        return result;
    }
    mutable std::mutex mutex;
    std::string result;
};

struct Case {
    const char* name;
    bool damaged;
};

class StartCheck : public testing::TestWithParam<Case> {};

TEST_P(StartCheck, TheFirstWriteWaitsForTheCheckAndADamagedFileIsNeverWritten)
{
    LibraryFile library;
    filledAndClosed(library, 2000);
    // The trash's table: nothing below reads it but the check.
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    const std::string before = readFile(library.path);

    LibraryDatabase db(library.path);
    std::mutex mutex;
    std::string checked;
    std::atomic<int> toldFailure{0};
    db.setFileFailureListener([&](int failure) { toldFailure = failure; });
    db.checkFileBeforeFirstWrite([&](const std::string& result) {
        std::lock_guard lock(mutex);
        checked = result;
    });
    // At once, while the check runs: a write of a table the damage is not in.
    const bool wrote = writeAfterTheCheck(db);
    // The check's answer comes in a task of its own.
    Dispatch::MainQueue::instance().runUntil(
        [&] {
            db.runSync([] {});
            std::lock_guard lock(mutex);
            return !checked.empty();
        },
        std::chrono::seconds(30));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(checked == "ok", !GetParam().damaged) << checked;
    }
    EXPECT_EQ(wrote, !GetParam().damaged);
    if (GetParam().damaged) {
        EXPECT_EQ(db.fileFailure(), Platform::SqliteCode::Corrupt);
        EXPECT_EQ(toldFailure.load(), Platform::SqliteCode::Corrupt);
        EXPECT_NE(db.damageFound(), "");
        EXPECT_THROW(execSql(db, "INSERT INTO preferences (name, value) VALUES ('later', '1')"), std::exception);
    } else {
        EXPECT_EQ(db.fileFailure(), Platform::SqliteCode::Ok);
        EXPECT_EQ(queryText(db, "SELECT value FROM preferences WHERE name = 'after the check'"), "1");
    }
    db.close();
    if (GetParam().damaged) {
        EXPECT_TRUE(readFile(library.path) == before) << "the damaged file was written to";
    }
}

// Without a write waiting, the check reads nothing until it is let run (the window's first
// frame shown): its answer comes only then.
TEST(StartCheckRelease, WithoutAWriteTheCheckBeginsOnlyOnceLetRun)
{
    LibraryFile library;
    filledAndClosed(library, 200);
    LibraryDatabase db(library.path);
    std::mutex mutex;
    std::string checked;
    db.checkFileBeforeFirstWrite([&](const std::string& result) {
        std::lock_guard lock(mutex);
        checked = result;
    });
    const auto answered = [&] {
        db.runSync([] {});
        std::lock_guard lock(mutex);
        return !checked.empty();
    };
    // Reads go on meanwhile; a check of 200 rows that had begun would long have answered.
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks"), 200);
    EXPECT_FALSE(Dispatch::MainQueue::instance().runUntil(answered, std::chrono::seconds(2)));
    db.letStartCheckRun();
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(answered, std::chrono::seconds(30)));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(checked, "ok");
    }
    // The writes that waited for it go through once it is over.
    execSql(db, "INSERT INTO preferences (name, value) VALUES ('after the check', '1')");
    EXPECT_EQ(queryText(db, "SELECT value FROM preferences WHERE name = 'after the check'"), "1");
    db.close();
}

// A library closed before its check was let run closes without reading the file through.
TEST(StartCheckRelease, ALibraryClosedBeforeItsCheckRanClosesAndTellsNothing)
{
    LibraryFile library;
    library.db->close();
    LibraryDatabase db(library.path);
    bool told = false;
    db.checkFileBeforeFirstWrite([&](const std::string&) { told = true; });
    db.close();
    EXPECT_FALSE(told);
    EXPECT_EQ(db.damageFound(), "");
}

// The check reads the whole file while the window is busiest: let run while the window keeps
// asking, it waits, and answers once the window has been quiet a while.
TEST(StartCheckRelease, TheCheckWaitsWhileTheWindowKeepsAskingAndAnswersOnceItIsQuiet)
{
    LibraryFile library;
    filledAndClosed(library, 200);
    LibraryDatabase db(library.path);
    // Quiet once the window has asked nothing for a second (a loaded machine may hold the asking
    // loop back for a while); no limit to the wait within the test.
    db.setBackgroundGiveWay(std::chrono::seconds(1), std::chrono::minutes(5));
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    const auto answered = [&] { return answer.given(); };
    db.letStartCheckRun();
    // The window asks every few milliseconds for a second: a check of 200 rows that had begun
    // would long have answered.
    EXPECT_FALSE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            db.runSync([] {});
            return answered();
        },
        std::chrono::seconds(1)));
    // Quiet, without a task asked, the answer comes.
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(answered, std::chrono::seconds(30)));
    EXPECT_EQ(answer.text(), "ok");
    db.close();
}

// Beside a window that never stops asking, the check stops each time the window asks while it
// reads and begins anew, a bounded number of times, and still ends with the file's own answer:
// "ok" for a whole file, the damage for a damaged one.
TEST_P(StartCheck, ACheckStoppedForTheWindowBeginsAnewAndStillFindsWhatTheFileHolds)
{
    LibraryFile library;
    filledAndClosed(library, 20000);
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    LibraryDatabase db(library.path);
    db.setBackgroundGiveWay(std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    db.letStartCheckRun();
    // The window asks without a pause, far more often than the check of 20,000 rows could end
    // between two asks: a check that never ran through would never answer.
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            for (int n = 0; n < 1000; ++n)
                db.runSync([] {});
            return answer.given();
        },
        std::chrono::seconds(60)));
    if (GetParam().damaged) {
        EXPECT_NE(answer.text(), "ok");
        EXPECT_NE(answer.text(), "Unknown error");
    } else {
        EXPECT_EQ(answer.text(), "ok");
    }
    EXPECT_EQ(db.damageFound() != "", GetParam().damaged);
    db.close();
}

// Let run without a write waiting, the check reads on a thread at the idle policy, which a core
// any other thread wants is taken from at once, and answers with what the file holds. The
// window asks nothing meanwhile: an ask would stop the reading.
TEST_P(StartCheck, LetRunItReadsAtTheIdlePolicyAndFindsWhatTheFileHolds)
{
    LibraryFile library;
    filledAndClosed(library, 20000);
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    LibraryDatabase db(library.path);
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    ASSERT_FALSE(aThreadAtIdle());
    db.letStartCheckRun();
    const auto looked = lookUntil([] { return aThreadAtIdle(); }, [&] { return answer.given(); });
    EXPECT_TRUE(looked.done);
    EXPECT_TRUE(looked.seen) << "no thread read at the idle policy";
    EXPECT_EQ(answer.text() == "ok", !GetParam().damaged) << answer.text();
    EXPECT_EQ(db.damageFound() != "", GetParam().damaged);
    // The reading's thread is gone with it.
    EXPECT_FALSE(aThreadAtIdle());
    db.close();
}

// A write that comes from another thread while the check reads at the idle policy waits for the
// check's answer, and is made on a whole file and refused on a damaged one, which stays byte for
// byte as the damage left it.
TEST_P(StartCheck, AWriteThatComesWhileItReadsAtTheIdlePolicyStillWaitsForItsAnswer)
{
    LibraryFile library;
    filledAndClosed(library, 20000);
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    const std::string before = readFile(library.path);
    LibraryDatabase db(library.path);
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    db.letStartCheckRun();
    ASSERT_TRUE(lookUntil([] { return false; }, [&] { return aThreadAtIdle() || answer.given(); }).done);
    // From another thread, as the synchronisation writes: the main thread's asks would stop
    // the reading for the window.
    bool wrote = false;
    std::thread([&] { wrote = writeAfterTheCheck(db); }).join();
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answer.given(); }, std::chrono::seconds(60)));
    EXPECT_EQ(wrote, !GetParam().damaged);
    EXPECT_EQ(answer.text() == "ok", !GetParam().damaged) << answer.text();
    db.close();
    if (GetParam().damaged) {
        EXPECT_TRUE(readFile(library.path) == before) << "the damaged file was written to";
    }
}

// A reading at the idle policy that a busy machine starves stops once it has read for longer
// than an idle reading may, and the check begins anew at the background priority, which gets
// a share of a busy core: it still ends, with what the file holds. Here an idle reading may
// not read at all.
TEST_P(StartCheck, AReadingTheIdlePolicyStarvesBeginsAnewAtTheBackgroundPriority)
{
    LibraryFile library;
    filledAndClosed(library, 20000);
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    LibraryDatabase db(library.path);
    db.setStartCheckIdleLongest(std::chrono::milliseconds(0));
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    const auto before = threadIdsNow();
    ASSERT_FALSE(aThreadAtBackgroundNice(before));
    db.letStartCheckRun();
    const auto looked = lookUntil([&] { return aThreadAtBackgroundNice(before); }, [&] { return answer.given(); });
    EXPECT_TRUE(looked.done);
    EXPECT_TRUE(looked.seen) << "no thread read at the background priority";
    EXPECT_EQ(answer.text() == "ok", !GetParam().damaged) << answer.text();
    EXPECT_EQ(db.damageFound() != "", GetParam().damaged);
    db.close();
}

// Each way the start's own work (the synchronisation, the watcher, a list's place, the
// background passes) hands the library a task, on a whole and on a damaged file.
enum class Way { SyncFromAThread, LaterFromAThread, AsyncFromAThread, InBackground, BehindFromMain, ListPlace };

struct WayCase {
    const char* name;
    Way way;
    bool damaged;
};

class WriteDuringTheCheck : public testing::TestWithParam<WayCase> {};

// A write handed over while the check has not answered waits in its queue, not on the database
// thread: the window's reads asked after it are answered while the check still gives way to the
// window, with the write not yet made. Once the check answers, the write is made on a whole file
// and refused on a damaged one, which stays byte for byte as the damage left it.
TEST_P(WriteDuringTheCheck, WaitsInItsQueueWhileTheWindowsReadsGoOnAndADamagedFileIsNeverWritten)
{
    LibraryFile library;
    filledAndClosed(library, 2000);
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    const std::string before = readFile(library.path);

    LibraryDatabase db(library.path);
    // The check gives way to the window for as long as the test wants it to: it answers only
    // once the times are set short again below.
    db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::hours(1));
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks"), 2000);
    db.letStartCheckRun();

    std::atomic<bool> began{false};
    std::atomic<int> made{-1};
    std::atomic<bool> answeredFirst{false};
    const auto write = [&] {
        began = true;
        answeredFirst = answer.given();
        made = writeAfterTheCheck(db) ? 1 : 0;
    };
    std::thread other;
    // On a thread at the background priority, as the start's synchronisation and the watcher
    // hand their work over.
    const auto fromAThread = [&](std::function<void()> handOver) {
        other = std::thread([handOver = std::move(handOver)] { Platform::runAtBackgroundPriority(handOver); });
    };
    switch (GetParam().way) {
    case Way::SyncFromAThread: fromAThread([&] { db.runSync(write); }); break;
    case Way::LaterFromAThread: fromAThread([&] { db.runLater(write).wait(); }); break;
    case Way::AsyncFromAThread: fromAThread([&] { db.runAsync(write); }); break;
    case Way::InBackground: fromAThread([&] { db.runInBackground(write); }); break;
    case Way::BehindFromMain: db.runBehind(write); break;
    case Way::ListPlace:
        ASSERT_TRUE(db.keepListPlace(1, {1, 40}, [&](std::int64_t, LibraryDatabase::ListPlace) { write(); }));
        break;
    }
    // Handed over (a list's place after its delay): queued, or already begun.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return began || db.queuedTaskCount() > 0; },
                                                         std::chrono::seconds(30)));
    // The window's reads, as a page opened now makes them: each answered before the write is
    // made and before the check has answered.
    for (int read = 0; read < 5; ++read) {
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks WHERE rowid > " + std::to_string(read)), 2000 - read);
        EXPECT_EQ(made.load(), -1) << "a read waited for the write, which waited for the check";
        EXPECT_FALSE(answer.given()) << "a read waited for the check's end";
    }
    EXPECT_FALSE(began.load());

    db.setBackgroundGiveWay(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answer.given() && made.load() != -1; },
                                                         std::chrono::seconds(60)));
    if (other.joinable()) other.join();
    EXPECT_EQ(answer.text() == "ok", !GetParam().damaged) << answer.text();
    // The answer came first: a damaged file refused writes before the write was tried.
    EXPECT_TRUE(answeredFirst.load());
    EXPECT_EQ(made.load(), GetParam().damaged ? 0 : 1);
    if (!GetParam().damaged) {
        EXPECT_EQ(queryText(db, "SELECT value FROM preferences WHERE name = 'after the check'"), "1");
    }
    db.close();
    if (GetParam().damaged) {
        EXPECT_TRUE(readFile(library.path) == before) << "the damaged file was written to";
    }
}

// The pages read on the pool's threads, at the window's priority: such a read is answered while
// the check has not, and is not held with the start's work.
TEST(StartCheckRelease, AReadOfAThreadAtTheWindowsPriorityIsAnsweredWhileTheCheckGivesWay)
{
    LibraryFile library;
    filledAndClosed(library, 2000);
    LibraryDatabase db(library.path);
    db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::hours(1));
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    db.runSync([] {});
    db.letStartCheckRun();
    std::atomic<std::int64_t> counted{-1};
    std::thread reader([&] { counted = queryInt(db, "SELECT count(*) FROM tracks"); });
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return counted.load() != -1; }, std::chrono::seconds(30)));
    reader.join();
    EXPECT_EQ(counted.load(), 2000);
    EXPECT_FALSE(answer.given());
    db.close();
}

// A write that waited for the check and, once it answered, meets a read lock another connection
// of the file still holds (a reader opened before the write began, as another program or a
// backup reads the library) waits for it a while, as a write meets such a lock at any time:
// made once the reader ends within the bound, refused with the file's own words past it, and
// what was stored before is kept either way.
TEST(StartCheckRelease, AWriteThatWaitedForTheCheckWaitsForAReaderThatOutlastsIt)
{
    struct Held {
        const char* name;
        // How long the other reader holds its lock once the check has answered.
        std::chrono::milliseconds after;
        bool made;
    };
    for (const Held& held : {Held{"let go with the check", std::chrono::milliseconds(0), true},
                             Held{"held 40 ms past the check", std::chrono::milliseconds(40), true},
                             Held{"held 1.5 s past the check", std::chrono::milliseconds(1500), true},
                             Held{"held past the bound", std::chrono::milliseconds(8000), false}}) {
        SCOPED_TRACE(held.name);
        LibraryFile library;
        filledAndClosed(library, 2000);
        LibraryDatabase db(library.path);
        Answer answer;
        const std::set<int> before = threadIdsNow();
        db.checkFileBeforeFirstWrite(answer.completion());
        // The check's own thread, which ends with the check.
        std::set<int> checking;
        for (const int id : threadIdsNow())
            if (!before.count(id)) checking.insert(id);
        ASSERT_FALSE(checking.empty());
        const auto checkOver = [&] {
            for (const int id : threadIdsNow())
                if (checking.count(id)) return false;
            return true;
        };
        // Another connection of the file reads, and keeps its read open.
        Platform::SqliteConnection reader;
        ASSERT_EQ(reader.openReadOnlyForOneThread(library.path), Platform::SqliteCode::Ok);
        ASSERT_EQ(reader.execIgnoringResult("BEGIN"), Platform::SqliteCode::Ok);
        ASSERT_EQ(reader.execIgnoringResult("SELECT count(*) FROM tracks"), Platform::SqliteCode::Ok);
        std::atomic<int> wrote{-1};
        std::thread writer([&] { wrote = writeAfterTheCheck(db) ? 1 : 0; });
        db.letStartCheckRun();
        // The write's task waits for the check on the database thread, where the check's answer
        // comes behind it: the check's end is seen by its thread's.
        ASSERT_TRUE(lookUntil([] { return false; }, checkOver).done);
        if (held.after.count() > 0)
            Dispatch::MainQueue::instance().runUntil([&] { return wrote.load() != -1; }, held.after);
        reader.execIgnoringResult("COMMIT");
        reader.close();
        writer.join();
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answer.given(); }, std::chrono::seconds(60)));
        EXPECT_EQ(answer.text(), "ok");
        EXPECT_EQ(wrote.load(), held.made ? 1 : 0);
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks"), 2000);
        EXPECT_EQ(queryText(db, "SELECT count(*) FROM preferences WHERE name = 'after the check'"),
                  held.made ? "1" : "0");
        db.close();
    }
}

// A setting stored while the check has not answered (a page left in the first second stores
// how it was left) does not wait for it: the store returns at once, the setting reads back
// as stored, the window's reads go on, and the file holds it only once the check has answered:
// on a whole file; a damaged one stays byte for byte as the damage left it.
TEST_P(StartCheck, ASettingStoredDuringTheCheckIsHeldReadBackAndWrittenOnlyOnceTheCheckAnswers)
{
    LibraryFile library;
    filledAndClosed(library, 2000);
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    const std::string before = readFile(library.path);
    LibraryDatabase db(library.path);
    db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::hours(1));
    Answer answer;
    db.checkFileBeforeFirstWrite(answer.completion());
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks"), 2000);
    db.letStartCheckRun();
    {
        Data::LibraryPreferences preferences(db);
        preferences.setValue("LibraryAlbumCollectionCollapsedGroups", "[\"A\"]");
        EXPECT_FALSE(answer.given()) << "the store waited for the check";
        EXPECT_EQ(preferences.getValue("LibraryAlbumCollectionCollapsedGroups"), "[\"A\"]");
        // A later value replaces the held one.
        preferences.setValue("LibraryAlbumCollectionCollapsedGroups", "[\"B\"]");
        EXPECT_EQ(preferences.getValue("LibraryAlbumCollectionCollapsedGroups"), "[\"B\"]");
        EXPECT_EQ(queryText(db, "SELECT count(*) FROM preferences WHERE name = 'LibraryAlbumCollectionCollapsedGroups'"),
                  "0");
        EXPECT_FALSE(answer.given());
        db.setBackgroundGiveWay(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return answer.given() && db.queuedTaskCount() == 0; }, std::chrono::seconds(60)));
        db.runSync([] {});
        EXPECT_EQ(answer.text() == "ok", !GetParam().damaged) << answer.text();
        EXPECT_EQ(queryText(db, "SELECT value FROM preferences WHERE name = 'LibraryAlbumCollectionCollapsedGroups'"),
                  GetParam().damaged ? "" : "[\"B\"]");
    }
    db.close();
    if (GetParam().damaged) {
        EXPECT_TRUE(readFile(library.path) == before) << "the damaged file was written to";
    }
}

// A quit in the first second, after a setting was stored while the check ran: the close lets
// the check read through, and the setting is in the file at the next start.
TEST(StartCheckRelease, ASettingHeldForTheCheckIsWrittenByAClose)
{
    LibraryFile library;
    filledAndClosed(library, 2000);
    {
        LibraryDatabase db(library.path);
        db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::hours(1));
        Answer answer;
        db.checkFileBeforeFirstWrite(answer.completion());
        db.runSync([] {});
        db.letStartCheckRun();
        Data::LibraryPreferences preferences(db);
        preferences.setValue("LibrarySavedNavigationHistory", "[]");
        EXPECT_FALSE(answer.given());
        db.close();
    }
    LibraryDatabase again(library.path);
    EXPECT_EQ(queryText(again, "SELECT value FROM preferences WHERE name = 'LibrarySavedNavigationHistory'"), "[]");
    again.close();
}

// The record of each library page a first visit makes or reads: the sidebar's rows of the
// library, its rule-based views, the favourites and the history.
struct PageRecord {
    const char* name;
    Data::PlaylistType type;
    std::function<Data::Playlist(LibraryDatabase&)> make;
    // Its title, description and rule are written again when they changed.
    bool rewritten;
};

std::vector<PageRecord> pageRecords()
{
    using Data::Playlist;
    using Kind = Data::LocalSpecialPlaylistKind;
    using Type = Data::PlaylistType;
    const auto special = [](Kind kind) {
        return [kind](LibraryDatabase& db) { return Playlist::localSpecialPlaylists(kind, db); };
    };
    return {
        {"Tracks", Type::localLibrary, [](LibraryDatabase& db) { return Playlist::localLibrary(db, 1); }, false},
        {"Albums", Type::localLibrary, [](LibraryDatabase& db) { return Playlist::localLibrary(db, 2); }, false},
        {"Artists", Type::localLibrary, [](LibraryDatabase& db) { return Playlist::localLibrary(db, 4); }, false},
        {"Favorites", Type::localFavorites, [](LibraryDatabase& db) { return Playlist::localFavorites(db); }, false},
        {"History", Type::history, [](LibraryDatabase& db) { return Playlist::history(db); }, false},
        {"HiRes", Type::localHires, special(Kind::hires), true},
        {"Mqa", Type::localMqa, special(Kind::mqa), true},
        {"Dsd", Type::localDsd, special(Kind::dsd), true},
        {"RecentlyAdded", Type::localRecentlyAdded, special(Kind::recentlyAdded), true},
        {"CdQuality", Type::localCdQuality, special(Kind::cdQuality), true},
    };
}

// What the file holds of the record before the start: nothing (its first visit), the row as a
// visit makes it, or a rule-based view's row under an older title.
enum class Stored { Nothing, AsMade, OlderTitle };

struct PageCase {
    std::string name;
    std::size_t record;
    Stored stored;
    bool damaged;
};

class PageRecordDuringTheCheck : public testing::TestWithParam<PageCase> {};

// A page opened while the check has not answered gets its record at once, with an id, and
// reads it back by that id, the same on a second visit; nothing is written to the file until
// the check has answered. Then a whole file holds the row under that id as the page knew it; a
// damaged one stays byte for byte as the damage left it.
TEST_P(PageRecordDuringTheCheck, IsGivenAtOnceAndWrittenOnlyOnceTheCheckAnswers)
{
    const PageRecord kind = pageRecords()[GetParam().record];
    LibraryFile library;
    filledAndClosed(library, 2000);
    library.db = std::make_unique<LibraryDatabase>(library.path);
    if (GetParam().stored != Stored::Nothing) {
        const auto made = kind.make(*library.db);
        ASSERT_TRUE(made.playlistId);
        if (GetParam().stored == Stored::OlderTitle)
            execSql(*library.db, "UPDATE playlists SET title = 'An older title', description = NULL WHERE playlist_id = "
                                     + std::to_string(*made.playlistId));
    }
    // A playlist of the user's, past which a row made now is numbered.
    execSql(*library.db, "INSERT INTO playlists (title, type) VALUES ('Mine', 0)");
    library.db->close();
    if (GetParam().damaged)
        overwriteRootPage(library.path, "TRASHED_TRACKS");
    const std::string before = readFile(library.path);
    std::optional<std::int64_t> id;
    std::string title;
    {
        LibraryDatabase db(library.path);
        db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::hours(1));
        Answer answer;
        db.checkFileBeforeFirstWrite(answer.completion());
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks"), 2000);
        db.letStartCheckRun();

        const Data::Playlist record = kind.make(db);
        EXPECT_FALSE(answer.given()) << "the page's record waited for the check";
        ASSERT_TRUE(record.playlistId);
        id = record.playlistId;
        title = record.title;
        EXPECT_EQ(record.type, kind.type);
        Data::Playlist read(&db);
        ASSERT_TRUE(read.reload(*id));
        EXPECT_EQ(read.type, kind.type);
        EXPECT_EQ(read.title, record.title);
        EXPECT_EQ(read.predicateText.has_value(), record.predicateText.has_value());
        EXPECT_EQ(kind.make(db).playlistId, id) << "a second visit made a second row";
        EXPECT_FALSE(answer.given());
        EXPECT_TRUE(readFile(library.path) == before) << "written before the check answered";

        // The page's record saved now (a place kept by hand), which waits for the check as every
        // write of the window does: what it saved is what the file holds afterwards.
        Data::Playlist saved = record;
        saved.viewScrollPosition = 7;
        EXPECT_EQ(saved.save(), !GetParam().damaged);
        // A playlist the user makes now is written before the page's row too: it takes an id of
        // its own all the same.
        Data::Playlist mine(&db);
        mine.title = "Made Meanwhile";
        EXPECT_EQ(mine.save(), !GetParam().damaged);
        if (mine.playlistId) {
            EXPECT_NE(*mine.playlistId, *id);
        }
        db.setBackgroundGiveWay(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return answer.given() && db.queuedTaskCount() == 0; }, std::chrono::seconds(60)));
        db.runSync([] {});
        EXPECT_EQ(answer.text() == "ok", !GetParam().damaged) << answer.text();
        db.close();
    }
    if (GetParam().damaged) {
        EXPECT_TRUE(readFile(library.path) == before) << "the damaged file was written to";
        return;
    }
    // Read by the sqlite3 shell: one row of the kind, under the id the page was given, with
    // the title it showed; the user's playlist as it was.
    const std::string type = std::to_string(static_cast<int>(kind.type));
    EXPECT_EQ(sqliteShell(library.path, "SELECT playlist_id, title FROM playlists WHERE type = " + type
                                            + (kind.type == Data::PlaylistType::localLibrary
                                                   ? " AND title = '" + title + "'"
                                                   : std::string())),
              std::to_string(*id) + "|" + title + "\n");
    EXPECT_EQ(sqliteShell(library.path, "SELECT view_scroll_position FROM playlists WHERE playlist_id = "
                                            + std::to_string(*id)),
              "7\n");
    EXPECT_EQ(sqliteShell(library.path, "SELECT count(*) FROM playlists WHERE title = 'Mine' AND type = 0"), "1\n");
    EXPECT_EQ(sqliteShell(library.path, "SELECT count(*) FROM playlists WHERE title = 'Made Meanwhile' AND type = 0 "
                                        "AND playlist_id <> " + std::to_string(*id)),
              "1\n");
}

std::vector<PageCase> pageCases()
{
    std::vector<PageCase> cases;
    const auto records = pageRecords();
    for (std::size_t n = 0; n < records.size(); ++n) {
        std::vector<std::pair<const char*, Stored>> states = {{"FirstVisit", Stored::Nothing},
                                                               {"Stored", Stored::AsMade}};
        if (records[n].rewritten) states.push_back({"UnderAnOlderTitle", Stored::OlderTitle});
        for (const auto& [state, stored] : states)
            for (const bool damaged : {false, true})
                cases.push_back({std::string(records[n].name) + state + (damaged ? "Damaged" : "Whole"), n, stored,
                                 damaged});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageRecordDuringTheCheck, testing::ValuesIn(pageCases()),
                         [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

std::vector<WayCase> writeCases()
{
    const std::pair<const char*, Way> ways[] = {
        {"SyncFromAThread", Way::SyncFromAThread}, {"LaterFromAThread", Way::LaterFromAThread},
        {"AsyncFromAThread", Way::AsyncFromAThread}, {"InBackground", Way::InBackground},
        {"BehindFromMain", Way::BehindFromMain},    {"ListPlace", Way::ListPlace},
    };
    static std::vector<std::string> names;
    std::vector<WayCase> cases;
    names.reserve(std::size(ways) * 2);
    for (const auto& [name, way] : ways) {
        for (const bool damaged : {false, true}) {
            names.push_back(std::string(name) + (damaged ? "Damaged" : "Whole"));
            cases.push_back({names.back().c_str(), way, damaged});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, WriteDuringTheCheck, testing::ValuesIn(writeCases()),
                         [](const testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Files, StartCheck, testing::Values(Case{"Whole", false}, Case{"Damaged", true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_library_db_StartCheckTest
}  // namespace Corvelane::Testing
