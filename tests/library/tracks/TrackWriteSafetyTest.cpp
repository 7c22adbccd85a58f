// SPDX-License-Identifier: GPL-3.0-or-later
// Track writes under failure: a save that fails inside a batch, an exception between the
// start of a write and its commit, a commit the file system refuses, and a writer killed at
// random points. Listeners hear only of rows that were really committed, and the file is
// always sound with every save there whole or not at all.

#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TestFile_library_tracks_TrackWriteSafetyTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

void pump()
{
    Corvelane::Dispatch::MainQueue::instance().runPending();
}

Track newTrack(LibraryDatabase* db, const std::string& title, const std::string& relPath)
{
    Track t(db);
    t.title = title;
    t.setSortTitle(title);
    t.locationDevOrStreamingId = "DEV";
    t.locationRelPath = relPath;
    t.locationType = 1;
    t.fileType = "FLAC";
    return t;
}

// The TRACKS rows every change set handed to the listeners so far says were inserted.
struct InsertedTracks {
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> linkRows;
    LibraryDatabase::Listener listener()
    {
        return [this](const DbChangeSet& set) {
            for (const DbChange& change : set.inserted) {
                if (change.table == "TRACKS")
                    ids.push_back(change.rowid);
                else if (change.table == "TRACKS_ARTISTS")
                    linkRows.push_back(change.rowid);
            }
        };
    }
};

bool autocommit(LibraryDatabase& db)
{
    return db.runSync([&] { return sqlite3_get_autocommit(db.connection().handle()) != 0; });
}

class TrackWriteSafety : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("library.sqlite");
    std::unique_ptr<LibraryDatabase> db = makeNewLibrary(path);
    InsertedTracks heard;

    void SetUp() override
    {
        pump();
        db->addChangeListener(heard.listener());
    }
};

}  // namespace

TEST_F(TrackWriteSafety, AFailedSaveInABatchRollsBackToItsSavepointAndIsNeverHeardOf)
{
    const std::int64_t artist = insertArtist(*db, "Player");
    pump();
    heard = {};
    Track kept = newTrack(db.get(), "Kept", "Music/k.flac");
    kept.artists_ids = IdSet{artist};
    // Its row goes in, then its link breaks the artists' foreign key: the save fails after
    // writing, so only its savepoint can take the row back out.
    Track broken = newTrack(db.get(), "Broken", "Music/b.flac");
    broken.artists_ids = IdSet{artist + 1000};
    Track after = newTrack(db.get(), "After", "Music/a.flac");
    bool keptSaved = false, brokenSaved = true, afterSaved = false;
    const bool committed = db->runSync([&] {
        WriteScope batch(*db, "batch");
        keptSaved = kept.saveSync();
        brokenSaved = broken.saveSync();
        afterSaved = after.saveSync();
        return batch.commit();
    });
    pump();
    EXPECT_TRUE(committed);
    EXPECT_TRUE(keptSaved);
    EXPECT_FALSE(brokenSaved);
    EXPECT_FALSE(broken.track_id);
    EXPECT_TRUE(afterSaved);
    EXPECT_EQ(queryText(*db, "SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY track_id)"),
              "Kept,After");
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks_artists"), 1);
    EXPECT_EQ(std::multiset<std::int64_t>(heard.ids.begin(), heard.ids.end()),
              (std::multiset<std::int64_t>{*kept.track_id, *after.track_id}));
    EXPECT_EQ(heard.linkRows.size(), 1u);
    EXPECT_TRUE(autocommit(*db));

    // The next save, outside any batch, commits and is heard of as usual.
    heard = {};
    Track next = newTrack(db.get(), "Next", "Music/n.flac");
    ASSERT_TRUE(next.saveSync());
    pump();
    EXPECT_EQ(heard.ids, std::vector<std::int64_t>{*next.track_id});
}

TEST_F(TrackWriteSafety, AThrowBetweenTheStartAndTheCommitLeavesNoTransactionOpen)
{
    Track first = newTrack(db.get(), "First", "Music/1.flac");
    Track second = newTrack(db.get(), "Second", "Music/2.flac");
    EXPECT_THROW(db->runSync([&] {
        WriteScope batch(*db, "batch");
        EXPECT_TRUE(first.saveSync());
        EXPECT_TRUE(second.saveSync());
        throw std::runtime_error("injected");
    }),
                 std::runtime_error);
    pump();
    EXPECT_TRUE(autocommit(*db));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks"), 0);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks_fts"), 0);
    EXPECT_TRUE(heard.ids.empty());

    // Later writers do not nest into a forgotten transaction: their commit reaches the file.
    Track later = newTrack(db.get(), "Later", "Music/3.flac");
    ASSERT_TRUE(later.saveSync());
    pump();
    EXPECT_EQ(heard.ids, std::vector<std::int64_t>{*later.track_id});
    db->close();
    EXPECT_EQ(sqliteShell(path, "SELECT title FROM tracks;"), "Later\n");
}

TEST_F(TrackWriteSafety, ACommitTheFileSystemRefusesIsReportedAsAFailure)
{
    Track before = newTrack(db.get(), "Before", "Music/before.flac");
    ASSERT_TRUE(before.saveSync());
    pump();
    heard = {};

    // The file may not grow past its present size: the new pages of a big row can only be
    // written at the commit, which then fails as on a full disk.
    const auto size = std::filesystem::file_size(path);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < size)
        GTEST_SKIP() << "file size limit already below the library's size";
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old;
    capped.rlim_cur = size;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);

    Track big = newTrack(db.get(), "Big", "Music/big.flac");
    big.comment = std::string(512 * 1024, 'x');
    const bool saved = big.saveSync();
    const bool open = !autocommit(*db);

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(big.track_id);
    EXPECT_FALSE(open);
    pump();
    EXPECT_TRUE(heard.ids.empty());

    // The library goes on: the same save succeeds once the file may grow.
    ASSERT_TRUE(big.saveSync());
    db->close();
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check; SELECT group_concat(title) FROM tracks;"),
              "ok\nBefore,Big\n");
}

namespace {

constexpr int savesPerBatch = 4;
constexpr int artistsPerTrack = 3;

// The child: saves tracks in batches until killed, telling the parent after each batch.
[[noreturn]] void saveUntilKilled(const std::string& path, int run, int reportFd)
{
    try {
        LibraryDatabase db(path);
        if (db.checkSchemaVersion() != 0) _exit(5);
        db.registerSqlFunctions();
        db.ensureSqlFunctions();
        for (int batch = 0;; ++batch) {
            db.runSync([&] {
                WriteScope scope(db, "batch");
                for (int i = 0; i < savesPerBatch; ++i) {
                    const std::string name = "r" + std::to_string(run) + "b" + std::to_string(batch) + "s"
                        + std::to_string(i);
                    Track t = newTrack(&db, name, "Music/" + name + ".flac");
                    t.artists_ids = IdSet{1, 2, 3};
                    t.comment = std::string(3000, 'c');
                    if (!t.saveSync()) _exit(3);
                }
                if (!scope.commit()) _exit(4);
            });
            char done = 1;
            if (write(reportFd, &done, 1) != 1) _exit(2);
        }
    } catch (...) {
        _exit(1);
    }
}

}  // namespace

TEST(TrackCrashSafety, SavesKilledAtRandomPointsLeaveWholeSavesAndWholeBatches)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    {
        auto db = makeNewLibrary(path);
        for (const char* name : {"One", "Two", "Three"}) insertArtist(*db, name);
    }
    std::mt19937 random(13);
    std::int64_t previous = 0;
    for (int run = 0; run < 20; ++run) {
        ForkedWriter child = forkWriter([&](int reportFd) { saveUntilKilled(path, run, reportFd); });
        ASSERT_GE(child.pid, 0);
        // Let a batch or two finish, then kill the writer at a random moment of the next ones.
        char done;
        const int batches = 1 + static_cast<int>(random() % 2);
        for (int finished = 0; finished < batches; ++finished) {
            if (read(child.reports, &done, 1) != 1) {
                const int status = killWriter(child);
                FAIL() << "run " << run << ": the writer stopped with status " << WEXITSTATUS(status);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        const int status = killWriter(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << " child ended with " << WEXITSTATUS(status);

        const std::string report = sqliteShell(
            path,
            "PRAGMA integrity_check;"
            "SELECT COUNT(*) FROM tracks;"
            "SELECT COUNT(*) FROM (SELECT t.track_id FROM tracks t LEFT JOIN tracks_artists l ON l.track_id = "
            "t.track_id GROUP BY t.track_id HAVING COUNT(l.artist_id) != " + std::to_string(artistsPerTrack) + ");"
            "SELECT COUNT(*) FROM tracks_fts;");
        std::istringstream lines(report);
        std::string integrity, tracks, partial, fullText;
        std::getline(lines, integrity);
        std::getline(lines, tracks);
        std::getline(lines, partial);
        std::getline(lines, fullText);
        ASSERT_EQ(integrity, "ok") << "run " << run;
        const std::int64_t count = std::stoll(tracks);
        EXPECT_EQ(count % savesPerBatch, 0) << "run " << run << ": a batch was cut in half";
        EXPECT_GE(count, previous + batches * savesPerBatch) << "run " << run << ": reported batches are missing";
        EXPECT_EQ(partial, "0") << "run " << run << ": a track is stored without all its artist links";
        EXPECT_EQ(fullText, tracks) << "run " << run << ": the full-text rows do not follow the tracks";
        previous = count;
    }
}

}  // namespace TestFile_library_tracks_TrackWriteSafetyTest
