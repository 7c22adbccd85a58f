// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the whole file before the first write: a write asked while it runs waits for
// it; on a whole file it is then made, on a damaged one it is refused and the file stays byte
// for byte as the damage left it, with the damage said. Without a write the check begins once
// it is let run, and reads at the scheduler's idle policy: as the system's own view of the
// process's threads shows it.

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/ThreadsSeen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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
    fillAndClose(library, 2000);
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
    fillAndClose(library, 200);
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
    fillAndClose(library, 200);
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
    fillAndClose(library, 20000);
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
    fillAndClose(library, 20000);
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

// A write that comes while the check reads at the idle policy stops that reading: the check
// begins anew at once at its own priority, the write waits for it, and is made on a whole file
// and refused on a damaged one, which stays byte for byte as the damage left it.
TEST_P(StartCheck, AWriteThatComesWhileItReadsAtTheIdlePolicyStillWaitsForItsAnswer)
{
    LibraryFile library;
    fillAndClose(library, 20000);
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
    fillAndClose(library, 20000);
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

INSTANTIATE_TEST_SUITE_P(Files, StartCheck, testing::Values(Case{"Whole", false}, Case{"Damaged", true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_library_db_StartCheckTest
}  // namespace Corvelane::Testing
