// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a watched folder and the listings it keeps for the scan after it.

#include "library/sync/FolderEnumeration.h"
#include "library/sync/FolderSharedPath.h"
#include "library/sync/LocalLibraryMediaSync.h"

#include "foundation/dispatch/Semaphore.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/BackgroundPriority.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowGiveWayTimes.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_library_sync_FolderEnumerationTest {

using namespace Corvelane;
using Corvelane::Testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::pair<std::string, Data::ListedEntry::Kind>> entriesOf(const std::vector<Data::ListedEntry>& listing)
{
    std::vector<std::pair<std::string, Data::ListedEntry::Kind>> out;
    for (const auto& entry : listing)
        out.emplace_back(entry.path, entry.kind);
    return out;
}

// A first import's scan takes each folder's listing from the walk rather than listing it
// again: it must be the listing the scan would have made, entry for entry and in the same
// order, for every kind of entry; and only for the folders the scan reads.
TEST(FolderEnumeration, TheWalksListingsAreTheScansOwn)
{
    TempDir d;
    const std::string root = d.file("music");
    for (const char* folder : {"music/Album/CD1", "music/Album/CD2", "music/.hidden", "music/.Trash/old", "music/Empty"})
        fs::create_directories(d.file(folder));
    for (const char* file : {"music/Album/CD1/01.flac", "music/Album/CD1/02.flac", "music/Album/cover.jpg",
                             "music/Album/CD2/01.flac", "music/.hidden/x.flac", "music/.Trash/old/y.flac",
                             "music/loose.flac", "music/.dot"})
        std::ofstream(d.file(file)) << "x";
    fs::create_symlink(d.file("music/loose.flac"), d.file("music/Album/link.flac"));
    fs::create_directory_symlink(d.file("music/Album/CD1"), d.file("music/Album/folder-link"));
    fs::create_symlink(d.file("music/missing.flac"), d.file("music/Album/broken.flac"));
    ASSERT_EQ(::mkfifo(d.file("music/Album/fifo.flac").c_str(), 0600), 0);

    std::uint64_t seen = 0;
    Data::PathSet folders;
    Data::FolderListings listings;
    ASSERT_TRUE(Data::collectFolderTree(root, seen, folders, nullptr, &listings));
    EXPECT_EQ(folders.count(d.file("music/.Trash/old")), 0u);
    ASSERT_EQ(folders.size(), 6u);  // the root, Album, CD1, CD2, .hidden, Empty
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder);
        std::vector<Data::ListedEntry> listed;
        ASSERT_TRUE(Data::listFolder(folder, false, listed));
        std::vector<Data::ListedEntry> kept{{"stale", Data::ListedEntry::Kind::other}};
        ASSERT_TRUE(listings.take(folder, kept));
        EXPECT_EQ(entriesOf(kept), entriesOf(listed));
        EXPECT_FALSE(listings.take(folder, kept)) << "handed out once";
    }
    // A folder of the Trash is walked, never scanned: nothing is kept for it.
    std::vector<Data::ListedEntry> none;
    EXPECT_FALSE(listings.take(d.file("music/.Trash"), none));
    EXPECT_FALSE(listings.take(d.file("music/.Trash/old"), none));

    // Without a place for them, the walk keeps none.
    Data::PathSet again;
    ASSERT_TRUE(Data::collectFolderTree(root, seen, again, nullptr));
    EXPECT_EQ(again, folders);

    // Told to stop keeping them (a rescan's count has found rows), it keeps none either, and
    // walks and counts the same tree.
    Data::FolderListings stopped;
    stopped.stopCollecting();
    Data::PathSet walked;
    std::uint64_t seenAgain = 0;
    ASSERT_TRUE(Data::collectFolderTree(root, seenAgain, walked, nullptr, &stopped));
    EXPECT_EQ(walked, folders);
    EXPECT_EQ(seenAgain, seen);
    for (const auto& folder : folders)
        EXPECT_FALSE(stopped.take(folder, none)) << folder;
}

// A large tree is listed by several walkers at once: each folder of it must still come out
// once, with its listing, and the entries counted once each, walk after walk; a cancellation
// taken by any walker ends the walk false, and only once.
TEST(FolderEnumeration, AWideTreeIsWalkedWholeAndOnceWhateverTheWalkersOrder)
{
    TempDir d;
    const std::string root = d.file("music");
    std::set<std::string> expected{root};
    std::uint64_t entries = 0;
    for (int artist = 0; artist < 24; ++artist) {
        const std::string a = root + "/Artist " + std::to_string(artist);
        expected.insert(a);
        ++entries;
        for (int album = 0; album < 4; ++album) {
            const std::string b = a + "/Album " + std::to_string(album);
            expected.insert(b);
            ++entries;
            for (const char* disc : {"/CD1", "/CD2"}) {
                fs::create_directories(b + disc);
                expected.insert(b + disc);
                ++entries;
                for (int track = 0; track < 3; ++track, ++entries)
                    std::ofstream(b + disc + "/" + std::to_string(track) + ".flac") << "x";
            }
            std::ofstream(b + "/cover.jpg") << "x";
            ++entries;
        }
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::uint64_t seen = 0;
        Data::PathSet folders;
        Data::FolderListings listings;
        ASSERT_TRUE(Data::collectFolderTree(root, seen, folders, nullptr, &listings));
        EXPECT_EQ(seen, entries);
        ASSERT_EQ(std::set<std::string>(folders.begin(), folders.end()), expected);
        for (const auto& folder : folders) {
            std::vector<Data::ListedEntry> kept;
            ASSERT_TRUE(listings.take(folder, kept)) << folder;
            std::vector<Data::ListedEntry> listed;
            ASSERT_TRUE(Data::listFolder(folder, false, listed));
            ASSERT_EQ(entriesOf(kept), entriesOf(listed)) << folder;
        }
    }

    // Asked to stop before it began, the walk says it is incomplete, and takes the request once.
    auto stop = std::make_shared<xplatform::Semaphore>();
    stop->signal();
    std::uint64_t seen = 0;
    Data::PathSet folders;
    EXPECT_FALSE(Data::collectFolderTree(root, seen, folders, stop));
    EXPECT_FALSE(stop->wait(0)) << "the request was left for a later check";
    EXPECT_TRUE(Data::collectFolderTree(root, seen, folders, stop));
    EXPECT_EQ(folders.size(), expected.size());
}

// A pass's rows hold their paths in a text of their folder's, which the rows of that folder
// share: each is still its whole path, compares equal to that path alone, lies in exactly the
// folders pathIsInFolder puts the whole path in, and shares its text with the row read before
// it only where the two folders are the same.
TEST(FolderEnumeration, ARowsPathSharedByFolderIsItsWholePath)
{
    struct Case {
        const char* path;
        bool sharesWithThePathBefore;
    } const cases[] = {
        {"Music/Artist/Album/01 A long title of a track.flac", false},
        {"Music/Artist/Album/02 B.flac", true},
        {"Music/Artist/Album 2/01 C.flac", false},
        {"Music/Artist/Album/03 D.flac", false},
        {"Music/Artist/Album/sub/04 E.flac", false},
        {"loose.flac", false},
        {"/rooted.flac", false},
        {"Music/Artist/Album/", false},
        {"Music/Artist/Album/05 F.flac", true},
    };
    const std::vector<std::string> others = {"",          "Music",           "Music/Artist",     "Music/Artist/Album",
                                             "Music/Art", "Music/Artist/Al", "Music/Artist/Album/02 B.flac",
                                             "loose.flac", "loose", "/", "/rooted.flac", "Music/Artist/Album 2",
                                             "music/artist/album", "Music/Artist/Album/sub", "Music/Artist/Album/"};
    std::vector<Data::FolderSharedPath> made;
    Data::FolderSharedPath before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Data::FolderSharedPath path(c.path, before);
        EXPECT_EQ(path.str(), c.path);
        EXPECT_TRUE(path == c.path);
        EXPECT_EQ(path.sharesTextWith(before), c.sharesWithThePathBefore);
        for (const std::string& other : others) {
            SCOPED_TRACE(other);
            EXPECT_EQ(path == other, other == c.path);
            EXPECT_EQ(path.isIn(other), Data::pathIsInFolder(c.path, other));
        }
        before = path;
        made.push_back(path);
    }
    // The paths made before still read as they did once later ones have added to their text,
    // and so does a copy.
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Data::FolderSharedPath copy = made[i];
        EXPECT_EQ(copy.str(), cases[i].path);
        EXPECT_EQ(Data::FolderSharedPath(cases[i].path).str(), cases[i].path);
    }
}

// A pass holds a row for every track of its folders while it runs: read as the pass reads
// them (in path order, ten tracks an album folder, each with its stored file stamps), the rows
// of a 100,000-track library hold their track's numbers and a share of their folder's text,
// not a pointer to a cue sheet's bookmark that nearly every row leaves empty, flags beside the
// file's stamps or a copy of the folder's size in every path.
TEST(FolderEnumeration, APassRowsOfALargeLibraryHoldLittleMoreThanTheirNumbersAndPaths)
{
    using Row = Data::LocalLibraryMediaSync::FolderTrackEntry;
    constexpr std::size_t kTracks = 100000;
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = heapInUse();
    std::size_t held = 0;
    {
        std::vector<Row> rows;
        rows.reserve(kTracks);
        Data::FolderSharedPath last;
        for (std::size_t i = 0; i < kTracks; ++i) {
            const std::string album = std::to_string(i / 10);
            const std::string path = "Music/Artist " + album + "/Album " + album + " of the Artist/"
                + std::to_string(i % 10) + " A title of some length.flac";
            Row row;
            row.relPath = Data::FolderSharedPath(path, last);
            last = row.relPath;
            row.trackId = static_cast<std::int64_t>(i + 1);
            row.pathHash = Data::LocalLibraryMediaSync::pathHash(path);
            row.modifiedDay = 2460000.5;
            row.setFileStamps(4000000 + static_cast<std::int64_t>(i), 1700000000);
            rows.push_back(std::move(row));
        }
        held = heapInUse() - before;
        // Each row is still what it was read as.
        EXPECT_TRUE(rows[54321].relPath == "Music/Artist 5432/Album 5432 of the Artist/1 A title of some length.flac");
        EXPECT_EQ(rows[54321].fileSize(), 4054321);
        EXPECT_EQ(rows[54321].fileChangeTime(), 1700000000);
        EXPECT_EQ(Row().fileSize(), std::nullopt);
    }
    const double perRow = static_cast<double>(held) / kTracks;
    EXPECT_LE(perRow, 110.0) << "bytes a row";
}

// The walk of a watched folder's tree gives way to the window: while the window keeps asking it
// waits between two folders, and it ends once the window is quiet; beside a window that never
// stops asking it still ends, whole.
TEST(FolderEnumeration, TheWalkWaitsWhileTheWindowAsksAndStillEnds)
{
    TempDir dir;
    const std::string root = dir.path().string();
    for (int a = 0; a < 20; ++a)
        fs::create_directories(root + "/Artist " + std::to_string(a) + "/Album");
    for (const Testing::WindowGiveWayCase& c : Testing::kWindowGiveWayCases) {
        SCOPED_TRACE(c.name);
        Testing::WindowGiveWayTimes times(c.quiet, c.longest, c.between);
        Platform::noteWindowAsked();
        std::atomic<bool> ended{false};
        std::atomic<bool> whole{false};
        Data::PathSet folders;
        std::thread walk([&] {
            std::uint64_t seen = 0;
            whole = Data::collectFolderTree(root, seen, folders, nullptr);
            ended = true;
        });
        Testing::expectTheJobEndsAsTheWindowLetsIt(c, [&] { return ended.load(); });
        walk.join();
        EXPECT_TRUE(whole.load());
        EXPECT_EQ(folders.size(), 41u);
    }
}

}  // namespace TestFile_library_sync_FolderEnumerationTest
