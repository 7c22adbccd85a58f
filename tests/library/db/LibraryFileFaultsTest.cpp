// SPDX-License-Identifier: GPL-3.0-or-later
// The library file through every failing write, flush and truncation of a first import, a
// rescan, a playlist save and a tag save, the way SQLite's own I/O-error tests go: the Nth
// call the kernel would see fails, for every N until the operation runs through. A full disk
// fails that write and every one after it; an input/output error fails that one call. After
// each: the file opens, SQLite's integrity check says "ok", what was there before is there,
// and the operation's work is there whole, or its caller was told that the file failed
// (the statement's result or the library's file failure), and running it again completes it.
// Each fault's sweep is dealt to three entries, the first failing calls 1, 4, 7..., the second
// 2, 5, 8... and the third 3, 6, 9...: together they fail every call, and none of them runs for
// long beside the other tests.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/FileFaults.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowGiveWayTimes.h"

#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_library_db_LibraryFileFaultsTest {
namespace {

namespace fs = std::filesystem;
using Data::LibraryDatabase;
using FileFaults::Fault;

// What each step leaves in the library, read the same way after a clean run and after a
// failed one. The rows of the tracks and their full-text index, the playlists and the edited
// title together say whether the step's work is there.
std::string contents(LibraryDatabase& db)
{
    return queryText(db, "SELECT group_concat(location_rel_path || ':' || title, ',') FROM "
                         "(SELECT location_rel_path, title FROM tracks ORDER BY location_rel_path)")
        + " | fts " + queryText(db, "SELECT count(*) FROM tracks_fts") + " | playlists "
        + queryText(db, "SELECT group_concat(title, ',') FROM (SELECT title FROM playlists ORDER BY title)");
}

struct Tree {
    TempDir dir;
    std::string root = dir.file("Music");
    std::string deviceId;
    std::string mountPoint;

    Tree()
    {
        for (int folder = 0; folder < 3; ++folder)
            for (int n = 0; n < 4; ++n)
                makeTaggedFlac(root + "/Album " + std::to_string(folder) + "/" + std::to_string(n) + ".flac",
                               {{"ARTIST", "Artist " + std::to_string(folder)},
                                {"ALBUM", "Album " + std::to_string(folder)},
                                {"TITLE", "Song " + std::to_string(n)},
                                {"TRACKNUMBER", std::to_string(n + 1)}});
        deviceId = Util::volumeUuidForPath(root, false);
        mountPoint = Util::volumeMountPoint(root);
    }
    // What the rescan finds: an album more, two files fewer.
    void change()
    {
        for (int n = 0; n < 3; ++n)
            makeTaggedFlac(root + "/Album 3/" + std::to_string(n) + ".flac",
                           {{"ARTIST", "Artist 3"}, {"ALBUM", "Album 3"}, {"TITLE", "Late " + std::to_string(n)}});
        fs::remove(root + "/Album 1/2.flac");
        fs::remove(root + "/Album 2/0.flac");
    }
};

// The library open as the program has it, with the folder synchronisation over it.
struct Open {
    std::unique_ptr<LibraryDatabase> db;
    std::shared_ptr<Data::LocalLibraryMediaSync> media;

    explicit Open(const std::string& path) : db(std::make_unique<LibraryDatabase>(path))
    {
        // This thread asks as the window does: the synchronisation's tasks would wait for it to
        // be quiet after each of its asks, at every one of the sweep's hundreds of runs.
        db->setBackgroundGiveWay(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        db->ensureSqlFunctions();
    }
    ~Open() { close(); }
    void close()
    {
        if (media) {
            Dispatch::MainQueue::instance().runUntil([&] { return media->isIdle(); }, std::chrono::minutes(2));
            Dispatch::MainQueue::instance().runPending();
            media.reset();
        }
        if (db) {
            db->close();
            db.reset();
        }
    }
    bool sync(const Tree& tree)
    {
        if (!media)
            media = Data::LocalLibraryMediaSync::create(db.get(), true);
        media->syncFolder(tree.root, true, false, tree.deviceId, tree.mountPoint);
        auto& queue = Dispatch::MainQueue::instance();
        const bool idle = queue.runUntil([&] { return media->isIdle(); }, std::chrono::minutes(2));
        queue.runPending();
        return idle;
    }
};

// The sweep opens, fails, checks and copies its library files some 500 times, and each time
// SQLite flushes them some twenty times: they are kept in memory where the system can
// (memoryTempFolder). What it checks does not hang on the disk: the process never stops part
// way, the failures are the fault layer's answers, and SQLite makes the same calls on either
// file system, each of them counted and failed the same way.

// One step of a user's session; false when it told its caller it failed.
struct Step {
    const char* name;
    std::function<bool(Open&, const Tree&)> run;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        {"first import", [](Open& o, const Tree& t) { return o.sync(t); }},
        {"rescan", [](Open& o, const Tree& t) { return o.sync(t); }},
        {"playlist save",
         [](Open& o, const Tree&) {
             Data::Playlist playlist(o.db.get());
             playlist.title = "Evening";
             return playlist.save();
         }},
        {"tag save",
         [](Open& o, const Tree&) {
             const std::int64_t id = queryInt(*o.db, "SELECT track_id FROM tracks ORDER BY location_rel_path LIMIT 1");
             Data::Track track = Data::Track::loadById(o.db.get(), id, true);
             track.title = "Renamed";
             return track.saveSync();
         }},
    };
    return all;
}

struct Case {
    Fault fault;
    const char* name;
    // This entry fails the calls part, part + parts, part + 2 * parts... of each step.
    int part;
    int parts;
};

class LibraryFileFaults : public testing::TestWithParam<Case> {};

TEST_P(LibraryFileFaults, EveryFailedCallLeavesAWholeLibraryAndIsToldOrHarmless)
{
    // Under the program's own layer, before any connection of this process.
    ASSERT_TRUE(FileFaults::install()) << "a connection was opened before the test: run it in a process of its own";
    const Fault fault = GetParam().fault;
    const int part = GetParam().part;
    const int parts = GetParam().parts;
    // Nor does the folder walk wait for this thread to be quiet (some 1,150 pauses of 45 ms a
    // case): where work gives way to the window is not what the sweep fails or checks.
    const WindowGiveWayTimes neverWaits(std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                        std::chrono::milliseconds(0));

    Tree tree;
    TempDir work(memoryTempFolder());
    // The library before each step and after it, run without faults.
    std::vector<std::string> before;
    std::vector<std::string> expected;
    {
        const std::string path = work.file("clean.sqlite");
        makeNewLibrary(path)->close();
        for (std::size_t s = 0; s < steps().size(); ++s) {
            const std::string copy = work.file("before-" + std::to_string(s) + ".sqlite");
            fs::copy_file(path, copy);
            before.push_back(copy);
            Open o(path);
            if (s == 1)
                tree.change();
            ASSERT_TRUE(steps()[s].run(o, tree)) << steps()[s].name;
            expected.push_back(contents(*o.db));
        }
    }
    // The failing runs all read the changed tree: a first import of it stores what the
    // rescan left.
    expected[0] = expected[1];
    const std::string faulty = work.file("faulty");
    fs::create_directories(faulty);
    const std::string library = faulty + "/library.sqlite";

    // The sqlite3 shell reads each failed library afresh: one shell for every failure point.
    SqliteShellPeer peer;
    for (std::size_t s = 0; s < steps().size(); ++s) {
        const Step& step = steps()[s];
        std::string was;
        {
            fs::copy_file(before[s], library, fs::copy_options::overwrite_existing);
            Open o(library);
            was = contents(*o.db);
        }
        int failures = 0;
        for (int n = part;; n += parts) {
            SCOPED_TRACE(std::string(step.name) + ", call " + std::to_string(n));
            for (const char* leftover : {"-wal", "-shm", "-journal"})
                fs::remove(library + leftover);
            fs::copy_file(before[s], library, fs::copy_options::overwrite_existing);
            bool told = false;
            int calls = 0;
            int failed = 0;
            {
                Open o(library);
                FileFaults::arm(faulty, fault, n);
                const bool succeeded = step.run(o, tree);
                told = !succeeded || o.db->fileFailure() != Platform::SqliteCode::Ok;
                // The connection closes with the disk still failing: a full disk stays full.
                o.close();
                calls = FileFaults::disarm();
                failed = FileFaults::failed();
            }
            if (failed == 0)
                break;
            ++failures;
            ASSERT_EQ(peer.ask(library, "PRAGMA integrity_check;"), "ok\n");
            Open again(library);
            ASSERT_EQ(queryText(*again.db, "PRAGMA integrity_check"), "ok");
            const std::string now = contents(*again.db);
            // Whole or not there; what was there before stays either way. The next try, with
            // the disk well again, completes the step.
            if (now != expected[s]) {
                EXPECT_TRUE(told) << "the work went missing without a word\n" << now;
                if (s >= 2) {
                    EXPECT_EQ(now, was);
                }
                ASSERT_TRUE(step.run(again, tree));
                EXPECT_EQ(contents(*again.db), expected[s]);
            }
            ASSERT_LT(n, 5000) << "the step never ran through (" << calls << " calls)";
        }
        EXPECT_GT(failures, 0) << step.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LibraryFileFaults,
                         testing::Values(Case{Fault::DiskFull, "DiskFull", 1, 3}, Case{Fault::DiskFull, "DiskFull", 2, 3},
                                         Case{Fault::DiskFull, "DiskFull", 3, 3},
                                         Case{Fault::InputOutput, "InputOutput", 1, 3},
                                         Case{Fault::InputOutput, "InputOutput", 2, 3},
                                         Case{Fault::InputOutput, "InputOutput", 3, 3}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.param.part) + "of"
                                 + std::to_string(info.param.parts);
                         });

}  // namespace
}  // namespace TestFile_library_db_LibraryFileFaultsTest
}  // namespace Corvelane::Testing
