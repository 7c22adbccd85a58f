// SPDX-License-Identifier: GPL-3.0-or-later
// A read of the library file that the disk fails (EIO) during a search and during a play: the
// file is whole, so it is told as the disk's failure, never as damage, and the writes after it
// are made. A read that a second try serves costs the work nothing; one that fails at every
// try leaves that work short, and the same work asked again succeeds. A file whose pages were
// overwritten is still found damaged, and a check whose reads fail finds no damage.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/FileFaults.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_library_db_LibraryReadFaultsTest {
namespace {

namespace fs = std::filesystem;
using Data::LibraryDatabase;
using FileFaults::Fault;

constexpr int kTracks = 3000;

// A library of kTracks tracks, every tenth a nocturne, closed. It is kept in memory where the
// system can (memoryTempFolder): the failed reads are the fault layer's answers, made the same
// on either file system, and SQLite's own cache holds nothing of a library opened afresh.
void makeLibrary(const std::string& path)
{
    auto db = makeNewLibrary(path);
    inOneTransaction(*db, [&] {
        for (int n = 0; n < kTracks; ++n)
            insertTrack(*db, "Song " + std::to_string(n) + (n % 10 == 0 ? " Nocturne" : " Waltz"), std::nullopt, 0,
                        "Music/" + std::to_string(n) + ".flac");
    });
    db->close();
}

// The library opened afresh (nothing of it in memory yet), with what it told its listeners.
struct Open {
    std::unique_ptr<LibraryDatabase> db;
    std::atomic<int> readFailuresMet{0};
    std::atomic<int> readFailuresReadAgain{0};

    explicit Open(const std::string& path) : db(std::make_unique<LibraryDatabase>(path))
    {
        db->setReadFailureListener([this](bool metByWork) { ++(metByWork ? readFailuresMet : readFailuresReadAgain); });
        db->ensureSqlFunctions();
    }
    ~Open()
    {
        if (db)
            db->close();
    }
    // What the listeners were told after the tasks run so far: the library tells them once a
    // task is over, after its caller woke.
    int toldMet()
    {
        db->runSync([] {});
        return readFailuresMet.load();
    }
    int toldReadAgain()
    {
        db->runSync([] {});
        return readFailuresReadAgain.load();
    }
};

std::vector<std::int64_t> searchNocturnes(LibraryDatabase& db)
{
    std::vector<std::int64_t> ids;
    try {
        Data::Track::searchIds("nocturne", db, 0, kTracks, ids);
    } catch (const std::exception&) {
        ids.clear();
    }
    return ids;
}

// A play as the library sees it: the track's row read, then its play count written. False
// when either failed.
bool play(LibraryDatabase& db, std::int64_t id)
{
    try {
        Data::Track track = Data::Track::loadById(&db, id, true);
        ++track.playCount;
        return track.saveSync();
    } catch (const std::exception&) {
        return false;
    }
}

struct Work {
    const char* name;
    // Runs the work; true when its outcome is the one a sound disk gives.
    std::function<bool(LibraryDatabase&, const std::vector<std::int64_t>& nocturnes)> run;
};

const std::vector<Work>& works()
{
    static const std::vector<Work> all = {
        {"search", [](LibraryDatabase& db, const auto& nocturnes) { return searchNocturnes(db) == nocturnes; }},
        {"play", [](LibraryDatabase& db, const auto&) { return play(db, kTracks / 2); }},
    };
    return all;
}

struct Case {
    const char* name;
    std::size_t work;
    // The read failing with EIO, or giving only part of its bytes, as a disk's read whose
    // later sectors failed does.
    Fault fault;
    // The failures of the same bytes in a row: one, which a second try reads; or one for
    // every try of the read, so that the work meets it.
    int failuresInARow;
    // Which of the work's reads fails: one of its B-tree's pages, which a page of zeros read
    // for the rest of a short read leaves malformed.
    int failingRead;
};

class LibraryReadFaults : public testing::TestWithParam<Case> {};

TEST_P(LibraryReadFaults, AFailedReadIsToldAsTheDisksAndTheWritesAfterItAreMade)
{
    // Under the program's own layer, before any connection of this process.
    ASSERT_TRUE(FileFaults::install()) << "a connection was opened before the test: run it in a process of its own";
    const Case c = GetParam();
    const Work& work = works()[c.work];
    const bool metByWork = c.failuresInARow > 1;

    TempDir dir(memoryTempFolder());
    const std::string path = dir.file("library.sqlite");
    makeLibrary(path);
    std::vector<std::int64_t> nocturnes;
    {
        Open clean(path);
        nocturnes = searchNocturnes(*clean.db);
        ASSERT_EQ(nocturnes.size(), static_cast<std::size_t>(kTracks / 10));
    }

    Open o(path);
    // A read of the file from here on fails: the work's own, since nothing of what it reads
    // is in memory yet.
    FileFaults::arm(path, c.fault, c.failingRead, c.failuresInARow);
    const bool whole = work.run(*o.db, nocturnes);
    FileFaults::disarm();
    ASSERT_GT(FileFaults::failed(), 0) << "the work read nothing from the disk";
    ASSERT_EQ(FileFaults::failed(), c.failuresInARow);

    EXPECT_NE(o.db->fileFailure(), Platform::SqliteCode::Corrupt) << "a failed read taken for a damaged file";
    EXPECT_EQ(o.db->fileFailure(), Platform::SqliteCode::Ok) << "a failed read taken for a failed write";
    EXPECT_EQ(o.toldMet(), metByWork ? 1 : 0);
    EXPECT_EQ(o.toldReadAgain(), metByWork ? 0 : 1);
    // A read served by its second try costs the work nothing.
    if (!metByWork) {
        EXPECT_TRUE(whole) << work.name;
    }
    // Asked again, the work succeeds; so do the writes after it.
    EXPECT_TRUE(work.run(*o.db, nocturnes)) << work.name;
    EXPECT_TRUE(play(*o.db, 7));
    Data::Playlist playlist(o.db.get());
    playlist.title = "After the failed read";
    EXPECT_TRUE(playlist.save());
    EXPECT_NE(o.db->fileFailure(), Platform::SqliteCode::Corrupt);
    o.db->close();

    // On disk: the file whole, the writes there.
    SqliteShellPeer shell;
    EXPECT_EQ(shell.ask(path, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(shell.ask(path, "SELECT play_count FROM tracks WHERE track_id = 7;"), "1\n");
    EXPECT_EQ(shell.ask(path, "SELECT count(*) FROM playlists WHERE title = 'After the failed read';"), "1\n");
}

INSTANTIATE_TEST_SUITE_P(ReadFaults, LibraryReadFaults,
                         testing::Values(Case{"SearchReadAgain", 0, Fault::ReadInputOutput, 1, 2},
                                         Case{"SearchMet", 0, Fault::ReadInputOutput, 3, 2},
                                         Case{"SearchCutShortReadAgain", 0, Fault::ReadCutShort, 1, 2},
                                         Case{"SearchCutShortMet", 0, Fault::ReadCutShort, 3, 2},
                                         Case{"PlayReadAgain", 1, Fault::ReadInputOutput, 1, 4},
                                         Case{"PlayMet", 1, Fault::ReadInputOutput, 3, 4},
                                         Case{"PlayCutShortReadAgain", 1, Fault::ReadCutShort, 1, 4},
                                         Case{"PlayCutShortMet", 1, Fault::ReadCutShort, 3, 4}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Overwrites the middle of the file's page `page` (counted from 1) with other bytes.
void overwritePage(const std::string& path, std::int64_t page, std::int64_t pageSize)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * pageSize + 100);
    const std::string junk(pageSize / 2, '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(LibraryReadFaultChecks, ACheckWhoseReadsFailFindsNoDamageAndAnOverwrittenPageIsDamage)
{
    ASSERT_TRUE(FileFaults::install()) << "a connection was opened before the test: run it in a process of its own";
    TempDir dir(memoryTempFolder());
    const std::string path = dir.file("library.sqlite");
    makeLibrary(path);
    std::int64_t pageSize = 0;
    std::int64_t pages = 0;
    {
        Open o(path);
        pageSize = queryInt(*o.db, "PRAGMA page_size");
        pages = queryInt(*o.db, "PRAGMA page_count");
        o.db->close();
        Open checked(path);
        // Every try of a read in the middle of the check fails.
        FileFaults::arm(path, Fault::ReadInputOutput, 5, 3);
        const std::string found = checked.db->runSync([&] { return checked.db->quickCheck(); });
        FileFaults::disarm();
        ASSERT_GT(FileFaults::failed(), 0);
        EXPECT_EQ(found, "Unknown error");
        EXPECT_NE(checked.db->fileFailure(), Platform::SqliteCode::Corrupt);
        EXPECT_EQ(checked.toldMet(), 1);
        EXPECT_TRUE(play(*checked.db, 3)) << "a write after the check refused";
        EXPECT_EQ(checked.db->runSync([&] { return checked.db->quickCheck(); }), "ok");
    }
    // Half a page of the tracks' rows overwritten: damage, found by the check, and no more
    // writes after it.
    overwritePage(path, pages / 2, pageSize);
    Open damaged(path);
    EXPECT_NE(damaged.db->runSync([&] { return damaged.db->quickCheck(); }), "ok");
    EXPECT_EQ(damaged.db->fileFailure(), Platform::SqliteCode::Corrupt);
    EXPECT_EQ(damaged.toldMet(), 0);
}

}  // namespace
}  // namespace TestFile_library_db_LibraryReadFaultsTest
}  // namespace Corvelane::Testing
