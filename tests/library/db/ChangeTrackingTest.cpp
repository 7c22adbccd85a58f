// SPDX-License-Identifier: GPL-3.0-or-later
// Change sets delivered to listeners on the main thread.

#include "platform/dispatch/Dispatch.h"
#include "library/db/WriteScope.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace TestFile_library_db_ChangeTrackingTest {

using namespace Corvelane::Testing;
using Corvelane::Data::DbChange;
using Corvelane::Data::DbChangeSet;
using Corvelane::Data::LibraryDatabase;

namespace {

void pump()
{
    Corvelane::Dispatch::MainQueue::instance().runPending();
}

struct Recorder {
    std::vector<DbChangeSet> sets;
    LibraryDatabase::Listener listener()
    {
        return [this](const DbChangeSet& set) {
            EXPECT_TRUE(Corvelane::Dispatch::isMainThread());
            sets.push_back(set);
        };
    }
};

std::int64_t insertImage(LibraryDatabase& db)
{
    execSql(db, "INSERT INTO images (data) VALUES (x'01')");
    return queryInt(db, "SELECT max(image_id) FROM images");
}

}  // namespace

TEST(LibraryChanges, OneCoalescedSetPerBurstWithTheChangedRows)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    Recorder recorder;
    db->addChangeListener(recorder.listener());

    auto image = insertImage(*db);
    pump();
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, (std::vector<DbChange>{{"IMAGES", image}}));
    EXPECT_TRUE(recorder.sets[0].updated.empty() && recorder.sets[0].deleted.empty());

    // Ten commits before the main queue runs: one call, every row in order.
    recorder.sets.clear();
    std::vector<DbChange> expected;
    for (int i = 0; i < 10; ++i) expected.push_back({"IMAGES", insertImage(*db)});
    pump();
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, expected);

    // The full-text index's shadow tables are left out; a plain table named "…_fts" is not.
    recorder.sets.clear();
    execSql(*db, "CREATE TABLE notes_fts (x)");
    auto track = insertTrack(*db, "Song");
    execSql(*db, "INSERT INTO notes_fts VALUES (1)");
    execSql(*db, "UPDATE tracks SET title = 'Song 2'");
    execSql(*db, "DELETE FROM images WHERE image_id = " + std::to_string(image));
    pump();
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, (std::vector<DbChange>{{"TRACKS", track}, {"notes_fts", 1}}));
    EXPECT_EQ(recorder.sets[0].updated, (std::vector<DbChange>{{"TRACKS", track}}));
    EXPECT_EQ(recorder.sets[0].deleted, (std::vector<DbChange>{{"IMAGES", image}}));
}

TEST(LibraryChanges, TaggedJobsPublishOnceWhenTheyEnd)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    Recorder recorder;
    db->addChangeListener(recorder.listener());

    std::int64_t nested = 0;
    db->runSync([&] { db->connection().exec("INSERT INTO images (data) VALUES (x'02')"); }, 4);
    db->runSync(
        [&] {
            // A nested call keeps the outer task's tag whatever tag it names.
            db->runSync([&] { db->connection().exec("INSERT INTO images (data) VALUES (x'03')"); }, 0);
            nested = queryInt(*db, "SELECT max(image_id) FROM images");
        },
        1);
    pump();
    EXPECT_TRUE(recorder.sets.empty());

    db->publishTaggedChanges(4);
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted.size(), 1u);
    db->publishTaggedChanges(4);
    EXPECT_EQ(recorder.sets.size(), 1u);
    db->publishTaggedChanges(1);
    ASSERT_EQ(recorder.sets.size(), 2u);
    EXPECT_EQ(recorder.sets[1].inserted, (std::vector<DbChange>{{"IMAGES", nested}}));
}

// A batch queued without waiting writes under its job's tag like one that is waited for.
TEST(LibraryChanges, TasksQueuedWithoutWaitingKeepTheirTag)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    Recorder recorder;
    db->addChangeListener(recorder.listener());

    std::int64_t image = 0;
    std::thread([&] {
        db->runLater([&] { db->connection().exec("INSERT INTO images (data) VALUES (x'04')"); }, 2).get();
        image = queryInt(*db, "SELECT max(image_id) FROM images");
    }).join();
    pump();
    EXPECT_TRUE(recorder.sets.empty());
    db->publishTaggedChanges(2);
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, (std::vector<DbChange>{{"IMAGES", image}}));
}

TEST(LibraryChanges, ListenersComeAndGo)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    std::vector<std::string> calls;
    std::uint64_t selfHandle = 0;
    auto first = db->addChangeListener([&](const DbChangeSet&) { calls.push_back("first"); });
    selfHandle = db->addChangeListener([&](const DbChangeSet&) {
        calls.push_back("self");
        db->removeChangeListener(selfHandle);
    });
    db->addChangeListener([&](const DbChangeSet&) { calls.push_back("last"); });
    EXPECT_EQ(first, 0u);

    insertImage(*db);
    pump();
    insertImage(*db);
    pump();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "last", "first", "last"}));

    // Handles are never given out again, so a stale removal cannot take a newer listener.
    auto fresh = db->addChangeListener([](const DbChangeSet&) {});
    EXPECT_EQ(fresh, 3u);
    db->removeChangeListener(selfHandle);
    db->removeChangeListener(12345);
}

TEST(LibraryChanges, StoppedSuspendedAndClosedTracking)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    Recorder recorder;
    db->addChangeListener(recorder.listener());

    // Committed changes not yet published still go out after a stop; changes while stopped
    // are not recorded.
    auto beforeStop = insertImage(*db);
    db->stopChangeTracking();
    insertImage(*db);
    pump();
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, (std::vector<DbChange>{{"IMAGES", beforeStop}}));
    recorder.sets.clear();
    db->installChangeTracking();
    auto after = insertImage(*db);
    pump();
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, (std::vector<DbChange>{{"IMAGES", after}}));

    // A list model's own edit goes out with the next publication after the signal is back.
    recorder.sets.clear();
    db->suspendCommitSignal();
    auto own = insertImage(*db);
    pump();
    EXPECT_TRUE(recorder.sets.empty());
    db->resumeCommitSignal();
    auto next = insertImage(*db);
    pump();
    ASSERT_EQ(recorder.sets.size(), 1u);
    EXPECT_EQ(recorder.sets[0].inserted, (std::vector<DbChange>{{"IMAGES", own}, {"IMAGES", next}}));

    // A publication already queued when the database goes away does nothing.
    recorder.sets.clear();
    insertImage(*db);
    db.reset();
    pump();
    EXPECT_TRUE(recorder.sets.empty());
}

TEST(LibraryChanges, RolledBackRowsNeverReachTheListeners)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    pump();
    Recorder recorder;
    db->addChangeListener(recorder.listener());

    // An explicit rollback.
    execSql(*db, "BEGIN; INSERT INTO images (data) VALUES (x'01'); ROLLBACK;");
    // A statement outside a transaction that fails after writing its first row.
    EXPECT_THROW(execSql(*db, "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) "
                              "VALUES ('A', 'A', 'A', x'41', 0), ('B', NULL, 'B', x'42', 0)"),
                 std::exception);
    // A scope left without commit inside a transaction that commits.
    const auto kept = db->runSync([&] {
        auto& c = db->connection();
        c.exec("BEGIN");
        c.exec("INSERT INTO images (data) VALUES (x'05')");
        const auto id = c.lastInsertRowid();
        {
            Corvelane::Data::WriteScope inner(*db, "inner");
            c.exec("INSERT INTO images (data) VALUES (x'06')");
            c.exec("INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) "
                   "VALUES ('C', 'C', 'C', x'43', 0)");
        }
        c.exec("COMMIT");
        return id;
    });
    pump();
    std::vector<DbChange> changes;
    for (const auto& set : recorder.sets) {
        changes.insert(changes.end(), set.inserted.begin(), set.inserted.end());
        changes.insert(changes.end(), set.updated.begin(), set.updated.end());
        changes.insert(changes.end(), set.deleted.begin(), set.deleted.end());
    }
    EXPECT_EQ(changes, (std::vector<DbChange>{{"IMAGES", kept}}));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM images"), 1);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM artists"), 0);
}

}  // namespace TestFile_library_db_ChangeTrackingTest
