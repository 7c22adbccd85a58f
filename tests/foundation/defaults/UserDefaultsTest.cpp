// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/defaults/UserDefaults.h"
#include "platform/userdefaults/DefaultsStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace TestFile_foundation_defaults_UserDefaultsTest {

using namespace Corvelane;
using Util::UserDefaults;

namespace {

// Exercises the settings store at two levels: through the UserDefaults facade and through separate
// DefaultsStore objects opened on the same JSON file. A value goes from a setter into that file,
// and a read falls back to the registered default when nothing is stored. A second store, thread
// or process on the same path stands for another program, so writes must merge rather than
// overwrite each other. The later tests damage or block the file and check what is kept, what is
// reported and what stays in memory for the run.
std::string defaultsFile(const Testing::TempHome& home)
{
    return home.configHome() + "/corvelane/defaults.json";
}

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { Util::registerUserDefaults(); }
    // Built before SetUp and destroyed after the test body, so the path callbacks that read it
    // stay valid for the stores local to a test.
    Testing::TempHome home;
};

}  // namespace

TEST_F(UserDefaultsTest, RegisteredDefaultsReadThroughEveryAccessorAndAreNeverWritten)
{
    // Adding or removing a registered default means changing these counts too.
    EXPECT_EQ(UserDefaults::integerDefaults.size(), 67u);
    EXPECT_EQ(UserDefaults::realDefaults.size(), 7u);
    EXPECT_EQ(UserDefaults::textDefaults.size(), 1u);

    // One key is read through three accessors, so each row states how a single value looks as
    // integer, real and text.
    struct Case {
        const char* key;
        std::int64_t integer;
        double real;
        const char* text;
    };
    // The real 99.5 truncates to 99 as an integer but keeps its fraction as text. A text default
    // without a number reads as 0. An unknown key also gives 0, and just its empty text tells it
    // from DirectMode, whose registered 0 reads as "0".
    const Case cases[] = {
        {"SoxFilterLength", 30000, 30000.0, "30000"},
        {"SoxAntiAliasing", 100, 100.0, "100"},  // registered as an integer over the real
        {"Sox0dbBandwidth", 99, 99.5, "99.5"},
        {"CustomSrc352800", 352800, 352800.0, "352800"},
        {"PreferredAudioDeviceName", 0, 0.0, "Built-in Output"},
        {"DirectMode", 0, 0.0, "0"},
        {"iTunesSkipUnselectedTracks", 1, 1.0, "1"},
        {"NoSuchKey", 0, 0.0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserDefaults::getInteger(c.key), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(UserDefaults::getDouble(c.key), c.real) << c.key;
        EXPECT_EQ(UserDefaults::getString(c.key), c.text) << c.key;
    }
    EXPECT_EQ(UserDefaults::getStringList("AirPlayDevices"), std::vector<std::string>{"0"});
    // This has to stay ahead of the first setter, which creates the file.
    EXPECT_FALSE(std::filesystem::exists(defaultsFile(home))) << "reading must not write";

    // A single write must put down the stored key alone. If registered defaults were saved along
    // with it, they would count as stored values and hide a later change to the defaults.
    UserDefaults::setInteger("SoxPhase", 50);
    const std::string text = Testing::readFile(defaultsFile(home));
    EXPECT_NE(text.find("\"SoxPhase\": 50"), std::string::npos) << text;
    for (const char* registered : {"SoxFilterLength", "AirPlayDevices", "PreferredAudioDeviceName", "DirectMode"})
        EXPECT_EQ(text.find(registered), std::string::npos) << registered;

    // Removing the stored value shows the default again.
    UserDefaults::removeValue("SoxPhase");
    EXPECT_EQ(UserDefaults::getInteger("SoxPhase"), 66);
}

TEST_F(UserDefaultsTest, StoredValuesConvertBetweenKinds)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*store)();
        std::int64_t integer;
        double real;
        const char* text;
    };
    // Integer and real parsing stop at different places: "-7.5e1x" is -7 as an integer, which ends
    // at the point, but -75.0 as a real, which takes the exponent and stops at the x. Leading
    // blanks are skipped, and digits beyond the 64-bit range give the largest integer instead of
    // wrapping.
    const Case cases[] = {
        {"text with a leading number", [] { UserDefaults::setString("K", " 12abc"); }, 12, 12.0, " 12abc"},
        {"text with exponent", [] { UserDefaults::setString("K", "-7.5e1x"); }, -7, -75.0, "-7.5e1x"},
        {"text without a number", [] { UserDefaults::setString("K", "abc"); }, 0, 0.0, "abc"},
        {"empty text stays stored", [] { UserDefaults::setString("K", ""); }, 0, 0.0, ""},
        {"real truncates", [] { UserDefaults::setDouble("K", 3.9); }, 3, 3.9, "3.9"},
        {"negative real", [] { UserDefaults::setDouble("K", -0.1); }, 0, -0.1, "-0.1"},
        {"integer", [] { UserDefaults::setInteger("K", 42); }, 42, 42.0, "42"},
        {"huge text saturates", [] { UserDefaults::setString("K", "99999999999999999999"); },
         std::numeric_limits<std::int64_t>::max(), 1e20, "99999999999999999999"},
        {"list reads as nothing", [] { UserDefaults::setStringList("K", {"fr"}); }, 0, 0.0, ""},
    };
    // Every row overwrites the same key, so a value also has to replace one of a different kind.
    for (const auto& c : cases) {
        c.store();
        // Being stored is separate from being convertible: the empty text and the list count as
        // present although their numbers read as 0.
        EXPECT_TRUE(UserDefaults::hasValue("K")) << c.name;
        EXPECT_EQ(UserDefaults::getInteger("K"), c.integer) << c.name;
        EXPECT_DOUBLE_EQ(UserDefaults::getDouble("K"), c.real) << c.name;
        EXPECT_EQ(UserDefaults::getString("K"), c.text) << c.name;
    }
}

TEST_F(UserDefaultsTest, AnotherStoreOnTheSameFileSeesEachWrite)
{
    // Two stores on one file behave as two processes would.
    Platform::DefaultsStore other([&] { return defaultsFile(home); });
    // The other store already exists when this is written, so it can see the value only by
    // noticing that the file changed.
    UserDefaults::setInteger("EnableDebugLogs", 1);
    UserDefaults::setStringList("AppleLanguages", {"fr"});
    ASSERT_TRUE(other.value("EnableDebugLogs").has_value());
    // std::get throws if the variant holds another kind, so this also checks that an integer comes
    // back from the file as an integer.
    EXPECT_EQ(std::get<std::int64_t>(*other.value("EnableDebugLogs")), 1);
    EXPECT_EQ(std::get<Platform::DefaultsList>(*other.value("AppleLanguages")).size(), 1u);

    // These writes come from a store that did not set AppleLanguages itself. The list must survive
    // them, as the last check shows.
    other.setValue("EnableDebugLogs", std::int64_t{0});
    other.setValue("Volume", 0.25);
    EXPECT_EQ(UserDefaults::getInteger("EnableDebugLogs"), 0);
    EXPECT_DOUBLE_EQ(UserDefaults::getDouble("Volume"), 0.25);
    EXPECT_EQ(UserDefaults::getStringList("AppleLanguages"), std::vector<std::string>{"fr"});
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAsideAndNeverBreaksReads)
{
    // A syntax error, valid JSON that is not an object, nesting deep enough to exhaust the stack
    // of a naively recursive parser, and an empty file.
    const std::vector<std::string> badFiles = {"{not json", "[1,2,3]", std::string(100000, '['), ""};
    for (const auto& bad : badFiles) {
        std::filesystem::create_directories(home.configHome() + "/corvelane");
        { std::ofstream(defaultsFile(home), std::ios::binary) << bad; }
        // Reading a bad file falls back to the registered default.
        EXPECT_EQ(UserDefaults::getInteger("SoxFilterLength"), 30000);
        UserDefaults::setInteger("LoopModeActive", 1);
        // The write before this moved the bad bytes aside unchanged. The copy of the previous
        // round is still there, so each later round also shows that an older copy is replaced.
        EXPECT_EQ(Testing::readFile(defaultsFile(home) + ".corrupt"), bad);
        EXPECT_EQ(UserDefaults::getInteger("LoopModeActive"), 1);
        std::filesystem::remove(defaultsFile(home));
    }
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // The keys do not overlap: thread 2 writes K200 to K224. A missing key therefore means
            // that one writer overwrote the work of another.
            for (int i = 0; i < 25; ++i) UserDefaults::setInteger("K" + std::to_string(t * 100 + i), i);
        });
    for (auto& thread : threads) thread.join();
    // A new store has nothing in memory, so it shows what really reached the file.
    Platform::DefaultsStore fresh([&] { return defaultsFile(home); });
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            const auto value = fresh.value("K" + std::to_string(t * 100 + i));
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(std::get<std::int64_t>(*value), i);
        }
}

TEST_F(UserDefaultsTest, LocalAudioEngineOnlyWhenExactlyOne)
{
    EXPECT_FALSE(Data::useLocalAudioEngine());
    // The 2 and -1 rows rule out a plain test for non-zero.
    const std::pair<std::int64_t, bool> cases[] = {{0, false}, {2, false}, {1, true}, {-1, false}};
    for (const auto& [stored, expected] : cases) {
        UserDefaults::setInteger("LocalAudioEngine", stored);
        EXPECT_EQ(Data::useLocalAudioEngine(), expected) << stored;
    }
}

TEST_F(UserDefaultsTest, ConcurrentProcessesLoseNothing)
{
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A store of its own, as another program would have.
            Platform::DefaultsStore store([&] { return defaultsFile(home); });
            bool ok = true;
            // setValue stands to the left of && so that it still runs after an earlier failure;
            // the other way round, the first failure would skip the remaining writes.
            for (int i = 0; i < 25; ++i) ok = store.setValue("P" + std::to_string(p * 100 + i), std::int64_t{i}) && ok;
            // The exit code carries the result, since a gtest failure recorded in the child would
            // not reach the parent. _exit also skips destructors and exit handlers, so the child
            // does not tear down the fixture the parent is still using.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WEXITSTATUS means something only after a normal exit, so a child ended by a signal fails
        // here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Platform::DefaultsStore fresh([&] { return defaultsFile(home); });
    int found = 0;
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 25; ++i) found += fresh.value("P" + std::to_string(p * 100 + i)).has_value() ? 1 : 0;
    EXPECT_EQ(found, 100);
}

TEST_F(UserDefaultsTest, FileThatCannotBeReadIsLeftUntouchedAndReported)
{
    // A folder where the file should be: opening works, reading fails (as an I/O error
    // would), also for root, who reads any file whatever its mode.
    std::vector<std::string> problems;
    // Declared after problems, so the store is destroyed first and its reporter never outlives the
    // vector it refers to.
    Platform::DefaultsStore store([&] { return defaultsFile(home); });
    store.setProblemReporter([&](const std::string& line) { problems.push_back(line); });
    // Gives the read below something to fall back on when the file yields nothing.
    store.registerDefaults({{"SoxFilterLength", std::int64_t{30000}}});
    std::filesystem::create_directories(defaultsFile(home));
    { std::ofstream(defaultsFile(home) + "/inside") << "kept"; }

    ASSERT_TRUE(store.value("SoxFilterLength").has_value());
    EXPECT_EQ(std::get<std::int64_t>(*store.value("SoxFilterLength")), 30000);
    // The result says whether the value was saved, not whether it was accepted: false here, yet
    // the next line still finds the value in memory.
    EXPECT_FALSE(store.setValue("LoopModeActive", std::int64_t{1})) << "nothing is written over it";
    ASSERT_TRUE(store.value("LoopModeActive").has_value()) << "kept for this run";
    EXPECT_TRUE(std::filesystem::is_directory(defaultsFile(home)));
    EXPECT_EQ(Testing::readFile(defaultsFile(home) + "/inside"), "kept");
    // Unlike text that does not parse, a file that could not be read at all is not set aside.
    EXPECT_FALSE(std::filesystem::exists(defaultsFile(home) + ".corrupt"));
    // Three reads and one write have gone by at this point.
    ASSERT_EQ(problems.size(), 1u) << "reported once, not at every read";
    EXPECT_NE(problems[0].find("The settings file " + defaultsFile(home) + " could not be read: Is a directory"),
              std::string::npos)
        << problems[0];
}

TEST_F(UserDefaultsTest, FileThatDoesNotParseIsReportedAndSetAside)
{
    // Each way a hand-edited file fails: said once, with the place where reading stopped (the
    // column in characters), and still said once the file was set aside.
    const struct {
        const char* behaviour;
        std::string text;
        // A fragment of the message. Columns count characters from 1: in the row that is not UTF-8
        // the bad byte is character 13 but byte 14, because the é before it takes two bytes. The
        // file cut short has 38 characters on its second line, so reading stops at column 39, just
        // past the end.
        const char* said;
    } cases[] = {
        {"not JSON", "{broken", "at line 1, column 2"},
        {"a comma too many", "{\n  \"QobuzAppId\": \"1\",\n}\n", "(a comma too many?) at line 3, column 1"},
        {"a file cut short", "{\n  \"OnlineServiceBaseUrl\": \"https://exa", "cut short?) at line 2, column 39"},
        {"no object", "[\"OnlineServiceBaseUrl\"]", "one value where an object of settings in braces belongs, at line 1, column 1"},
        {"not UTF-8", "{\"Name\": \"\xc3\xa9t\xe9\"}", "bytes that are not UTF-8 text at line 1, column 13"},
        {"an empty file", "", "the file holds nothing at line 1, column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Takes the .corrupt copy away too, so the one compared below was made in this round.
        std::filesystem::remove_all(home.configHome() + "/corvelane");
        std::vector<std::string> problems;
        // Each row needs its own store, because a store keeps its read problem after the file has
        // been replaced.
        Platform::DefaultsStore store([&] { return defaultsFile(home); });
        store.setProblemReporter([&](const std::string& line) { problems.push_back(line); });
        std::filesystem::create_directories(home.configHome() + "/corvelane");
        { std::ofstream(defaultsFile(home), std::ios::binary) << c.text; }
        // This first read is what runs into the bad file, ahead of the question about the problem.
        EXPECT_FALSE(store.value("LoopModeActive").has_value());
        const std::string problem = store.readProblem();
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(problem.rfind("The settings file " + defaultsFile(home) + " could not be read: ", 0), 0u) << problem;
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        EXPECT_TRUE(store.setValue("LoopModeActive", std::int64_t{1}));
        EXPECT_EQ(Testing::readFile(defaultsFile(home) + ".corrupt"), c.text);
        EXPECT_EQ(store.readProblem(), problem) << "the file of this run was not read, whatever was written since";
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], problem);
    }
}

// A text that is not UTF-8 (a folder's name in another encoding) is kept for this run, never
// written where the next start could not read the file back.
TEST_F(UserDefaultsTest, ATextThatIsNotUtf8IsKeptForTheRunAndTheFileStaysReadable)
{
    Platform::DefaultsStore store([&] { return defaultsFile(home); });
    // A good value is saved first, to show below that the refused writes do not damage what the
    // file already holds.
    ASSERT_TRUE(store.setValue("LoopModeActive", std::int64_t{1}));
    // In UTF-8 the byte E9 opens a three-byte sequence, so at the end of a text it is invalid.
    const std::string latin = "/music/caf\xe9";
    EXPECT_FALSE(store.setValue("DatabaseV4Location", latin));
    EXPECT_NE(store.lastWriteError().find("DatabaseV4Location is not UTF-8 text"), std::string::npos)
        << store.lastWriteError();
    ASSERT_TRUE(store.value("DatabaseV4Location").has_value());
    EXPECT_EQ(std::get<std::string>(*store.value("DatabaseV4Location")), latin);
    // One bad element refuses the whole list; the valid "ok" is not saved on its own.
    EXPECT_FALSE(store.setValue("Names", Platform::DefaultsList{std::string("ok"), std::string("\xff")}));
    // The store still holds the refused text in memory, and a later good write has to succeed
    // without it.
    ASSERT_TRUE(store.setValue("ShuffleModeActive", std::int64_t{1}));

    // Stands for the next start: it knows the file and nothing of the values kept in memory.
    Platform::DefaultsStore next([&] { return defaultsFile(home); });
    EXPECT_EQ(next.readProblem(), "");
    EXPECT_FALSE(next.value("DatabaseV4Location").has_value());
    EXPECT_FALSE(next.value("Names").has_value());
    ASSERT_TRUE(next.value("ShuffleModeActive").has_value());
    EXPECT_EQ(std::get<std::int64_t>(*next.value("LoopModeActive")), 1);
}

// A write that fails says why, in errno's words, for the log line that reports it.
TEST_F(UserDefaultsTest, AFailedWriteKeepsItsReason)
{
    Platform::DefaultsStore store([&] { return defaultsFile(home); });
    // A file where the folder should be: nothing can be made inside it, also by root.
    std::filesystem::create_directories(home.configHome());
    { std::ofstream(home.configHome() + "/corvelane") << "not a folder"; }
    EXPECT_FALSE(store.setValue("LoopModeActive", std::int64_t{1}));
    EXPECT_EQ(store.lastWriteError(), "Not a directory");
    // The file in the way must survive the failed attempt to make a folder there.
    EXPECT_EQ(Testing::readFile(home.configHome() + "/corvelane"), "not a folder");
}

}  // namespace TestFile_foundation_defaults_UserDefaultsTest
