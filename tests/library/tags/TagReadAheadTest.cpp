// SPDX-License-Identifier: GPL-3.0-or-later
// Tags read ahead on threads of their own: each file's own record, whatever the order the
// pass takes, skips or leaves them in, and however many threads read them.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/tags/TagReadAhead.h"
#include "platform/files/FolderHandle.h"
#include "platform/process/UsableCores.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_TagReadAheadTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;

namespace {

namespace fs = std::filesystem;

// `count` FLAC files of one encoding titled "title 0", "title 1", ... by metaflac, each tagged
// once for every test process of the build and copied.
std::vector<std::string> titledFiles(TempDir& dir, int count)
{
    const std::string tone = cachedFixtureFile(soxToneRecipe(44100, 2, 1.0, "-b 16"), ".wav");
    EXPECT_FALSE(tone.empty());
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string path = dir.file("f" + std::to_string(i) + ".flac");
        EXPECT_EQ(makeTaggedFlac(path, tone, {"TITLE=title " + std::to_string(i)}), 0);
        paths.push_back(path);
    }
    return paths;
}

std::string titleOf(const TagReadAhead::Read& read)
{
    return read.info->title ? read.info->title->name : std::string("(none)");
}

TEST(TagReadAhead, EachFileGetsItsOwnRecordInOrderWithSkipsAndFilesThatCannotBeRead)
{
    TempDir dir;
    std::vector<std::string> paths = titledFiles(dir, 30);
    const std::string missing = dir.file("missing.flac");
    const std::string fifo = dir.file("fifo.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = dir.file("text.flac");
    std::ofstream(text) << "not audio";

    for (std::size_t readers : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE("readers " + std::to_string(readers));
        TagReadAhead ahead(4, readers);
        // Queued in two lots, as a pass queues folder after folder.
        ahead.add(std::vector<std::string>(paths.begin(), paths.begin() + 12));
        ahead.add({missing, fifo});
        ahead.add(std::vector<std::string>(paths.begin() + 12, paths.end()));
        ahead.add({text});

        for (int i = 0; i < 30; ++i) {
            if (i % 5 == 2)
                continue;  // passed over: the pass never asks for it
            const auto read = ahead.take(paths[i]);
            ASSERT_TRUE(read) << i;
            EXPECT_TRUE(read->ok) << i;
            EXPECT_EQ(read->info->path, paths[i]);
            EXPECT_EQ(titleOf(*read), "title " + std::to_string(i));
            // The same record a read on this thread gives.
            TrackFileInfo direct(paths[i]);
            ASSERT_TRUE(direct.read());
            EXPECT_EQ(read->info->totalFrames, direct.totalFrames) << i;
            EXPECT_EQ(read->info->sampleRate, direct.sampleRate) << i;
            if (i == 11) {
                // The unreadable ones sit between the two lots; a FIFO is never opened.
                for (const auto& path : {missing, fifo}) {
                    const auto bad = ahead.take(path);
                    ASSERT_TRUE(bad) << path;
                    EXPECT_FALSE(bad->ok) << path;
                }
            }
        }
        const auto notAudio = ahead.take(text);
        ASSERT_TRUE(notAudio);
        EXPECT_FALSE(notAudio->ok);

        // Passed over, taken already, or never queued: the caller reads those itself.
        EXPECT_FALSE(ahead.take(paths[2]));
        EXPECT_FALSE(ahead.take(paths[0]));
        EXPECT_FALSE(ahead.take(dir.file("other.flac")));
    }
}

// The pass takes a read-ahead file's kind, date and identity from its reader's look: lstat's,
// or stat's for a link (with the link told), made before the tags were read; alike whether
// the files are queued by their paths or with their folder's handle.
TEST(TagReadAhead, EachRecordCarriesTheLookAtItsPathBeforeTheRead)
{
    TempDir dir;
    const std::vector<std::string> paths = titledFiles(dir, 1);
    const std::string link = dir.file("link.flac");
    fs::create_symlink(paths[0], link);
    const std::string relativeLink = dir.file("relative-link.flac");
    fs::create_symlink("f0.flac", relativeLink);
    const std::string fifo = dir.file("fifo.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct stat file {};
    ASSERT_EQ(::lstat(paths[0].c_str(), &file), 0);
    struct stat pipe {};
    ASSERT_EQ(::lstat(fifo.c_str(), &pipe), 0);
    struct Case {
        const char* what;
        std::string path;
        bool ok;
        bool examined;
        bool isLink;
        ino_t inode;
    };
    const std::vector<Case> cases = {
        {"a regular file", paths[0], true, true, false, file.st_ino},
        {"a link to it: the file's identity, the link told", link, true, true, true, file.st_ino},
        {"a link by its name in the folder", relativeLink, true, true, true, file.st_ino},
        {"a FIFO: looked at, never read", fifo, false, true, false, pipe.st_ino},
        {"a missing file: no look", dir.file("missing.flac"), false, false, false, 0},
        {"a path through a doubled separator", dir.path().string() + "//f0.flac", true, true, false, file.st_ino},
    };
    for (const bool byFolder : {false, true}) {
        SCOPED_TRACE(byFolder ? "with the folder's handle" : "by the paths");
        const auto folder = byFolder ? Platform::FolderHandle::open(dir.path().string()) : nullptr;
        ASSERT_EQ(folder != nullptr, byFolder);
        TagReadAhead ahead(2, 1);
        for (const auto& c : cases)
            ahead.add({c.path}, folder);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto read = ahead.take(c.path);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->ok, c.ok);
            ASSERT_EQ(read->examined.has_value(), c.examined);
            if (!c.examined)
                continue;
            EXPECT_EQ(read->examined->isLink, c.isLink);
            EXPECT_EQ(read->examined->st.st_ino, c.inode);
            if (c.ok) {
                EXPECT_EQ(titleOf(*read), "title 0");
            }
        }
    }
}

// Files queued with their folder's handle are the files of the folder the pass listed: once
// that folder was renamed and another put at its path, its own files are read, with their
// own identities, not the newcomer's of the same names; files removed from it fail.
TEST(TagReadAhead, FilesQueuedWithTheirFolderAreThatFoldersFilesWhateverLiesAtItsPathSince)
{
    TempDir scratch;
    const std::vector<std::string> made = titledFiles(scratch, 3);
    TempDir top;
    const std::string listed = top.file("Album");
    fs::create_directory(listed);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(listed + "/f" + std::to_string(i) + ".flac");
        fs::copy_file(made[std::size_t(i)], paths.back());
    }
    struct stat first {};
    ASSERT_EQ(::lstat(paths[0].c_str(), &first), 0);
    const auto folder = Platform::FolderHandle::open(listed);
    ASSERT_TRUE(folder);
    // After the listing: the folder moves away, loses its last file, and a folder with a file
    // of the first one's name takes its place.
    fs::rename(listed, top.file("Album (moved)"));
    fs::remove(top.file("Album (moved)/f2.flac"));
    fs::create_directory(listed);
    fs::copy_file(made[1], paths[0]);

    TagReadAhead ahead(4, 2);
    ahead.add(paths, folder);
    const auto moved = ahead.take(paths[0]);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->ok);
    EXPECT_EQ(titleOf(*moved), "title 0");
    ASSERT_TRUE(moved->examined);
    EXPECT_EQ(moved->examined->st.st_ino, first.st_ino);
    EXPECT_EQ(moved->info->path, paths[0]);
    const auto second = ahead.take(paths[1]);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ok);
    EXPECT_EQ(titleOf(*second), "title 1");
    const auto removed = ahead.take(paths[2]);
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->ok);
    EXPECT_FALSE(removed->examined);
}

// The readers take the cores the pass and the database's thread leave: those the thread may
// run on (a taskset, a cpuset), not the machine's.
TEST(TagReadAhead, ReadsWithTwoReadersOnlyWhereItMayRunOnFourCoresOrMore)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    for (const std::size_t cores : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, allowed.size()}) {
        if (cores > allowed.size())
            continue;  // a machine of fewer cores shows the smaller rows
        SCOPED_TRACE(std::to_string(cores) + " cores");
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < cores; ++i)
            CPU_SET(allowed[i], &set);
        ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
        EXPECT_EQ(Platform::usableCores(), cores);
        EXPECT_EQ(TagReadAhead::defaultReaders(), cores > 3 ? 2u : 1u);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
}

TEST(TagReadAhead, AFileFurtherOnPassesOverTheFilesBeforeIt)
{
    TempDir dir;
    const std::vector<std::string> paths = titledFiles(dir, 8);
    TagReadAhead ahead(2);
    ahead.add(paths);
    // A sheet's audio file can be asked for before the files listed ahead of it.
    const auto later = ahead.take(paths[5]);
    ASSERT_TRUE(later);
    EXPECT_EQ(titleOf(*later), "title 5");
    EXPECT_FALSE(ahead.take(paths[3]));
    const auto next = ahead.take(paths[6]);
    ASSERT_TRUE(next);
    EXPECT_EQ(titleOf(*next), "title 6");
}

TEST(TagReadAhead, ItsEndWaitsForNoFileThePassNeverTook)
{
    TempDir dir;
    const std::vector<std::string> paths = titledFiles(dir, 6);
    const std::string fifo = dir.file("fifo.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (std::size_t window : {std::size_t{1}, std::size_t{16}})
        for (std::size_t readers : {std::size_t{1}, std::size_t{3}}) {
            TagReadAhead ahead(window, readers);
            ahead.add({fifo});
            ahead.add(paths);
            ahead.add(paths);
            // Ends here with files queued, the readers at their window or done.
        }
    SUCCEED();
}

}  // namespace

}  // namespace TestFile_library_tags_TagReadAheadTest
