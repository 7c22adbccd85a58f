// SPDX-License-Identifier: GPL-3.0-or-later
// The program's first import into a library on a disk that runs out of room, in a private
// mount namespace (the test runs itself again under `unshare -m`): the program says the disk
// is full, the library it leaves passes the sqlite3 shell's integrity check, and the next
// start, with room again, says what happened and goes on to store every file.

#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace TestFile_app_FullDiskProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

constexpr const char* kInnerRun = "CVL_FULL_DISK_NAMESPACE_RUN";
// As many as the remote's tracks page lists at once, to count them.
constexpr int kFiles = 1000;
// Room left on the library's disk for the import; the pairing of the companion app and the
// log's lines fit in each.
constexpr std::uintmax_t kRooms[] = {192 * 1024, 1024 * 1024, 1536 * 1024};

// Fills the disk of `folder` until `room` bytes are left; the filler's path.
std::string fillDisk(const std::string& folder, std::uintmax_t room)
{
    struct statvfs info {};
    EXPECT_EQ(::statvfs(folder.c_str(), &info), 0);
    const std::uintmax_t free = static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
    const std::string filler = folder + "/filler";
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    for (std::uintmax_t written = 0; free > room && written + block.size() <= free - room; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return filler;
}

// The library's disk: a tmpfs of 8 MB over the data folder, taken away when it goes.
struct SmallLibraryDisk {
    explicit SmallLibraryDisk(const Testing::TempHome& home) : where(home.dataHome())
    {
        fs::create_directories(where);
        mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=8m") == 0;
    }
    ~SmallLibraryDisk()
    {
        if (mounted) ::umount2(where.c_str(), MNT_DETACH);
    }
    SmallLibraryDisk(const SmallLibraryDisk&) = delete;
    SmallLibraryDisk& operator=(const SmallLibraryDisk&) = delete;
    std::string where;
    bool mounted = false;
};

}  // namespace

TEST(LibraryFullDisk, RunsInAPrivateMountNamespace)
{
    if (std::getenv(kInnerRun))
        GTEST_SKIP() << "inner run";
    ASSERT_EQ(::geteuid(), 0u) << "the small disk is a tmpfs, which only root can mount";
    const auto run = Testing::runSelfInNamespace("-m --propagation private", kInnerRun, "LibraryFullDisk.Inner*");
    ASSERT_TRUE(run.permitted) << "unshare -m refused:\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
}

TEST(LibraryFullDisk, InnerAFirstImportThatRunsOutOfRoomLeavesAWholeLibraryAndTheNextStartSaysSo)
{
    if (!std::getenv(kInnerRun))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    // The room the import finds on the library's disk: too little for its first batch, too
    // little for its second, and enough for every batch in the log but not to copy them into
    // the file at the import's end.
    for (const std::uintmax_t room : kRooms) {
        SCOPED_TRACE("room left: " + std::to_string(room / 1024) + " KiB");
        Testing::TempHome home;
        const SmallLibraryDisk disk(home);
        ASSERT_TRUE(disk.mounted);
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        const std::string terminal = home.dir().file("terminal.out");

        // A first start makes the library.
        ASSERT_EQ(Testing::whileProgramRuns(home, [](const std::string&, const std::string&) { return std::string(); }),
                  "");
        ASSERT_TRUE(fs::exists(library));

        // The music folder lies on another disk, which has room.
        const std::string music = home.dir().file("Music");
        fs::create_directories(music);
        const std::string seed = home.dir().file("seed.flac");
        ASSERT_TRUE(Testing::makeSoxTone(seed, 8000, 1, 0.05, "-b 16"));
        ASSERT_EQ(Testing::runCommand("metaflac --set-tag=ARTIST=Band --set-tag=ALBUM=Record --set-tag=TITLE=Take " +
                                      Testing::shellQuote(seed)),
                  0);
        for (int i = 0; i < kFiles; ++i)
            fs::copy_file(seed, music + "/" + std::to_string(1000 + i) + ".flac");

        const std::string filler = fillDisk(home.dataHome(), room);
        // The quit may end with a failure status: the play queue could not be saved either.
        const std::string run = Testing::whileProgramRuns(home, Testing::addFolderUntilTold(music, "== The library could not be written =="));
        EXPECT_TRUE(run.empty() || run.rfind("the program did not quit with 0\n", 0) == 0) << run;
        const std::string full = Testing::readFile(terminal);
        EXPECT_NE(full.find("The library file " + library + " could not be written: its disk is full."),
                  std::string::npos)
            << full;

        // Room again. The shell folds a log it finds into the file when it closes: it checks a copy.
        fs::remove(filler);
        const std::string copy = home.dir().file("checked.sqlite");
        fs::copy_file(library, copy);
        if (fs::exists(library + "-wal"))
            fs::copy_file(library + "-wal", copy + "-wal");
        EXPECT_EQ(Testing::sqliteShell(copy, "PRAGMA integrity_check;"), "ok\n");

        // The next start says what happened, goes on, and stores every file.
        EXPECT_EQ(Testing::programTracksAfterStart(home, kFiles), "");
        const std::string next = Testing::readFile(terminal);
        EXPECT_NE(next.find("== The library was checked =="), std::string::npos) << next;
        EXPECT_NE(next.find("The last session could not finish writing the library file " + library +
                            ": its disk was full. The file has been checked and is whole"),
                  std::string::npos)
            << next;
        EXPECT_EQ(Testing::sqliteShell(library, "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(Testing::sqliteShell(library, "SELECT count(*) FROM tracks;"), std::to_string(kFiles) + "\n");
    }
}

// A music folder removed while the library's disk is full: the remote client is answered that
// the removal did not happen, the folder and every track stay in the file (as the sqlite3 shell
// reads it), and once there is room again the same removal takes them all.
TEST(LibraryFullDisk, InnerARemovalTheFullDiskRefusesKeepsTheFolderAndItsTracks)
{
    if (!std::getenv(kInnerRun))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    // Enough tracks that their removal's journal cannot fit in the room left.
    constexpr int kKept = kFiles;
    Testing::TempHome home;
    const SmallLibraryDisk disk(home);
    ASSERT_TRUE(disk.mounted);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string music = home.dir().file("Music");
    fs::create_directories(music);
    const std::string seed = home.dir().file("seed.flac");
    ASSERT_TRUE(Testing::makeSoxTone(seed, 8000, 1, 0.05, "-b 16"));
    ASSERT_EQ(Testing::runCommand("metaflac --set-tag=ARTIST=Band --set-tag=ALBUM=Record --set-tag=TITLE=Take " +
                                  Testing::shellQuote(seed)),
              0);
    for (int i = 0; i < kKept; ++i)
        fs::copy_file(seed, music + "/" + std::to_string(1000 + i) + ".flac");
    ASSERT_EQ(Testing::whileProgramRuns(home, Testing::addFolderUntilListed(music, kKept)), "");
    const auto onDisk = [&] {
        return Testing::sqliteShell(library, "SELECT count(*) FROM watched_folders; SELECT count(*) FROM tracks; "
                                             "SELECT count(*) FROM albums;");
    };
    ASSERT_EQ(onDisk(), "1\n" + std::to_string(kKept) + "\n1\n");

    // Room for the log's lines and the pairing, not for the removal.
    const std::string filler = fillDisk(home.dataHome(), kRooms[0]);
    // Answered once the library refused it; the pages' lists need room of their own, so the
    // tracks are counted in the file.
    const std::string refused =
        Testing::whileProgramRuns(home, Testing::removeFolderUntilListed(music, std::nullopt, 500));
    // The quit may end with a failure status: the play queue could not be saved either.
    EXPECT_TRUE(refused.empty() || refused.rfind("the program did not quit with 0\n", 0) == 0) << refused;
    fs::remove(filler);
    EXPECT_EQ(onDisk(), "1\n" + std::to_string(kKept) + "\n1\n");

    ASSERT_EQ(Testing::whileProgramRuns(home, Testing::removeFolderUntilListed(music, 0)), "");
    EXPECT_EQ(onDisk(), "0\n0\n0\n");
}

}  // namespace TestFile_app_FullDiskProgramTest
