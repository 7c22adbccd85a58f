// SPDX-License-Identifier: GPL-3.0-or-later
// The watched folder followed live through inotify: copies, deletions, a rename of the
// folder itself, quick tag edits, another program's edit right after our own save, renamed
// folders inside it, a start after a run under a clock that was ahead, an event storm and changes
// made while the kernel's queue had overflowed.

#include "library/sync/SynchronizedFolders.h"
#include "library/tags/TrackFileInfo.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/OwnSession.h"
#include "tests/support/PythonWorker.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Testing {
namespace TestFile_library_sync_LiveWatchTest {
namespace {

namespace fs = std::filesystem;

// Pumps the main queue until the condition holds and every pass has finished.
bool waitFor(SyncFixture& f, const std::function<bool()>& condition)
{
    return Dispatch::MainQueue::instance().runUntil([&] { return f.media->isIdle() && condition(); },
                                                    std::chrono::seconds(60));
}

// One USTAR entry's 512-byte header: a folder (0755) or a regular file (0644) of `size` bytes.
std::string ustarHeader(const std::string& name, bool folder, std::size_t size, std::int64_t mtime)
{
    std::string header(512, '\0');
    const auto put = [&header](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
    const auto octal = [](std::uint64_t value, int digits) {
        char text[24];
        std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
        return std::string(text);
    };
    put(0, name);
    put(100, octal(folder ? 0755 : 0644, 7));
    put(108, octal(0, 7));
    put(116, octal(0, 7));
    put(124, octal(size, 11));
    put(136, octal(static_cast<std::uint64_t>(mtime), 11));
    put(148, std::string(8, ' '));
    header[156] = folder ? '5' : '0';
    put(257, "ustar");
    put(263, "00");
    unsigned sum = 0;
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    put(148, octal(sum, 6));
    header[154] = '\0';
    return header;
}

// `path`: Storm/d0 to d39 with 500 small text files each and a copy of `flac` in d0, d13 and
// d26, every entry dated now, written straight into the archive: 20,000 files made on disk
// only to be packed cost more than the untar the test is about.
void writeStormArchive(const std::string& path, const std::string& flac)
{
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::string archive;
    const auto add = [&](const std::string& name, bool folder, const std::string& content) {
        archive += ustarHeader(name, folder, content.size(), now);
        archive += content;
        archive.append((512 - content.size() % 512) % 512, '\0');
    };
    add("Storm/", true, {});
    for (int d = 0; d < 40; ++d) {
        const std::string folder = "Storm/d" + std::to_string(d);
        add(folder + "/", true, {});
        for (int i = 0; i < 500; ++i)
            add(folder + "/" + std::to_string(i) + ".txt", false, std::to_string(i));
        if (d == 0 || d == 13 || d == 26)
            add(folder + "/t.flac", false, flac);
    }
    // The end: two zero blocks, the archive filled to whole 10,240-byte records as tar writes it.
    archive.append(1024, '\0');
    archive.append((10240 - archive.size() % 10240) % 10240, '\0');
    std::ofstream out(path, std::ios::binary);
    out << archive;
    ASSERT_TRUE(out.flush()) << path;
}

std::size_t watches(SyncFixture& f)
{
    std::lock_guard lock(f.media->monitoredStreamsMutex);
    return f.media->monitoredStreams.empty() ? 0 : f.media->monitoredStreams.front().stream->watchCount();
}

// The tree is in memory where the system can (memoryTempFolder): the untar's twenty thousand
// files made and removed on the disk were two thirds of the test's time, and the kernel's
// events for them are the same on either file system.
TEST(LiveWatch, CopyDeleteRenameAndOverflow)
{
    SyncFixture f(memoryTempFolder());
    f.media->eventLatency = std::chrono::milliseconds(200);
    makeTaggedFlac(f.dir.file("staging/Album/01.flac"), {{"TITLE", "One"}, {"ALBUM", "Copied"}});
    makeTaggedFlac(f.dir.file("staging/Album/02.flac"), {{"TITLE", "Two"}, {"ALBUM", "Copied"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    ASSERT_TRUE(f.media->isMonitored(f.deviceId, f.relRoot));
    f.sync(f.root);

    // A copied album appears once its events have been gathered.
    ASSERT_EQ(runCommand("cp -r " + shellQuote(f.dir.file("staging/Album")) + " " + shellQuote(f.root + "/Album")), 0);
    EXPECT_TRUE(waitFor(f, [&] { return f.count("SELECT COUNT(*) FROM tracks") == 2; }));
    EXPECT_EQ(watches(f), 2u);

    // A deleted file's row goes.
    fs::remove(f.root + "/Album/02.flac");
    EXPECT_TRUE(waitFor(f, [&] { return f.count("SELECT COUNT(*) FROM tracks") == 1; }));

    // Renaming the watched folder moves its rows and its watch along.
    const std::string renamed = f.dir.file("Music Renamed");
    fs::rename(f.root, renamed);
    const std::string newRel = f.relRoot + " Renamed";
    EXPECT_TRUE(waitFor(f, [&] {
        return f.text("SELECT location_rel_path FROM tracks") == newRel + "/Album/01.flac";
    }));
    EXPECT_EQ(f.text("SELECT relative_path FROM watched_folders"), newRel);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    ASSERT_TRUE(f.media->isMonitored(f.deviceId, newRel));

    // An untar far larger than the kernel's event queue: every file is imported in the end
    // and no watch is left behind once the tree is gone.
    ASSERT_NO_FATAL_FAILURE(writeStormArchive(f.dir.file("storm.tar"), readFile(renamed + "/Album/01.flac")));
    ASSERT_EQ(runCommand("tar -C " + shellQuote(renamed) + " -xf " + shellQuote(f.dir.file("storm.tar"))), 0);
    EXPECT_TRUE(waitFor(f, [&] { return f.count("SELECT COUNT(*) FROM tracks") == 4; }));
    EXPECT_EQ(watches(f), 2u + 1u + 40u);
    fs::remove_all(renamed + "/Storm");
    EXPECT_TRUE(waitFor(f, [&] { return f.count("SELECT COUNT(*) FROM tracks") == 1 && watches(f) == 2u; }));
    f.media->stopObservers();
}

// Stops this process (argv[1]: PID, the folder of folder_events.py and the watched folder, one a
// line), queues more events than the kernel's inotify queue holds by renaming Noise/n.txt to
// and fro, then, with the queue full, adds Kept/03.flac and New/04.flac and removes Gone with
// its track, and lets the process go on.
const char* const overflowWhileStopped = R"(
import os, shutil, signal, sys
pid, helpers, root = sys.argv[1].split("\n")
sys.path.insert(0, helpers)
import folder_events
with open("/proc/sys/fs/inotify/max_queued_events") as f:
    limit = int(f.read())
folder_events.stop(int(pid))
try:
    noise = [root + "/Noise/n.txt", root + "/Noise/m.txt"]
    for i in range(limit):
        os.rename(noise[i % 2], noise[(i + 1) % 2])
    shutil.copyfile(root + "/Kept/01.flac", root + "/Kept/03.flac")
    os.mkdir(root + "/New")
    shutil.copyfile(root + "/Kept/01.flac", root + "/New/04.flac")
    shutil.rmtree(root + "/Gone")
finally:
    os.kill(int(pid), signal.SIGCONT)
)";

// The library's tracks and the folder's FLAC files, each as sorted paths below the mount point.
std::set<std::string> trackRows(SyncFixture& f)
{
    const std::string rows = f.text("SELECT group_concat(location_rel_path, char(10)) FROM tracks");
    std::set<std::string> paths;
    for (std::size_t start = 0; start < rows.size();) {
        const std::size_t end = std::min(rows.find('\n', start), rows.size());
        paths.insert(rows.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::set<std::string> flacFiles(SyncFixture& f)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(f.root))
        if (entry.path().extension() == ".flac")
            paths.insert(f.relRoot + "/" + fs::relative(entry.path(), f.root).string());
    return paths;
}

TEST(LiveWatch, ChangesLostToAQueueOverflowReachTheLibrary)
{
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    makeTaggedFlac(f.root + "/Kept/01.flac", {{"TITLE", "One"}});
    makeTaggedFlac(f.root + "/Gone/02.flac", {{"TITLE", "Two"}});
    fs::create_directories(f.root + "/Noise");
    std::ofstream(f.root + "/Noise/n.txt") << "noise";
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
    ASSERT_EQ(watches(f), 4u);

    // The changes raised no event of their own: only the overflow tells of them.
    int status = -1;
    // Stopped, this process must stay stopped until the script wakes it, in a session of its
    // own: a process group that loses its last parent in the session while one of its processes
    // is stopped (the shell that started the run in the background leaving meanwhile, processes
    // ending beside the whole suite) is sent a hang-up with its continue by the kernel, which
    // ended the test, or woke it before the queue was full.
    ASSERT_TRUE(Testing::takeASessionOfItsOwn());
    const std::string said = runPythonScript(
        overflowWhileStopped, std::to_string(::getpid()) + "\n" + sourceDir() + "/tests/app\n" + f.root, &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(flacFiles(f).size(), 3u);
    EXPECT_TRUE(waitFor(f, [&] { return trackRows(f) == flacFiles(f); }));
    // The folder made during the overflow is watched from then on, the removed one no more.
    EXPECT_EQ(watches(f), 4u);
    makeTaggedFlac(f.root + "/New/05.flac", {{"TITLE", "Five"}});
    EXPECT_TRUE(waitFor(f, [&] { return trackRows(f) == flacFiles(f) && flacFiles(f).size() == 4; }));
    f.media->stopObservers();
}

// Sets a file's modification time to `seconds` and `nanoseconds` with touch(1).
void touchAt(const std::string& path, std::int64_t seconds, int nanoseconds)
{
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "@%lld.%09d", static_cast<long long>(seconds), nanoseconds);
    ASSERT_EQ(runCommand("touch -m -d " + shellQuote(stamp) + " " + shellQuote(path)), 0);
}

TEST(LiveWatch, TwoTagEditsWithinOneSecondBothReachTheLibrary)
{
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    const std::string file = f.root + "/Album/01.flac";
    makeTaggedFlac(file, {{"TITLE", "One"}, {"ALBUM", "Edited"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.text("SELECT title FROM tracks"), "One");

    // Both edits land in one second, 0.3 s apart; the times are set ahead of the clock so
    // that every pass, whenever it runs, sees the file's time only grow.
    const std::int64_t second =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()
        + 100;
    const auto edit = [&](const std::string& title, int nanoseconds) {
        ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=" + title + " " + shellQuote(file)), 0);
        touchAt(file, second, nanoseconds);
    };
    edit("Two", 200'000'000);
    EXPECT_TRUE(waitFor(f, [&] { return f.text("SELECT title FROM tracks") == "Two"; }));
    edit("Three", 500'000'000);
    EXPECT_TRUE(waitFor(f, [&] { return f.text("SELECT title FROM tracks") == "Three"; }));
    // The row keeps the time below the second.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE abs((modified_date - 2440587.5) * 86400 - "
                      + std::to_string(second) + ".5) < 0.001"),
              1);
    f.media->stopObservers();
}

// Our own save is no news to the library, but another program's edit of the same file right
// after it is: the watch tells the two apart by what our write left, not by how recent it is.
TEST(LiveWatch, AnotherProgramsEditRightAfterOurOwnSaveReachesTheLibrary)
{
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    const std::string file = f.root + "/Album/01.flac";
    makeTaggedFlac(file, {{"TITLE", "One"}, {"ALBUM", "Edited"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.text("SELECT title FROM tracks"), "One");

    // The program's save, as every tag save writes: through the file's replacement.
    Tags::TrackFileInfo read(file);
    ASSERT_TRUE(read.read());
    Tags::TrackFileInfo ours = read;
    ours.title = Tags::SortableName{"Ours", std::nullopt};
    Tags::TagWriteOptions options;
    options.asRead = &read;
    ASSERT_TRUE(ours.write(Tags::TagWriteScope::allFields, options));
    // At once another process rewrites the file, its time set ahead of the clock so that a
    // pass sees it newer than any row.
    const std::int64_t second =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()
        + 100;
    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Theirs " + shellQuote(file)), 0);
    touchAt(file, second, 0);
    EXPECT_TRUE(waitFor(f, [&] { return f.text("SELECT title FROM tracks") == "Theirs"; }));
    f.media->stopObservers();
}

// Files put back from a backup with their older times and other tags (cp -a over the file,
// tar x of an archive made before), and a file retagged with its time kept (metaflac
// --preserve-modtime, which leaves the size too): each is read again, by the watch while
// the program runs and by the next start after it was closed.
TEST(LiveWatch, FilesPutBackFromABackupOrRetaggedWithTheirTimesKeptAreReadAgain)
{
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "while running" : "at the next start");
        SyncFixture f;
        f.media->browseShares = false;
        f.media->eventLatency = std::chrono::milliseconds(100);
        const std::string album = f.root + "/Album/";
        const std::int64_t yearBefore =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count()
            - 365 * 86400;
        for (const char* name : {"copied", "untarred", "kept"})
            makeTaggedFlac(album + name + ".flac", {{"TITLE", std::string("Current ") + name}});
        // metaflac keeps a time in whole seconds: on a file whose time is one (one unpacked
        // or copied from a FAT disk) its retag changes nothing but the change time.
        setModificationTime(album + "kept.flac", yearBefore + 86400);
        // The backup, made a year before, with the tags the files had then.
        const std::string backup = f.dir.file("backup/Album/");
        for (const char* name : {"copied", "untarred"}) {
            makeTaggedFlac(backup + name + ".flac", {{"TITLE", std::string("Backup ") + name}});
            setModificationTime(backup + name + ".flac", yearBefore);
        }
        ASSERT_EQ(runCommand("tar -C " + shellQuote(f.dir.file("backup")) + " -cf "
                             + shellQuote(f.dir.file("backup.tar")) + " Album/untarred.flac"),
                  0);
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root);
        const std::string titles = "SELECT group_concat(title, '|') FROM (SELECT title FROM tracks ORDER BY title)";
        ASSERT_EQ(f.text(titles), "Current copied|Current kept|Current untarred");
        if (!running) {
            f.media->stopObservers();
            f.media.reset();
        }

        ASSERT_EQ(runCommand("cp -a " + shellQuote(backup + "copied.flac") + " " + shellQuote(album + "copied.flac")),
                  0);
        ASSERT_EQ(runCommand("tar -C " + shellQuote(f.root) + " -xf " + shellQuote(f.dir.file("backup.tar"))), 0);
        struct stat before {};
        ASSERT_EQ(::stat((album + "kept.flac").c_str(), &before), 0);
        ASSERT_EQ(runCommand("metaflac --preserve-modtime --remove-tag=TITLE --set-tag=TITLE='Retagged kept' "
                             + shellQuote(album + "kept.flac")),
                  0);
        // The retag shows in nothing but the file's change time.
        struct stat after {};
        ASSERT_EQ(::stat((album + "kept.flac").c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ASSERT_EQ(after.st_ino, before.st_ino);

        const std::string expected = "Backup copied|Backup untarred|Retagged kept";
        if (running) {
            EXPECT_TRUE(waitFor(f, [&] { return f.text(titles) == expected; })) << f.text(titles);
        } else {
            // The next start, which synchronises its folders.
            f.media = Data::LocalLibraryMediaSync::create(f.database.get(), true);
            f.media->browseShares = false;
            f.media->startObservers();
            f.settle();
            EXPECT_EQ(f.text(titles), expected);
        }
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
        f.media->stopObservers();
    }
}

// A run under a clock a day ahead (a machine whose clock was wrong before it was set) leaves
// the folder's last synchronisation in the future: the next start takes it for none and
// reads the file retitled since.
TEST(LiveWatch, ALastSynchronisationLaterThanNowIsNoReferenceAtTheStart)
{
    SyncFixture f;
    f.media->browseShares = false;
    const std::string file = f.root + "/Album/01.flac";
    makeTaggedFlac(file, {{"TITLE", "One"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.text("SELECT title FROM tracks"), "One");
    f.media->stopObservers();
    f.media.reset();

    f.exec("UPDATE watched_folders SET last_sync = julianday('now') + 1");
    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Two " + shellQuote(file)), 0);
    const std::int64_t second =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()
        + 100;
    touchAt(file, second, 0);

    // The next start, without the rescan of every folder.
    f.media = Data::LocalLibraryMediaSync::create(f.database.get(), false);
    f.media->browseShares = false;
    f.media->startObservers();
    f.settle();
    EXPECT_EQ(f.text("SELECT title FROM tracks"), "Two");
    f.media->stopObservers();
}

// The start watches its folders in the background and rescans them once they all are: a file
// retitled while the program was closed, and one retitled right as it starts, deep in the tree
// where the watches reach last, both reach the library.
TEST(LiveWatch, AChangeRightAsTheStartWatchesItsFoldersInTheBackgroundReachesTheLibrary)
{
    SyncFixture f;
    f.media->browseShares = false;
    f.media->eventLatency = std::chrono::milliseconds(100);
    for (int a = 0; a < 30; ++a)
        makeTaggedFlac(f.root + "/Artist " + std::to_string(a) + "/Album/01.flac", {{"TITLE", "Before"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'Before'"), 30);
    f.media->stopObservers();
    f.media.reset();

    const std::string closed = f.root + "/Artist 0/Album/01.flac";
    const std::string starting = f.root + "/Artist 29/Album/01.flac";
    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Closed " + shellQuote(closed)), 0);
    f.media = Data::LocalLibraryMediaSync::create(f.database.get(), true);
    f.media->browseShares = false;
    f.media->eventLatency = std::chrono::milliseconds(100);
    f.media->startObservers();
    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Starting " + shellQuote(starting)), 0);
    f.settle();
    EXPECT_TRUE(waitFor(f, [&] {
        return f.text("SELECT group_concat(title, '|') FROM (SELECT title FROM tracks WHERE title != 'Before' "
                      "ORDER BY title)")
            == "Closed|Starting";
    }));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 30);
    f.media->stopObservers();
}

TEST(LiveWatch, RenamedFoldersKeepTheirTracks)
{
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    makeTaggedFlac(f.root + "/Artist/Album/01.flac", {{"TITLE", "One"}, {"ALBUM", "Moved"}});
    makeTaggedFlac(f.root + "/Artist/Album/02.flac", {{"TITLE", "Two"}, {"ALBUM", "Moved"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
    f.exec("UPDATE tracks SET play_count = 7 WHERE title = 'One'");
    f.exec("INSERT INTO playlists (playlist_id, title, type) VALUES (1, 'Kept', 0)");
    f.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 1, track_id, track_id FROM tracks");
    const std::string ids = "SELECT group_concat(track_id || ':' || title || ':' || play_count, ' ') FROM "
                            "(SELECT * FROM tracks ORDER BY track_id)";
    const std::string before = f.text(ids);
    const std::string entries = "SELECT group_concat(track_id) FROM (SELECT track_id FROM playlists_tracks ORDER BY position)";
    const std::string entriesBefore = f.text(entries);

    struct Rename {
        const char* from;
        const char* to;
        const char* folder;  // where the tracks are then
    };
    for (const Rename& r : {Rename{"Artist/Album", "Artist/Album Renamed", "Artist/Album Renamed"},
                            Rename{"Artist", "Artist Renamed", "Artist Renamed/Album Renamed"}}) {
        SCOPED_TRACE(r.to);
        fs::rename(f.root + "/" + r.from, f.root + "/" + r.to);
        const std::string expected = f.relRoot + "/" + r.folder + "/01.flac";
        EXPECT_TRUE(waitFor(f, [&] {
            return f.text("SELECT location_rel_path FROM tracks WHERE title = 'One'") == expected;
        }));
        EXPECT_EQ(f.text("SELECT parent_folder FROM albums"), f.relRoot + "/" + r.folder);
    }
    f.media->stopObservers();
    f.settle();
    // Read back by the sqlite3 shell: the same ids, plays and playlist entries.
    f.database->close();
    EXPECT_EQ(sqliteShell(f.libraryPath, ids + ";"), before + "\n");
    EXPECT_EQ(sqliteShell(f.libraryPath, entries + ";"), entriesBefore + "\n");
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT count(*) FROM tracks;"), "2\n");
}

TEST(LiveWatch, AFolderThatCannotBeFoundAgainKeepsItsTracks)
{
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    makeTaggedFlac(f.root + "/Album/01.flac", {{"TITLE", "One"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    // Moved into another folder: the move cannot be followed, and looks like the folder
    // going away. It stops being watched; nothing is deleted behind the listener's back.
    fs::create_directories(f.dir.file("Elsewhere"));
    fs::rename(f.root, f.dir.file("Elsewhere/Music"));
    EXPECT_TRUE(waitFor(f, [&] { return !f.media->isMonitored(f.deviceId, f.relRoot); }));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 1);
}

}  // namespace
}  // namespace TestFile_library_sync_LiveWatchTest
}  // namespace Corvelane::Testing
