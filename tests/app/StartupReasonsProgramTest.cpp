// SPDX-License-Identifier: GPL-3.0-or-later
// The program, run as a user runs it, on libraries it cannot use: each refusal says its own
// reason in the dialog and the log, ends with a failure status and leaves the file as it was.

#include "tests/support/SourceTree.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace TestFile_app_StartupReasonsProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// The program with no terminal, its standard error kept in a file. `prefix` runs it through
// another program (to drop root's rights, or to close standard input).
struct Program {
    Program(const std::string& errors, const std::vector<std::string>& prefix = {},
            const std::string& input = "/dev/null", const std::string& program = Testing::programPath())
        : errorsPath(errors)
    {
        std::vector<std::string> argv = prefix;
        argv.push_back(program);
        pid = Platform::spawnProgram(argv, {input, "/dev/null", errors});
    }
    std::string errors() const { return Testing::readFile(errorsPath); }
    bool waitForOutput(const std::string& text)
    {
        return Dispatch::MainQueue::instance().runUntil(
            Testing::FileHolds(errorsPath, text), std::chrono::seconds(60));
    }
    // The exit status once the program ends by itself; nullopt when it is still running after
    // a minute (it is then stopped).
    std::optional<int> exitStatus()
    {
        int status = 0;
        pid_t done = 0;
        Dispatch::MainQueue::instance().runUntil([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; },
                                                 std::chrono::seconds(60));
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int stop()
    {
        ::kill(pid, SIGTERM);
        return Platform::waitForProgram(pid);
    }
    pid_t pid = -1;
    std::string errorsPath;
};

// A fresh home whose first start made a library and stopped.
struct Home {
    Home()
    {
        Program first(home.dir().file("first.err"));
        EXPECT_TRUE(first.waitForOutput("Start-up finished")) << first.errors();
        EXPECT_EQ(first.stop(), 0);
    }
    std::string support() const { return home.dataHome() + "/Corvelane"; }
    std::string library() const { return support() + "/CorvelaneDatabase.sqlite"; }
    std::string log() const { return Testing::readFile(support() + "/corvelane_forge.log"); }
    Testing::TempHome home;
};

// A copy of the program in `home`'s bin/ folder. Beside it, share/corvelane/ is where the
// program looks for its resources first; `emptyResources` makes that folder, with nothing in it.
std::string programCopy(const Testing::TempHome& home, bool emptyResources)
{
    const fs::path copy = home.dir().path() / "bin" / "corvelane-forge";
    fs::create_directories(copy.parent_path());
    fs::copy_file(Testing::programPath(), copy);
    if (emptyResources) fs::create_directories(home.dir().path() / "share" / "corvelane");
    return copy.string();
}

// The program installed into `home` (bin/, lib/, share/) as `cmake --install` installs it:
// the copy carries the analysis library it loads and its resources, so it starts where the
// build folder cannot be read. Empty when the install fails.
std::string installedCopy(const Testing::TempHome& home)
{
    const fs::path build = fs::path(Testing::programPath()).parent_path().parent_path();
    const std::string command = "cmake --install '" + build.string() + "' --prefix '" + home.dir().path().string() +
                                "' >/dev/null 2>&1";
    if (Testing::runCommand(command) != 0) return {};
    return (home.dir().path() / "bin" / "corvelane-forge").string();
}

// Root passes every permission check, so the program runs as nobody where the test is root.
// It runs an installed copy inside the home: nobody may not reach the build, as in a
// checkout under a home folder only its owner can read.
struct RunAs {
    std::vector<std::string> prefix;
    std::string program = Testing::programPath();
};
RunAs withoutRootRights(const Testing::TempHome& home)
{
    if (::geteuid() != 0) return {};
    RunAs run{{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}, installedCopy(home)};
    EXPECT_FALSE(run.program.empty()) << "cmake --install failed";
    fs::permissions(home.dir().path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    for (const auto& entry : fs::recursive_directory_iterator(home.dir().path()))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
    return run;
}

// A small tmpfs at `where` for the life of the object; only root can make one.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::string& where, const std::string& options)
        : m_where(where)
    {
        fs::create_directories(where);
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~ScopedTmpfs()
    {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool remountReadOnly()
    {
        return ::mount("tmpfs", m_where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_where;
    bool m_mounted = false;
};

}  // namespace

TEST(StartupReasons, UnusableLibrariesNameTheirReasonAndStayAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(const Home&)> make;
        const char* dialogText;  // in the English table
        const char* logReason;
    };
    const std::vector<Case> cases = {
        {"read-only library file", [](const Home& h) { fs::permissions(h.library(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); },
         "is read-only", "the library file is read-only"},
        {"read-only support folder",
         [](const Home& h) {
             fs::permissions(h.support(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         "no permission to write in the folder", "no permission to write in the library's folder"},
        {"library with mode 000", [](const Home& h) { fs::permissions(h.library(), fs::perms::none); },
         "no permission to read and write the library file", "no permission to read and write the library file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        const std::string before = Testing::readFile(h.library());
        const auto run = withoutRootRights(h.home);
        c.make(h);
        Program program(h.home.dir().file("second.err"), run.prefix, "/dev/null", run.program);
        EXPECT_EQ(program.exitStatus(), 1);
        const std::string errors = program.errors();
        EXPECT_NE(errors.find("== Unable to open the library =="), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.dialogText), std::string::npos) << errors;
        EXPECT_EQ(errors.find("is damaged"), std::string::npos) << errors;
        EXPECT_NE(h.log().find(c.logReason), std::string::npos) << h.log();
        fs::permissions(h.support(), fs::perms::owner_all);
        fs::permissions(h.library(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(Testing::readFile(h.library()), before) << "the file changed";
    }
}

TEST(StartupReasons, ASecondCopyIsRefusedWithoutTouchingTheFirstOnesLog)
{
    Home h;
    Program first(h.home.dir().file("first-again.err"));
    ASSERT_TRUE(first.waitForOutput("Start-up finished")) << first.errors();
    const std::string before = Testing::readFile(h.library());
    const std::string logBefore = h.log();

    Program second(h.home.dir().file("second.err"));
    EXPECT_EQ(second.exitStatus(), 1);
    const std::string errors = second.errors();
    EXPECT_NE(errors.find("is in use by another running copy"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[critical]: Error opening database file (in use by another copy) " + h.library() +
                          ", exception: the library is in use by another running copy"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("corrupted"), std::string::npos) << "a library in use was reported as corrupted: " << errors;
    // The first copy may go on logging while the second runs, so its log may grow, but only
    // behind what it held: no banner, no line of the second copy's.
    const std::string logAfter = h.log();
    EXPECT_EQ(logAfter.compare(0, logBefore.size(), logBefore), 0) << "the first copy's log was rewritten";
    const std::string added = logAfter.substr(std::min(logBefore.size(), logAfter.size()));
    EXPECT_EQ(added.find("Started Logging"), std::string::npos) << "the second copy wrote into the first one's log: " << added;
    EXPECT_EQ(added.find("in use by another running copy"), std::string::npos)
        << "the second copy wrote into the first one's log: " << added;
    EXPECT_EQ(Testing::readFile(h.library()), before);
    EXPECT_EQ(first.stop(), 0);
}

// Another program's SQLite file at the library's place is refused, byte for byte as it was,
// and told as a file that holds no library, with the way back; a library another program is
// writing to (its write transaction still open), which would make every later write of ours
// fail, is refused as in use.
TEST(StartupReasons, ForeignAndBusyFilesAreRefusedAtOpenAndLeftAsTheyWere)
{
    if (Testing::runCommand("command -v sqlite3 >/dev/null && command -v sha256sum >/dev/null && "
                            "/usr/bin/python3 -c 'import sqlite3'") != 0)
        FAIL() << "sqlite3, sha256sum or Python's sqlite3 missing";
    struct Case {
        const char* name;
        bool foreign;  // else: a library held in a write transaction by another program
        const char* title;
        const char* dialogText;
        const char* logReason;
    };
    const std::vector<Case> cases = {
        {"another program's database", true, "== The library is damaged ==",
         "it holds another program's data, not a library). Corvelane Forge writes nothing more to it",
         "the file is another program's database, not a library"},
        {"a write under way in another program", false, "== Unable to open the library ==", "is in use by another running copy of Corvelane Forge or by another program",
         "the library is in use by another running copy or another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        if (c.foreign) {
            fs::remove(h.library());
            ASSERT_EQ(Testing::runCommand("sqlite3 '" + h.library() + "' \"CREATE TABLE notes (id INTEGER PRIMARY KEY, "
                                          "body TEXT); INSERT INTO notes (body) VALUES ('keep me');\""),
                      0);
        }
        const auto hash = [&] {
            std::string out;
            Testing::runCommand("sha256sum '" + h.library() + "' | cut -d' ' -f1", &out);
            return out;
        };
        const std::string before = hash();
        // The holder takes the write lock, says so, and keeps it until its input closes.
        std::optional<pid_t> holder;
        int holderInput = -1;
        if (!c.foreign) {
            const std::string fifo = h.home.dir().file("holder.in");
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            // Opened for writing first (read and write, so the open does not wait for a reader):
            // the spawn waits until the holder has opened its end.
            holderInput = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(holderInput, 0);
            holder = Platform::spawnProgram(
                {"/usr/bin/python3", "-c",
                 "import sqlite3, sys\n"
                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                 "c.execute('BEGIN IMMEDIATE')\n"
                 "print('held', flush=True)\n"
                 "sys.stdin.read()\n",
                 h.library()},
                {fifo, h.home.dir().file("holder.out"), "/dev/null"});
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] { return Testing::readFile(h.home.dir().file("holder.out")) == "held\n"; },
                std::chrono::seconds(60)));
        }
        Program program(h.home.dir().file("second.err"));
        EXPECT_EQ(program.exitStatus(), 1);
        if (holder) {
            ::close(holderInput);
            Platform::waitForProgram(*holder);
        }
        const std::string errors = program.errors();
        EXPECT_NE(errors.find(c.title), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.dialogText), std::string::npos) << errors;
        if (c.foreign) {
            EXPECT_NE(errors.find("move the damaged file aside"), std::string::npos) << "no way back: " << errors;
        }
        EXPECT_NE(h.log().find("exception: " + std::string(c.logReason)), std::string::npos) << h.log();
        EXPECT_EQ(hash(), before) << "the file changed";
        if (c.foreign) {
            EXPECT_EQ(Testing::sqliteShell(h.library(), "SELECT body FROM notes"), "keep me\n");
        }
    }
}

TEST(StartupReasons, LibraryOnAReadOnlyDisk)
{
    Testing::TempHome home;
    ScopedTmpfs disk(home.dataHome(), "size=16m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    {
        Program first(home.dir().file("first.err"));
        ASSERT_TRUE(first.waitForOutput("Start-up finished")) << first.errors();
        EXPECT_EQ(first.stop(), 0);
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string before = Testing::readFile(library);
    ASSERT_TRUE(disk.remountReadOnly());

    Program program(home.dir().file("second.err"));
    EXPECT_EQ(program.exitStatus(), 1);
    const std::string errors = program.errors();
    // The log file cannot be opened either: its lines, the reason included, reach standard error.
    EXPECT_NE(errors.find("[warning]: Cannot open the log file " + home.dataHome() + "/Corvelane/corvelane_forge.log"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("on a disk that can only be read"), std::string::npos) << errors;
    EXPECT_NE(errors.find("exception: the library is on a read-only disk"), std::string::npos) << errors;
    EXPECT_EQ(Testing::readFile(library), before);
}

TEST(StartupReasons, AnImmutableLibraryIsSaidToRefuseWritesAndStaysAsItWas)
{
    // An ext4 disk of its own: tmpfs takes no immutable flag. The test runs as root, as it must
    // to mount the disk, and root, too, is refused every write to an immutable file (EPERM).
    ASSERT_EQ(::geteuid(), 0u) << "mounting the disk image needs root";
    Testing::TempHome home;
    const std::string image = home.dir().file("disk.img");
    ASSERT_EQ(Testing::runCommand("truncate -s 16M '" + image + "' && mkfs.ext4 -q -F '" + image + "'"), 0);
    fs::create_directories(home.dataHome());
    ASSERT_EQ(Testing::runCommand("mount -o loop '" + image + "' '" + home.dataHome() + "'"), 0);
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{home.dataHome()};
    {
        Program first(home.dir().file("first.err"));
        ASSERT_TRUE(first.waitForOutput("Start-up finished")) << first.errors();
        EXPECT_EQ(first.stop(), 0);
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string before = Testing::readFile(library);
    struct stat was {};
    ASSERT_EQ(::stat(library.c_str(), &was), 0);
    ASSERT_EQ(Testing::runCommand("chattr +i '" + library + "'"), 0);
    struct Mutable {
        std::string file;
        ~Mutable() { Testing::runCommand("chattr -i '" + file + "'"); }
    } mutableAgain{library};

    Program program(home.dir().file("second.err"));
    EXPECT_EQ(program.exitStatus(), 1);
    const std::string errors = program.errors();
    EXPECT_NE(errors.find("== Unable to open the library =="), std::string::npos) << errors;
    EXPECT_NE(errors.find("The library file " + library + " cannot be written: the system refuses every change to it"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("chattr -i"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("is damaged"), std::string::npos) << errors;
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    EXPECT_NE(log.find("(cannot be written) " + library), std::string::npos) << log;
    struct stat now {};
    ASSERT_EQ(::stat(library.c_str(), &now), 0);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(Testing::readFile(library), before);
}

TEST(StartupReasons, FullDiskGivesTheCreateErrorAndLeavesNoEmptyLibrary)
{
    Testing::TempHome home;
    ScopedTmpfs disk(home.dataHome(), "size=256k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    fs::create_directories(home.dataHome() + "/Corvelane");
    {
        // Fill the disk to its last byte.
        std::ofstream filler(home.dataHome() + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    Program program(home.dir().file("full.err"));
    const auto status = program.exitStatus();
    ASSERT_TRUE(status.has_value()) << "still running: " << program.errors();
    EXPECT_NE(*status, 0);
    const std::string errors = program.errors();
    EXPECT_NE(errors.find("== Unable to create the library =="), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Start-up finished"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite"));
}

TEST(StartupReasons, ALogThatCannotBeOpenedStillShowsItsLines)
{
    Testing::TempHome home;
    // A folder where the log file should be: it cannot be opened, also by root.
    fs::create_directories(home.dataHome() + "/Corvelane/corvelane_forge.log");
    Program program(home.dir().file("run.err"));
    ASSERT_TRUE(program.waitForOutput("Start-up finished")) << program.errors();
    EXPECT_EQ(program.stop(), 0);
    const std::string errors = program.errors();
    const auto warning = errors.find("[warning]: Cannot open the log file " + home.dataHome() +
                                     "/Corvelane/corvelane_forge.log: ");
    ASSERT_NE(warning, std::string::npos) << errors;
    EXPECT_LT(warning, errors.find("Started Logging")) << "the warning comes first";
    EXPECT_NE(errors.find("[info]: Launch finished\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[info]: Application terminating\n"), std::string::npos) << errors;
}

TEST(StartupReasons, MissingLibraryDialogWithNobodyToAskEndsWithAFailureStatus)
{
    struct Case {
        const char* name;
        std::vector<std::string> prefix;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"standard input closed", {"sh", "-c", "exec \"$0\" <&-"}, ""},
        {"standard input not a terminal", {}, "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TempHome home;
        const std::string custom = home.dir().file("unplugged/lib.sqlite");
        Util::UserDefaults::setString("DatabaseV4Location", custom);
        Program program(home.dir().file("run.err"), c.prefix, c.input);
        EXPECT_EQ(program.exitStatus(), 1);
        EXPECT_NE(program.errors().find("cannot be found"), std::string::npos) << program.errors();
        EXPECT_FALSE(fs::exists(custom));
    }
}

TEST(StartupReasons, WithoutItsResourcesTheDialogStillShowsItsEnglishTexts)
{
    Testing::TempHome home;
    const std::string program = programCopy(home, true);
    const std::string custom = home.dir().file("unplugged/lib.sqlite");
    Util::UserDefaults::setString("DatabaseV4Location", custom);
    Program run(home.dir().file("run.err"), {}, "/dev/null", program);
    EXPECT_EQ(run.exitStatus(), 1);
    const std::string errors = run.errors();
    EXPECT_NE(errors.find("== Unable to open the library =="), std::string::npos) << errors;
    EXPECT_NE(errors.find("The library file " + custom + " cannot be found."), std::string::npos) << errors;
    EXPECT_EQ(errors.find("DbErrorOpenFile"), std::string::npos) << "a raw key: " << errors;
}

}  // namespace TestFile_app_StartupReasonsProgramTest
