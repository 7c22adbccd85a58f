// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Trash.h"
#include "foundation/volumes/Volumes.h"

#include "platform/dispatch/Dispatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace TestFile_foundation_volumes_BookmarkTest {

using namespace Corvelane::Util;
using Corvelane::Testing::TempDir;
using Corvelane::Testing::TempHome;
namespace fs = std::filesystem;
namespace Dispatch = Corvelane::Dispatch;

namespace {

struct Resolved {
    bool ok = false;
    std::string path = "untouched";
    bool stale = false;
};

Resolved resolve(const BookmarkData& bookmark, bool interactive = false)
{
    Resolved r;
    r.ok = resolveVolumePath(bookmark, r.path, r.stale, interactive);
    return r;
}

void touch(const std::string& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
}

}  // namespace

TEST(Bookmark, RecordBytesRoundTripAndDamageIsRefused)
{
    const BookmarkRecord record{"/media/me/Disk/a é.flac", "0a3c-11", "a é.flac", 2049, 1234567890123ull};
    const auto bytes = encodeBookmark(record);
    EXPECT_EQ(decodeBookmark(bytes), record);

    auto wrongVersion = bytes;
    wrongVersion[4] = 2;
    auto hugeLength = bytes;
    hugeLength[21] = '\x7f';  // the path length's top byte
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> bad{
        {"empty", ""},
        {"foreign", "book\x01\x02\x03"},
        {"wrong version", wrongVersion},
        {"truncated", bytes.substr(0, bytes.size() - 1)},
        {"trailing bytes", bytes + "x"},
        {"length beyond the data", hugeLength},
        {"relative path", encodeBookmark({"a.flac", "", "", 1, 1})},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeBookmark(c.bytes));
        const auto r = resolve(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.path, "untouched");
    }
}

// A scan makes its bookmarks against one snapshot of the mounts: each must be the bookmark
// made alone, whatever the path (the system volume, a tmpfs, a link, a folder, nothing).
TEST(Bookmark, MadeAgainstASnapshotEqualsMadeAlone)
{
    TempDir d;
    touch(d.file("a.flac"), "x");
    fs::create_symlink(d.file("a.flac"), d.file("link.flac"));
    const std::vector<std::string> paths{d.file("a.flac"), d.file("link.flac"), d.path().string(), d.file("missing.flac"),
                                         "/dev/shm", "/proc/self/status", "/", ""};
    VolumeSnapshot volumes;
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const BookmarkData alone = bookmarkForPath(path);
        EXPECT_EQ(bookmarkForPath(path, volumes), alone);
        if (!alone.empty()) {
            EXPECT_FALSE(decodeBookmark(alone)->volumeId.empty());
        }
    }
}

// A scan hands over the stat it made and resolves each folder once for its files; the
// bookmarks must not differ from those made from the path alone, in whatever order the
// files come: folders change, a folder is reached through a link, a file is a link.
TEST(Bookmark, MadeFromTheScansStatEqualsMadeAlone)
{
    TempDir d;
    fs::create_directories(d.file("real"));
    fs::create_directories(d.file("other"));
    touch(d.file("real/a.flac"), "a");
    touch(d.file("real/b.flac"), "b");
    touch(d.file("other/b.flac"), "other b");
    fs::create_directory_symlink(d.file("real"), d.file("through"));
    fs::create_symlink(d.file("real/a.flac"), d.file("other/link.flac"));
    fs::create_symlink("../other/b.flac", d.file("real/relative-link.flac"));
    // Folders below folders, one of them a link to a folder elsewhere, reached down and
    // back up the tree.
    fs::create_directories(d.file("real/sub/deeper"));
    touch(d.file("real/sub/c.flac"), "c");
    touch(d.file("real/sub/deeper/d.flac"), "d");
    fs::create_directory_symlink(d.file("other"), d.file("real/sub/elsewhere"));
    const std::vector<std::string> sequence{
        d.file("real/a.flac"),          d.file("real/b.flac"),    d.file("other/b.flac"),
        d.file("other/link.flac"),      d.file("through/b.flac"), d.file("through/a.flac"),
        d.file("real/relative-link.flac"), d.file("real/a.flac"),  d.file("other/b.flac"),
        d.file("real//b.flac"),         d.file("real/../other/b.flac"), "/etc/hostname",
        d.file("real/a.flac"),          d.file("real/sub/c.flac"), d.file("real/sub/deeper/d.flac"),
        d.file("real/sub/elsewhere/b.flac"), d.file("real/sub/deeper/d.flac"), d.file("real/b.flac"),
        d.file("through/sub/deeper/d.flac"), d.file("through/sub/elsewhere/link.flac"),
        d.file("real/sub/deeper/../c.flac"), d.file("real/sub/c.flac"),
    };
    VolumeSnapshot volumes;
    for (const auto& path : sequence) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        const bool isLink = S_ISLNK(st.st_mode);
        if (isLink) {
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
        }
        const BookmarkData alone = bookmarkForPath(path);
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(bookmarkForPath(path, st, isLink, volumes), alone);
    }
}

constexpr const char* mountsMarker = "CVL_BOOKMARK_MOUNTS_RUN";

// The scan finds a folder's mount once for the files that follow in it: a file or folder
// mounted over an entry of that folder is on its own mount, and its bookmark must still be
// the one made alone. Mounts are made in a private mount namespace, by a run of its own.
TEST(Bookmark, MadeInAFolderWithMountsInItEqualsMadeAlone)
{
    if (std::getenv(mountsMarker))
        GTEST_SKIP() << "inner run";
    const auto run = Corvelane::Testing::runSelfInNamespace("-m --propagation private", mountsMarker,
                                                             "Bookmark.InnerMadeInAFolderWithMountsInIt");
    if (!run.permitted)
        GTEST_SKIP() << "mount namespaces are not permitted here";
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

TEST(Bookmark, InnerMadeInAFolderWithMountsInIt)
{
    if (!std::getenv(mountsMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    TempDir d;
    fs::create_directories(d.file("music/tmpfs"));
    fs::create_directories(d.file("music/bound"));
    fs::create_directories(d.file("elsewhere"));
    for (const char* name : {"music/a.flac", "music/file-mount.flac", "music/z.flac", "elsewhere/source.flac"})
        touch(d.file(name), name);
    const auto quoted = [](const std::string& path) { return "'" + path + "'"; };
    ASSERT_EQ(Corvelane::Testing::runCommand("mount --bind " + quoted(d.file("elsewhere/source.flac")) + " "
                                             + quoted(d.file("music/file-mount.flac"))),
              0);
    ASSERT_EQ(Corvelane::Testing::runCommand("mount -t tmpfs inner-tmpfs " + quoted(d.file("music/tmpfs"))), 0);
    ASSERT_EQ(Corvelane::Testing::runCommand("mount --bind " + quoted(d.file("elsewhere")) + " "
                                             + quoted(d.file("music/bound"))),
              0);
    touch(d.file("music/tmpfs/c.flac"), "c");
    // In the order a scan meets them: the folder's files around the mounted one, then the
    // mounted folders' files, then the folder again.
    const std::vector<std::string> sequence{
        d.file("music/a.flac"),     d.file("music/file-mount.flac"), d.file("music/z.flac"),
        d.file("music/tmpfs/c.flac"), d.file("music/bound/source.flac"), d.file("music/a.flac"),
        d.file("music/file-mount.flac"),
    };
    VolumeSnapshot volumes;
    std::set<std::string> relativePaths;
    for (const auto& path : sequence) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        const BookmarkData made = bookmarkForPath(path, st, false, volumes);
        EXPECT_EQ(made, bookmarkForPath(path));
        // Held against the path's own mount, looked up alone in the whole table.
        const auto volume = volumeInfoForPath(path);
        ASSERT_TRUE(volume);
        const auto record = decodeBookmark(made);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->volumeId, volumeIdentifier(*volume));
        const std::string below = volume->mountPoint == "/" ? path.substr(1)
            : path.size() > volume->mountPoint.size()        ? path.substr(volume->mountPoint.size() + 1)
                                                             : std::string();
        EXPECT_EQ(record->relativePath, below);
        relativePaths.insert(record->relativePath);
    }
    // The mounts did change what the bookmarks hold: the mounted file is its mount's root, the
    // tmpfs's file lies at its top.
    EXPECT_TRUE(relativePaths.count("")) << "the mounted file";
    EXPECT_TRUE(relativePaths.count("c.flac")) << "the tmpfs's file";
}

TEST(Bookmark, FindsTheFileAgain)
{
    TempHome home;
    struct Case {
        const char* name;
        std::function<std::string(TempDir&)> change;  // returns where the file is now ("" if gone)
        bool ok;
        bool stale;
    };
    const std::vector<Case> cases{
        {"unchanged", [](TempDir& d) { return d.file("a.flac"); }, true, false},
        {"renamed in its folder",
         [](TempDir& d) {
             fs::rename(d.file("a.flac"), d.file("b.flac"));
             return d.file("b.flac");
         },
         true, true},
        {"replaced by a new file of the same name",
         [](TempDir& d) {
             touch(d.file("tmp"), "new");
             fs::rename(d.file("tmp"), d.file("a.flac"));
             return d.file("a.flac");
         },
         true, true},
        {"deleted",
         [](TempDir& d) {
             fs::remove(d.file("a.flac"));
             return std::string();
         },
         false, false},
        {"moved to the Trash",
         [](TempDir& d) {
             EXPECT_TRUE(moveToTrash(d.file("a.flac")));
             return std::string();
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        touch(dir.file("a.flac"));
        const auto bookmark = bookmarkForPath(dir.file("a.flac"));
        ASSERT_FALSE(bookmark.empty());
        const std::string now = c.change(dir);
        const auto r = resolve(bookmark);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.path, c.ok ? fs::weakly_canonical(now).string() : "untouched");
        if (c.ok) {
            EXPECT_EQ(r.stale, c.stale);
        }
    }
    EXPECT_TRUE(bookmarkForPath("/nonexistent/a.flac").empty());
    EXPECT_TRUE(bookmarkForPath("").empty());
}

TEST(Bookmark, RefusesLocationsInATrashFolder)
{
    TempDir dir;
    fs::create_directories(dir.file(".Trash-1000/files"));
    touch(dir.file(".Trash-1000/files/a.flac"));
    const auto r = resolve(bookmarkForPath(dir.file(".Trash-1000/files/a.flac")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.path, "untouched");
    EXPECT_FALSE(r.stale);
}

// The stored path is gone but the volume's copy of the relative path exists: the volume was
// mounted elsewhere.
TEST(Bookmark, FollowsAVolumeMountedElsewhere)
{
    TempDir dir;
    touch(dir.file("a.flac"));
    auto record = decodeBookmark(bookmarkForPath(dir.file("a.flac")));
    ASSERT_TRUE(record);
    ASSERT_FALSE(record->volumeId.empty());
    record->path = "/mnt/OldPlace/" + record->relativePath;
    const auto r = resolve(encodeBookmark(*record));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, fs::canonical(dir.file("a.flac")).string());
    EXPECT_TRUE(r.stale);
}

TEST(Bookmark, InteractiveFailuresAreRememberedPerVolume)
{
    {
        std::lock_guard lock(failedBookmarkVolumesMutex);
        failedBookmarkVolumes.clear();
    }
    const auto contains = [](const std::string& name) {
        std::lock_guard lock(failedBookmarkVolumesMutex);
        return failedBookmarkVolumes.count(name) > 0;
    };
    const auto missing = encodeBookmark({"/media/me/Music/a.flac", "no-such-volume", "a.flac", 1, 1});

    EXPECT_FALSE(resolve(missing, false).ok);
    EXPECT_FALSE(contains("Music")) << "non-interactive resolutions leave the memory alone";
    EXPECT_FALSE(resolve(missing, true).ok);
    EXPECT_TRUE(contains("Music"));

    // The same volume name, now resolvable through its volume: the name is forgotten.
    TempDir dir;
    touch(dir.file("a.flac"));
    auto record = decodeBookmark(bookmarkForPath(dir.file("a.flac")));
    ASSERT_TRUE(record);
    record->path = "/media/me/Music/" + record->relativePath;
    EXPECT_TRUE(resolve(encodeBookmark(*record), true).ok);
    EXPECT_FALSE(contains("Music"));

    struct Case {
        const char* path;
        const char* volume;
    };
    const std::vector<Case> names{
        {"/Volumes/Music/a.flac", "Music"},   {"/media/me/Disk 2/a", "Disk 2"}, {"/run/media/me/USB/a", "USB"},
        {"/mnt/nas/a", "nas"},                {"/home/me/a.flac", ""},          {"/Volumes", ""},
        {"relative/Volumes/x", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(bookmarkVolumeName(c.path), c.volume) << c.path;
}

TEST(Bookmark, BackgroundResolutionCallsBackOnTheCallersSide)
{
    TempDir dir;
    touch(dir.file("a.flac"));
    const auto bookmark = bookmarkForPath(dir.file("a.flac"));

    // From the main thread: the answer comes through the main queue.
    std::atomic<bool> done{false};
    bool onMain = false;
    std::string path;
    resolveBookmarkInBackground(bookmark, true, [&](bool ok, const std::string& p, bool) {
        onMain = Dispatch::isMainThread();
        path = ok ? p : "";
        done = true;
    });
    EXPECT_FALSE(done) << "never answers inline";
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done.load(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(path, fs::canonical(dir.file("a.flac")).string());

    // From another thread: the answer comes on the worker.
    std::atomic<bool> workerDone{false};
    std::atomic<bool> workerOnMain{true};
    std::thread caller([&] {
        resolveBookmarkInBackground(bookmark, false, [&](bool, const std::string&, bool) {
            workerOnMain = Dispatch::isMainThread();
            workerDone = true;
        });
    });
    caller.join();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return workerDone.load(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(workerOnMain);
}

}  // namespace TestFile_foundation_volumes_BookmarkTest
