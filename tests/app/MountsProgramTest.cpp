// SPDX-License-Identifier: GPL-3.0-or-later
// A watched folder across mounts, with the real program: the test program runs itself again
// under `unshare -m`, and each inner run changes the mounts around two runs of the program,
// one that adds the music folder and one that starts on a file added while it was closed.

#include "remote/settings/LocalLibraryRoutes.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_app_MountsProgramTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* innerMarker = "CVL_MOUNTS_PROGRAM_RUN";
// The folder an inner run makes its chroot in, made and removed by the outer run: once inside,
// the inner run cannot reach it to remove it.
constexpr const char* chrootVariable = "CVL_MOUNTS_PROGRAM_CHROOT";

// Copies the music's first file to `to` under another title, as a listener's tool retags one:
// the shell's status.
int copyTitled(const std::string& music, const std::string& to, const std::string& title)
{
    return runCommand("cp " + shellQuote(music + "/1.flac") + " " + shellQuote(to) +
                      " && metaflac --remove-tag=TITLE --set-tag=TITLE=" + shellQuote(title) + " " + shellQuote(to));
}

// The top folder of an absolute path: "/work" for "/work/build/x".
std::string topFolder(const std::string& path)
{
    const auto slash = path.find('/', 1);
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Moves this process into `root`, a plain folder: the system's programs and libraries, the
// devices, the source and build trees are bind mounts inside it, but the root itself is no
// mount point, as in a chroot a container tool or a build system makes. Empty, or what failed.
std::string enterRootThatIsNoMountPoint(const std::string& root)
{
    std::vector<std::string> folders = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/usr",
                                        "/etc",  "/dev",  "/sys", "/run",   "/var",   topFolder(sourceDir()),
                                        topFolder(buildDir())};
    for (const auto& folder : folders) {
        const std::string inside = root + folder;
        std::error_code error;
        const auto status = fs::symlink_status(folder, error);
        if (error || fs::exists(inside, error))
            continue;
        if (fs::is_symlink(status)) {
            fs::create_symlink(fs::read_symlink(folder), inside, error);
        } else if (fs::is_directory(status)) {
            fs::create_directory(inside);
            if (runCommand("mount --rbind " + shellQuote(folder) + " " + shellQuote(inside)) != 0)
                return "cannot bind " + folder;
        }
    }
    // The temporary folder, and the music in it, lie on the root's file system itself.
    fs::create_directories(root + "/tmp");
    fs::permissions(root + "/tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(root + "/proc");
    if (const char* home = std::getenv("HOME"))
        fs::create_directories(root + home);
    if (runCommand("mount -t proc proc " + shellQuote(root + "/proc")) != 0)
        return "cannot mount /proc";
    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0)
        return "cannot enter the chroot";
    ::setenv("TMPDIR", "/tmp", 1);
    return {};
}

// The program adds the music folder; `betweenRuns` changes the mounts; a file is added while
// the program is closed; at its next start the program finds it, and the folder's row keeps
// the mount point it was given.
void fileAddedWhileClosedIsFound(const std::function<void(const TempHome& home)>& betweenRuns)
{
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string recorded = sqliteShell(library, "SELECT mount_point FROM watched_folders");
    ASSERT_FALSE(recorded.empty());

    betweenRuns(home);
    ASSERT_EQ(runCommand("cp " + shellQuote(music + "/1.flac") + " " + shellQuote(music + "/2.flac")
                         + " && metaflac --remove-tag=TITLE --remove-tag=TRACKNUMBER --set-tag=TITLE=second"
                           " --set-tag=TRACKNUMBER=2 "
                         + shellQuote(music + "/2.flac")),
              0);
    // The folder watch keeps no history across runs: the start reads the folders again.
    sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1')");
    const std::string started = programTracksAfterStart(home, 2);
    EXPECT_TRUE(started.empty()) << started;
    EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "first\nsecond\n");
    EXPECT_EQ(sqliteShell(library, "SELECT mount_point FROM watched_folders"), recorded);
    const std::string written = readFile(log);
    EXPECT_EQ(written.find("is not available"), std::string::npos) << written;
    EXPECT_EQ(written.find("Error getting volume uuid"), std::string::npos) << written;
}

TEST(MountsProgram, RunsInAPrivateMountNamespace)
{
    if (std::getenv(innerMarker))
        GTEST_SKIP() << "inner run";
    TempDir chroot;
    ScopedEnv place(chrootVariable, chroot.path().string());
    // One process each: the chroot is not left again.
    for (const char* inner : {"MountsProgram.InnerABindMountBesideTheMusic", "MountsProgram.InnerARootThatIsNoMountPoint",
                              "MountsProgram.InnerAFolderHoldingAMountMovedIntoTheMusic",
                              "MountsProgram.InnerAMountPointInTheMusicIsReadAndKeptWhileAway",
                              "MountsProgram.InnerAFolderThatCannotBeReadIsNamedAndKeepsItsTracks",
                              "MountsProgram.InnerARemovedMusicFolderTakesTheVolumesMountedInItWithIt",
                              "MountsProgram.InnerADiscMountedInTheMusicWhileTheProgramRunsIsRead"}) {
        SCOPED_TRACE(inner);
        const auto run = runSelfInNamespace("-m --propagation private", innerMarker, inner);
        if (!run.permitted)
            GTEST_SKIP() << "mount namespaces are not permitted here";
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    }
}

// Another folder of the music's file system mounted elsewhere, as `mount --bind`, `ip netns
// add` and container tools do: the volume then has two mount points, only one showing the
// music.
TEST(MountsProgram, InnerABindMountBesideTheMusic)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    fileAddedWhileClosedIsFound([](const TempHome& home) {
        const std::string other = home.dir().file("other");
        const std::string bound = home.dir().file("bound");
        fs::create_directories(other);
        fs::create_directories(bound);
        ASSERT_EQ(runCommand("mount --bind " + shellQuote(other) + " " + shellQuote(bound)), 0);
    });
}

TEST(MountsProgram, InnerARootThatIsNoMountPoint)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    const char* root = std::getenv(chrootVariable);
    ASSERT_NE(root, nullptr);
    const std::string entered = enterRootThatIsNoMountPoint(root);
    ASSERT_TRUE(entered.empty()) << entered;
    const std::string mounts = readFile("/proc/self/mountinfo");
    ASSERT_EQ(mounts.find(" / / "), std::string::npos) << "the root must be no mount point\n" << mounts;
    // A rescan asks for the folder's file system: the root's is known too.
    EXPECT_NE(Remote::volumeFileSystemType("/"), "");
    fileAddedWhileClosedIsFound([](const TempHome&) {});
}

// A folder moved into the watched music folder while the program runs, holding a file of its
// own and a disc of its own file system (a tmpfs mounted in it) with two files: every one of
// the three is imported.
TEST(MountsProgram, InnerAFolderHoldingAMountMovedIntoTheMusic)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string holder = home.dir().file("outside/Holder");
    fs::create_directories(holder + "/disc");
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(holder + "/disc")), 0);
    ASSERT_EQ(copyTitled(music, holder + "/plain.flac", "Holder Track"), 0);
    ASSERT_EQ(copyTitled(music, holder + "/disc/a.flac", "Disc A"), 0);
    ASSERT_EQ(copyTitled(music, holder + "/disc/b.flac", "Disc B"), 0);
    const std::string ran = whileProgramRuns(home, [&](const std::string& port, const std::string& terminal) {
        std::error_code error;
        fs::rename(holder, music + "/Holder", error);
        if (error) return "the folder was not moved in: " + error.message();
        // The library's tracks page, as the remote reads it, lists the four.
        return addFolderUntilListed("-", 4)(port, terminal);
    });
    runCommand("umount " + shellQuote(music + "/Holder/disc"));
    EXPECT_TRUE(ran.empty()) << ran;
    EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "Disc A\nDisc B\nHolder Track\nfirst\n")
        << readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
}

// A folder of the music that is itself a mount point (a tmpfs mounted on it while the program
// was closed) is read at the next start as a volume of its own; unmounted, its tracks stay in
// the library through the start after, as a disk unplugged leaves them.
TEST(MountsProgram, InnerAMountPointInTheMusicIsReadAndKeptWhileAway)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string disc = music + "/Disc";
    fs::create_directories(disc);
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(disc)), 0);
    for (const std::string title : {"Disc A", "Disc B"})
        ASSERT_EQ(copyTitled(music, disc + "/" + title + ".flac", title), 0);
    sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1')");
    const std::string started = programTracksAfterStart(home, 3);
    EXPECT_TRUE(started.empty()) << started;
    EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "Disc A\nDisc B\nfirst\n")
        << readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    ASSERT_EQ(runCommand("umount " + shellQuote(disc)), 0);
    const std::string again = programTracksAfterStart(home, 3);
    EXPECT_TRUE(again.empty()) << again;
    EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "Disc A\nDisc B\nfirst\n")
        << readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
}

// A disc mounted inside the music folder while the program runs, as a desktop mounts one
// plugged in: one moved there already filled (`mount --move`), and one mounted empty and
// filled after; and one mounted while the program was closed. Its folder gets no event of its
// own, yet its tracks are imported.
TEST(MountsProgram, InnerADiscMountedInTheMusicWhileTheProgramRunsIsRead)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    // Each track's volume and place, to tell a file read twice.
    const auto where = [&] {
        return sqliteShell(library, "SELECT title, location_dev_or_strmid, location_rel_path FROM tracks");
    };
    const std::string outside = home.dir().file("outside");
    fs::create_directories(outside);
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(outside)), 0);
    ASSERT_EQ(copyTitled(music, outside + "/a.flac", "Moved In"), 0);
    fs::create_directories(music + "/Filled");
    fs::create_directories(music + "/Empty");
    const std::string ran = whileProgramRuns(home, [&](const std::string& port, const std::string& terminal) {
        std::string failed;
        const std::string token = companionLogin(port, terminal, failed);
        if (token.empty()) return failed;
        if (runCommand("mount --move " + shellQuote(outside) + " " + shellQuote(music + "/Filled")) != 0)
            return std::string("the filled disc was not moved in");
        if (std::string listed = untilTracksListed(port, token, 2); !listed.empty())
            return "after the filled disc: " + listed;
        if (runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(music + "/Empty")) != 0)
            return std::string("the empty disc was not mounted");
        if (copyTitled(music, music + "/Empty/b.flac", "Filled After") != 0) return std::string("the copy failed");
        if (std::string listed = untilTracksListed(port, token, 3); !listed.empty())
            return "after the empty disc: " + listed;
        return std::string();
    });
    EXPECT_TRUE(ran.empty()) << ran;
    EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "Filled After\nMoved In\nfirst\n")
        << where() << readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    // And one mounted while the program was closed, with no walk of the folders at the start.
    fs::create_directories(music + "/Later");
    ASSERT_EQ(runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(music + "/Later")), 0);
    ASSERT_EQ(copyTitled(music, music + "/Later/c.flac", "Mounted While Closed"), 0);
    sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '0')");
    const std::string started = programTracksAfterStart(home, 4);
    for (const char* disc : {"/Filled", "/Empty", "/Later"})
        runCommand("umount " + shellQuote(music + disc));
    EXPECT_TRUE(started.empty()) << started;
    EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"),
              "Filled After\nMounted While Closed\nMoved In\nfirst\n")
        << where() << readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
}

// The music folder removed from the library while a disc of its own file system is mounted
// in it, while that disc is away, and with none at all: the folder, every volume watched
// through it and all of their tracks leave the library, and the remove says so only then.
TEST(MountsProgram, InnerARemovedMusicFolderTakesTheVolumesMountedInItWithIt)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    struct Case {
        const char* name;
        bool disc;          // a tmpfs mounted on the music's folder "Disc", read at a start
        bool awayAtRemove;  // unmounted again before the remove
        // The remove asked while the start's pass over the music has found the disc and not
        // yet had it watched, and its answer awaited once the disc's own record is gone.
        bool heldAtTheFind;
    };
    for (const Case& c : {Case{"a disc mounted in the music", true, false, false},
                          Case{"a disc mounted in the music, the start's pass having found it", true, false, true},
                          Case{"a disc read from the music, away when removed", true, true, false},
                          Case{"no disc", false, false, false}}) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const std::string music = home.dir().file("music");
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
        ASSERT_TRUE(made.empty()) << made;
        const std::string disc = music + "/Disc";
        if (c.disc) {
            fs::create_directories(disc);
            ASSERT_EQ(runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(disc)), 0);
            ASSERT_EQ(copyTitled(music, disc + "/a.flac", "Disc"), 0);
            sqliteShell(library,
                        "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1')");
            const std::string started = programTracksAfterStart(home, 2);
            ASSERT_TRUE(started.empty()) << started;
            ASSERT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "Disc\nfirst\n");
            if (c.awayAtRemove) {
                ASSERT_EQ(runCommand("umount " + shellQuote(disc)), 0);
            }
        }
        std::string removed;
        if (c.heldAtTheFind) {
            const std::string pipe = home.dir().file("hold");
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
            ScopedEnv hold("CORVELANE_HOLD_START_SYNC", "volumes:" + pipe);
            removed = whileProgramRuns(home, removeFolderWhileHeld(music, pipe, disc, 0));
        } else {
            removed = whileProgramRuns(home, removeFolderUntilListed(music, 0));
        }
        if (c.disc && !c.awayAtRemove) {
            runCommand("umount " + shellQuote(disc));
        }
        const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
        EXPECT_TRUE(removed.empty()) << removed << readFile(log);
        EXPECT_EQ(sqliteShell(library, "SELECT COUNT(*) FROM tracks"), "0\n")
            << sqliteShell(library, "SELECT title, location_dev_or_strmid, location_rel_path FROM tracks") << readFile(log);
        EXPECT_EQ(sqliteShell(library, "SELECT COUNT(*) FROM watched_folders"), "0\n")
            << sqliteShell(library, "SELECT device_uuid, device_path, mount_point, relative_path FROM watched_folders")
            << readFile(log);
    }
}

// Every way a folder of the music fails to be read that this machine can make: the program
// names each in the window's notice, with what happened and what to do, and keeps the tracks
// it had. (An input/output error needs a failing disk, which a test here cannot make.)
TEST(MountsProgram, InnerAFolderThatCannotBeReadIsNamedAndKeepsItsTracks)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    // The program runs as the superuser here, who may enter any folder: without these two
    // capabilities its children are held to a folder's permissions as any user is.
    ASSERT_EQ(::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0), 0);
    struct Case {
        const char* name;
        // Below the music folder, the folder named: "" is the music folder itself.
        const char* named;
        const char* reason;
        // Makes the fault in `music` with `copy` (a titled copy of its first file); what failed.
        std::function<std::string(const std::string& music,
                                  const std::function<int(const std::string&, const std::string&)>& copy)>
            make;
    };
    const std::vector<Case> cases = {
        {"the music folder may not be entered", "", "you have no permission to open it.",
         [](const std::string& music, const auto&) {
             fs::permissions(music, fs::perms::none);
             return std::string();
         }},
        {"a folder in the music may not be entered", "/Locked", "you have no permission to open it.",
         [](const std::string& music, const auto& copy) {
             fs::create_directories(music + "/Locked");
             if (copy(music + "/Locked/in.flac", "Locked In") != 0) return std::string("no file in the folder");
             fs::permissions(music + "/Locked", fs::perms::none);
             return std::string();
         }},
        {"a folder on a disc mounted in the music may not be entered", "/Disc/Locked",
         "you have no permission to open it.",
         [](const std::string& music, const auto& copy) {
             fs::create_directories(music + "/Disc");
             if (runCommand("mount -t tmpfs -o size=16m tmpfs " + shellQuote(music + "/Disc")) != 0)
                 return std::string("the disc was not mounted");
             fs::create_directories(music + "/Disc/Locked");
             if (copy(music + "/Disc/Locked/in.flac", "Locked In") != 0) return std::string("no file on the disc");
             fs::permissions(music + "/Disc/Locked", fs::perms::none);
             return std::string();
         }},
        {"the music folder is no longer a folder", "", "it is no longer a folder.",
         [](const std::string& music, const auto&) {
             std::error_code error;
             fs::rename(music, music + ".moved", error);
             if (error) return "not moved away: " + error.message();
             std::ofstream(music) << "not a folder";
             return std::string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const std::string music = home.dir().file("music");
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
        ASSERT_TRUE(made.empty()) << made;
        const auto copy = [&](const std::string& to, const std::string& title) { return copyTitled(music, to, title); };
        const std::string named = music + c.named;
        const std::string fault = c.make(music, copy);
        ASSERT_TRUE(fault.empty()) << fault;
        // The fault holds for the program as it does for any user's program.
        ASSERT_NE(runCommand("ls " + shellQuote(named + "/") + " >/dev/null 2>&1"), 0);
        sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1')");
        const std::string ran =
            whileProgramRuns(home, untilTold({"== A music folder cannot be read ==", named + ": " + c.reason}, 60));
        std::error_code ignored;
        fs::permissions(named, fs::perms::owner_all, ignored);
        runCommand("umount " + shellQuote(music + "/Disc") + " 2>/dev/null");
        EXPECT_TRUE(ran.empty()) << ran;
        // What the library held stays; nothing of the unread folder was taken in.
        EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), "first\n")
            << readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    }
}

// The same notice in the real window, under an X server: a folder below the music that may not
// be entered, and the music folder that is no longer a folder. The notice shows inside the main
// window, a reader finds it as a dialog whose words name the folder, say what happened and what
// to do, and the tracks the library had stay, as sqlite3 reads them after the quit.
TEST(MountsProgram, AFolderThatCannotBeReadIsNamedInTheWindowAndKeepsItsTracks)
{
    if (std::getenv(innerMarker))
        GTEST_SKIP() << "inner run";
    struct Case {
        const char* name;
        const char* named;
        const char* reason;
        const char* titles;
    };
    const std::vector<Case> cases = {
        {"a folder in the music may not be entered", "/Locked",
         "you have no permission to open it. Give your user account permission to read it", "Locked In\nfirst\n"},
        {"the music folder is no longer a folder", "",
         "it is no longer a folder. Put the folder back, or remove it in the library settings.", "Locked In\nfirst\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const std::string music = home.dir().file("music");
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        const std::string made = makeProgramFlacLibrary(home, music, {"first"}, 1);
        ASSERT_TRUE(made.empty()) << made;
        fs::create_directories(music + "/Locked");
        ASSERT_EQ(runCommand("cp " + shellQuote(music + "/1.flac") + " " + shellQuote(music + "/Locked/in.flac") +
                             " && metaflac --remove-tag=TITLE --set-tag=TITLE='Locked In' " +
                             shellQuote(music + "/Locked/in.flac")),
                  0);
        sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1')");
        const std::string started = programTracksAfterStart(home, 2);
        ASSERT_TRUE(started.empty()) << started;
        const std::string named = music + c.named;
        if (std::string(c.named).empty()) {
            fs::rename(music, music + ".moved");
            std::ofstream(music) << "not a folder";
        } else {
            fs::permissions(named, fs::perms::none);
        }
        WindowSession window(home);
        const int status = window.run("unread_folder_window_session.py", {named, window.shots.string()});
        std::error_code ignored;
        fs::permissions(named, fs::perms::owner_all, ignored);
        EXPECT_EQ(status, 0) << window.output << window.programLogTail(60);
        const std::string words = named + ": " + c.reason;
        EXPECT_TRUE(window.printed("notice ")) << window.output;
        EXPECT_NE(window.output.find(words), std::string::npos) << words << "\n" << window.output;
        EXPECT_NE(window.output.find("choose Synchronise beside it in the library settings"), std::string::npos)
            << window.output;
        const std::string missing = window.missingInOrder({"notice inside the window yes", "answered yes", "done"});
        EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << window.output;
        // What the library held stays.
        EXPECT_EQ(sqliteShell(library, "SELECT title FROM tracks ORDER BY title"), c.titles);
    }
}

}  // namespace
}  // namespace TestFile_app_MountsProgramTest
}  // namespace Corvelane::Testing
