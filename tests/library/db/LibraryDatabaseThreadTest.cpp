// SPDX-License-Identifier: GPL-3.0-or-later
// The database thread: task order, inline nesting, exceptions, close, and files we refuse.

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace TestFile_library_db_LibraryDatabaseThreadTest {

using Corvelane::Data::LibraryDatabase;
using Corvelane::Testing::TempDir;

namespace {

// Spins until `done` holds; the condition is always reached, so no time limit is asserted.
template <class Predicate>
void waitUntil(Predicate done)
{
    while (!done()) std::this_thread::yield();
}

}  // namespace

TEST(LibraryDatabaseThread, MainThreadTasksOvertakeQueuedBackgroundTasks)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    std::mutex mutex;
    std::vector<std::string> order;
    auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(name));
    };
    std::latch started(1), release(1);

    std::thread background([&] {
        db.runAsync([&] {
            record("running");
            started.count_down();
            release.wait();
        });
        started.wait();
        for (int i = 1; i <= 3; ++i) db.runAsync([&, i] { record("background" + std::to_string(i)); });
    });
    background.join();
    ASSERT_TRUE(Corvelane::Dispatch::isMainThread());
    db.runAsync([&] { record("main1"); });
    db.runAsync([&] { record("main2"); });
    release.count_down();
    std::thread([&] { db.runSync([] { return 0; }); }).join();

    EXPECT_EQ(order, (std::vector<std::string>{"running", "main1", "main2", "background1", "background2",
                                               "background3"}));
}

// A background read's slices wait while the window asks: a page's reads never queue behind a
// slice, and what other threads ask meanwhile does not wait with them.
TEST(LibraryDatabaseThread, BackgroundTasksWaitWhileTheMainThreadKeepsAsking)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    ASSERT_TRUE(Corvelane::Dispatch::isMainThread());
    // Long enough that only the test's own steps end the wait.
    db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::hours(1));
    std::mutex mutex;
    std::vector<std::string> order;
    auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(name));
    };
    db.runSync([&] { record("page read 1"); });
    for (int i = 1; i <= 3; ++i) db.runInBackground([&, i] { record("slice " + std::to_string(i)); });
    // Another thread's task queued behind the slices does not wait with them.
    std::promise<void> otherRan;
    std::thread([&] {
        db.runAsync([&] {
            record("other thread");
            otherRan.set_value();
        });
    }).join();
    EXPECT_EQ(otherRan.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    db.runSync([&] { record("page read 2"); });
    db.runSync([&] { record("page read 3"); });
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(order, (std::vector<std::string>{"page read 1", "other thread", "page read 2", "page read 3"}));
    }
    // The window is quiet again.
    db.setBackgroundGiveWay(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    std::thread([&] { db.runSync([] { return 0; }); }).join();
    EXPECT_EQ(order, (std::vector<std::string>{"page read 1", "other thread", "page read 2", "page read 3",
                                               "slice 1", "slice 2", "slice 3"}));
}

// A window that never stops asking still lets each waiting slice through after a while.
TEST(LibraryDatabaseThread, BackgroundWorkGetsThroughAWindowThatNeverStopsAsking)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    ASSERT_TRUE(Corvelane::Dispatch::isMainThread());
    db.setBackgroundGiveWay(std::chrono::hours(1), std::chrono::milliseconds(20));
    std::atomic<int> slices{0};
    std::function<void()> slice = [&] {
        if (++slices < 3) db.runInBackground(slice);
    };
    db.runSync([] { return 0; });
    db.runInBackground(slice);
    // Bounded only so that a starved slice fails the test rather than hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (slices.load() < 3 && std::chrono::steady_clock::now() < giveUp) db.runSync([] { return 0; });
    EXPECT_EQ(slices.load(), 3);
}

TEST(LibraryDatabaseThread, NestedCallsRunInlineAndExceptionsReachTheCaller)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));

    int nested = db.runSync([&] {
        EXPECT_TRUE(db.isDatabaseThread());
        bool ranBeforeReturn = false;
        db.runAsync([&] { ranBeforeReturn = true; });
        EXPECT_TRUE(ranBeforeReturn);
        return db.runSync([] { return 41; }, 3) + 1;
    });
    EXPECT_EQ(nested, 42);

    try {
        db.runSync([]() -> int { throw std::logic_error("task failed"); });
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "task failed");
    }
    // A throwing fire-and-forget task is logged; the thread goes on serving.
    db.runAsync([] { throw std::runtime_error("ignored"); });
    EXPECT_EQ(db.runSync([] { return std::string("alive"); }), "alive");
}

TEST(LibraryDatabaseThread, CloseFailsWaitingAndLaterCallersInsteadOfHanging)
{
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    LibraryDatabase db(path);
    std::latch started(1), release(1);
    std::atomic<bool> strandedRan{false};
    std::string strandedError;

    db.runAsync([&] {
        started.count_down();
        release.wait();
    });
    started.wait();
    std::thread waiter([&] {
        try {
            db.runSync([&] { strandedRan = true; });
        } catch (const std::runtime_error& error) {
            strandedError = error.what();
        }
    });
    waitUntil([&] { return db.queuedTaskCount() == 1; });
    std::thread closer([&] { db.close(); });
    waitUntil([&] { return db.isClosed(); });
    release.count_down();
    closer.join();
    waiter.join();

    EXPECT_FALSE(strandedRan);
    EXPECT_EQ(strandedError, "Database closed");
    EXPECT_THROW(db.runSync([] { return 1; }), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    std::string mode;
    Corvelane::Testing::runCommand("sqlite3 '" + path + "' 'PRAGMA journal_mode'", &mode);
    EXPECT_EQ(mode, "delete\n");
}

// A close while the thread runs a task of a wake that counted more than one: what is queued
// meanwhile never runs, not even a main-thread task that goes ahead of the wake's other one.
// The thread went on through the wake's count and ran it on the closing connection.
TEST(LibraryDatabaseThread, NoTaskOfTheRunningWakeRunsOnceCloseBegan)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    ASSERT_TRUE(Corvelane::Dispatch::isMainThread());
    std::latch held(1), letHeldGo(1), running(1), letRunningGo(1);
    std::atomic<int> ranAfterClose{0};
    db.runAsync([&] {
        held.count_down();
        letHeldGo.wait();
    });
    held.wait();
    // Two tasks for the thread's next wake: one from another thread, then one of this
    // thread's, which goes first.
    std::thread([&] { db.runAsync([&] { ++ranAfterClose; }); }).join();
    db.runAsync([&] {
        running.count_down();
        letRunningGo.wait();
    });
    letHeldGo.count_down();
    running.wait();
    db.runAsync([&] { ++ranAfterClose; });
    std::thread closer([&] { db.close(); });
    waitUntil([&] { return db.isClosed(); });
    letRunningGo.count_down();
    closer.join();
    EXPECT_EQ(ranAfterClose.load(), 0) << "a task queued before the close ran after it began";
}

// A task announced before it is handed over wakes the sleeping thread, which then looks for it:
// nothing runs, no round trip is counted, and the tasks that follow run as before. An awake or
// closed thread is not woken.
TEST(LibraryDatabaseThread, AnAnnouncedTaskWakesTheSleepingThreadAndRunsNothing)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    const auto trips = db.roundTrips().all;
    waitUntil([&] { return db.isWaitingForTasks(); });
    const auto woken = db.wakeUps();
    db.expectTask();
    // The woken thread may be asleep again before this thread runs: count its wake-ups.
    waitUntil([&] { return db.wakeUps() > woken; });
    EXPECT_EQ(db.announcedWakeUps(), 1u);
    EXPECT_EQ(db.roundTrips().all, trips);
    EXPECT_EQ(db.queuedTaskCount(), 0u);

    // Awake inside a task: the announcement is not needed.
    std::uint64_t duringTask = 0;
    EXPECT_EQ(db.runSync([&] {
        std::thread([&] { db.expectTask(); }).join();
        duringTask = db.announcedWakeUps();
        return 7;
    }),
              7);
    EXPECT_EQ(duringTask, 1u);

    waitUntil([&] { return db.isWaitingForTasks(); });
    db.close();
    db.expectTask();
    EXPECT_EQ(db.announcedWakeUps(), 1u);
}

// A task the main thread hands over without waiting is announced to the main queue, which
// looks for its answer before sleeping, until it has run, has thrown or was dropped at close;
// another thread's task is not announced.
TEST(LibraryDatabaseThread, MainThreadTasksAreExpectedOnTheMainQueueUntilTheyEnd)
{
    auto& queue = Corvelane::Dispatch::MainQueue::instance();
    queue.bindToCurrentThread();
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    const int before = queue.expectedAnswerCount();
    std::latch started(1), release(1);
    std::atomic<int> seenInside{-1};

    db.runAsync([&] {
        seenInside = queue.expectedAnswerCount();
        started.count_down();
        release.wait();
    });
    started.wait();
    EXPECT_EQ(seenInside.load(), before + 1);
    db.runAsync([] { throw std::runtime_error("ignored"); });
    db.runAsync([] {});
    EXPECT_EQ(queue.expectedAnswerCount(), before + 3);
    std::thread other([&] { db.runAsync([] {}); });
    other.join();
    EXPECT_LE(queue.expectedAnswerCount(), before + 3);
    release.count_down();
    db.runSync([] {});
    EXPECT_EQ(queue.expectedAnswerCount(), before);

    // Dropped unrun by close.
    std::latch again(1), letGo(1);
    db.runAsync([&] {
        again.count_down();
        letGo.wait();
    });
    again.wait();
    db.runAsync([] { ADD_FAILURE() << "a task after close ran"; });
    EXPECT_EQ(queue.expectedAnswerCount(), before + 2);
    std::thread closer([&] { db.close(); });
    waitUntil([&] { return db.isClosed(); });
    letGo.count_down();
    closer.join();
    EXPECT_EQ(queue.expectedAnswerCount(), before);
}

// A task queued without waiting runs before what the same thread asks for afterwards, so the
// scan's later reads see a batch it has not waited for; its result or exception comes through
// the future, and a task close() leaves unrun fails its future instead of hanging it.
TEST(LibraryDatabaseThread, TasksQueuedWithoutWaitingKeepTheirOrderAndOutcome)
{
    TempDir dir;
    LibraryDatabase db(dir.file("lib.sqlite"));
    std::latch started(1), release(1);
    db.runAsync([&] {
        started.count_down();
        release.wait();
    });
    started.wait();

    std::vector<std::string> order;  // database thread only
    std::future<int> value, failure;
    int seen = 0;
    std::thread scan([&] {
        value = db.runLater([&] {
            order.push_back("batch 1");
            return 7;
        });
        failure = db.runLater([&]() -> int {
            order.push_back("batch 2");
            throw std::logic_error("batch failed");
        });
        seen = db.runSync([&] {
            order.push_back("read");
            return static_cast<int>(order.size());
        });
    });
    waitUntil([&] { return db.queuedTaskCount() == 3; });
    release.count_down();
    scan.join();
    EXPECT_EQ(order, (std::vector<std::string>{"batch 1", "batch 2", "read"}));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(value.get(), 7);
    try {
        failure.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "batch failed");
    }
    // Inline on the database thread, as runSync is.
    EXPECT_EQ(db.runSync([&] { return db.runLater([] { return 5; }).get(); }), 5);

    std::latch blocked(1), unblock(1);
    db.runAsync([&] {
        blocked.count_down();
        unblock.wait();
    });
    blocked.wait();
    std::atomic<bool> strandedRan{false};
    std::future<void> stranded;
    std::thread([&] { stranded = db.runLater([&] { strandedRan = true; }); }).join();
    std::thread closer([&] { db.close(); });
    waitUntil([&] { return db.isClosed(); });
    unblock.count_down();
    closer.join();
    EXPECT_FALSE(strandedRan);
    try {
        stranded.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Database closed");
    }
}

// A task that ends the library on the database thread: dropping the last owner it holds, when
// it is over or in its body, or closing it. The thread cannot wait for itself (a join there
// throws "Resource deadlock avoided"): it is let go, and the file is left whole and unlocked.
TEST(LibraryDatabaseThread, ATaskHoldingTheLastOwnerClosesTheLibraryOnItsOwnThread)
{
    enum class End { dropsWhatItHolds, dropsInItsBody, closesInItsBody };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {
        {"the task holds the last owner until it is destroyed", End::dropsWhatItHolds},
        {"the task's body drops the last owner", End::dropsInItsBody},
        {"the task's body closes the library", End::closesInItsBody},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("lib.sqlite");
        std::promise<std::thread::id> gone;
        auto db = std::shared_ptr<LibraryDatabase>(new LibraryDatabase(path), [&gone](LibraryDatabase* library) {
            delete library;
            gone.set_value(std::this_thread::get_id());
        });
        std::promise<void> go;
        std::promise<std::thread::id> ran;
        // Only the task holds this: it is the last owner once the test lets go of its own.
        auto held = std::make_shared<std::shared_ptr<LibraryDatabase>>(c.end == End::closesInItsBody ? nullptr : db);
        db->runAsync([held = std::move(held), raw = db.get(), end = c.end, goSignal = go.get_future().share(), &ran] {
            goSignal.wait();
            raw->runSync([] { return 0; });
            if (end == End::dropsInItsBody) std::exchange(*held, nullptr).reset();
            if (end == End::closesInItsBody) raw->close();
            ran.set_value(std::this_thread::get_id());
        });
        if (c.end != End::closesInItsBody) db.reset();
        go.set_value();
        const auto databaseThread = ran.get_future().get();
        if (c.end == End::closesInItsBody) {
            EXPECT_TRUE(db->isClosed()) << c.what;
            EXPECT_THROW(db->runSync([] { return 0; }), std::runtime_error) << c.what;
            db.reset();
            EXPECT_NE(gone.get_future().get(), databaseThread) << c.what;
        } else {
            EXPECT_EQ(gone.get_future().get(), databaseThread) << c.what << ": the library went on its own thread";
        }
        std::string mode;
        Corvelane::Testing::runCommand("sqlite3 '" + path + "' 'PRAGMA journal_mode'", &mode);
        EXPECT_EQ(mode, "delete\n") << c.what << ": the close ran to its end and let the file go";
        LibraryDatabase again(path);
        EXPECT_FALSE(again.isClosed()) << c.what;
    }
}

TEST(LibraryDatabaseThread, CacheSizeFollowsMemoryBands)
{
    struct Case {
        std::uint64_t mebibytes;
        int expected;
    };
    for (auto [memory, expected] : std::vector<Case>{{0, -16000},
                                                     {4096, -16000},
                                                     {4097, -1024000},
                                                     {6144, -1024000},
                                                     {8128, -1024000},
                                                     {8129, -512000},
                                                     {8192, -512000},
                                                     {16384, -512000}})
        EXPECT_EQ(LibraryDatabase::cacheSizeForMemory(memory), expected) << memory;
}

namespace {

std::string openError(const std::string& path)
{
    try {
        LibraryDatabase db(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "opened";
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(LibraryDatabaseThread, RefusesFilesItCannotUseAndLeavesThemAsTheyWere)
{
    TempDir dir;
    std::string good = dir.file("good.sqlite");
    {
        LibraryDatabase db(good);
        db.createSchema();
        db.runSync([&] {
            for (int i = 0; i < 200; ++i)
                db.runSync([] {});
        });
    }
    // Fill the file so it spans many pages, then make a truncated copy of it.
    Corvelane::Testing::runCommand("sqlite3 '" + good +
                                   "' \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                                   "INSERT INTO images (data) SELECT randomblob(500) FROM n\"");
    std::string full = Corvelane::Testing::readFile(good);
    ASSERT_GT(full.size(), 100000u);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"text file", std::string(4096, 'x')},
        {"damaged header", std::string("SQLite format 3") + std::string(4081, '\xff')},
        {"truncated", full.substr(0, full.size() / 2)},
    };
    for (const auto& [name, bytes] : cases) {
        std::string path = dir.file(std::string(name) + ".sqlite");
        writeFile(path, bytes);
        EXPECT_EQ(openError(path), "Unable to open database file") << name;
        EXPECT_EQ(Corvelane::Testing::readFile(path), bytes) << name;
        EXPECT_FALSE(std::filesystem::exists(path + "-journal")) << name;
    }

    std::filesystem::create_directory(dir.file("folder.sqlite"));
    EXPECT_EQ(openError(dir.file("folder.sqlite")), "Unable to open database file");
    EXPECT_EQ(openError(dir.file("missing/folder/lib.sqlite")), "Unable to open database file");
}

TEST(LibraryDatabaseThread, RefusesAReadOnlyFile)
{
    TempDir dir;
    std::string path = dir.file("readonly.sqlite");
    { LibraryDatabase(path).createSchema(); }
    std::string before = Corvelane::Testing::readFile(path);
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(path, std::filesystem::perms(0444));

    // Root writes through permissions, so the refusal is checked as an ordinary user in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(openError(path) == "Unable to open database file" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Corvelane::Testing::readFile(path), before);
}

}  // namespace TestFile_library_db_LibraryDatabaseThreadTest
