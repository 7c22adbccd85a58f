// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture files the tests share: a recipe runs once for the build folder, every caller
// gets a copy of its own, and a failed recipe leaves nothing behind.

#include "tests/support/FixtureCache.h"

#include "platform/dispatch/Dispatch.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace TestFile_foundation_util_FixtureCacheTest {

using namespace Corvelane::Testing;

// A recipe that counts its runs in `runs`; `token` keeps it apart from earlier runs of the
// tests in the same build folder, whose files are kept.
std::string countingRecipe(const std::string& runs, const std::string& token, const std::string& text)
{
    return "echo run >> " + shellQuote(runs) + " && printf '%s' " + shellQuote(text + token) + " > {out}";
}

std::size_t runsIn(const std::string& runs)
{
    const std::string text = readFile(runs);
    std::size_t count = 0;
    for (std::size_t at = text.find("run"); at != std::string::npos; at = text.find("run", at + 1)) ++count;
    return count;
}

std::string uniqueToken()
{
    return std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(FixtureCache, ARecipeRunsOnceAndEveryCallerGetsACopyOfItsOwn)
{
    TempDir dir;
    const std::string runs = dir.file("runs"), token = uniqueToken();
    const std::string recipe = countingRecipe(runs, token, "tone ");
    const std::string first = dir.file("first.wav"), second = dir.file("second.wav");
    ASSERT_EQ(makeFixtureFile(first, recipe), 0);
    ASSERT_EQ(makeFixtureFile(second, recipe), 0);
    EXPECT_EQ(runsIn(runs), 1u);
    EXPECT_EQ(readFile(first), "tone " + token);
    EXPECT_EQ(readFile(second), "tone " + token);
    // A test that writes into its copy changes nobody else's file.
    std::ofstream(first, std::ios::app) << " tagged";
    const std::string third = dir.file("third.wav");
    ASSERT_EQ(makeFixtureFile(third, recipe), 0);
    EXPECT_EQ(readFile(third), "tone " + token);
    EXPECT_EQ(readFile(second), "tone " + token);
    EXPECT_FALSE(std::filesystem::equivalent(first, second));

    // The same recipe for another kind of file is another file: the tool reads the format
    // from the name it writes.
    const std::string other = dir.file("first.flac");
    ASSERT_EQ(makeFixtureFile(other, recipe), 0);
    EXPECT_EQ(runsIn(runs), 2u);
    // The kept file names the extension too, and is the one the recipe made.
    const std::string kept = cachedFixtureFile(recipe, ".wav");
    EXPECT_EQ(std::filesystem::path(kept).extension(), ".wav");
    EXPECT_EQ(std::filesystem::path(kept).parent_path(), std::filesystem::path(fixtureCacheDir()));
    EXPECT_EQ(readFile(kept), "tone " + token);
    EXPECT_EQ(runsIn(runs), 2u);
    std::filesystem::remove(kept);
    std::filesystem::remove(cachedFixtureFile(recipe, ".flac"));
}

// Whether a thread of this process waits for a file lock another holds, as the kernel lists it.
bool aLockWaiterOfThisProcess()
{
    std::istringstream locks(readFile("/proc/locks"));
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(pid) != std::string::npos) return true;
    return false;
}

// Test processes started together ask for the same fixture at the same moment: the recipe still
// runs once, the callers after the first waiting for its file.
TEST(FixtureCache, CallersAtOnceWaitForTheOneMakingTheFile)
{
    TempDir dir;
    const std::string runs = dir.file("runs"), token = uniqueToken();
    const std::string started = dir.file("started"), go = dir.file("go");
    ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // Held open for reading and writing, so that neither end of either pipe ever blocks a
    // recipe's shell on its opening; a recipe waits only for a line on `go`.
    const int startedEnd = ::open(started.c_str(), O_RDWR);
    const int goEnd = ::open(go.c_str(), O_RDWR);
    ASSERT_GE(startedEnd, 0);
    ASSERT_GE(goEnd, 0);
    const std::string recipe = "echo run >> " + shellQuote(runs) + " && echo > " + shellQuote(started) +
                               " && read line < " + shellQuote(go) + " && printf '%s' " +
                               shellQuote("tone " + token) + " > {out}";
    const std::string first = dir.file("first.wav"), second = dir.file("second.wav");
    int firstMade = -1, secondMade = -1;
    std::thread firstCaller([&] { firstMade = makeFixtureFile(first, recipe); });
    char line[1];
    ASSERT_EQ(::read(startedEnd, line, 1), 1);
    // The first caller's recipe runs now; the second asks while it does, and either waits for
    // it or (were callers not kept apart) runs the recipe itself.
    std::thread secondCaller([&] { secondMade = makeFixtureFile(second, recipe); });
    const bool arrived = Corvelane::Dispatch::MainQueue::instance().runUntil(
        [&] { return runsIn(runs) >= 2 || aLockWaiterOfThisProcess(); }, std::chrono::seconds(60));
    ASSERT_EQ(::write(goEnd, "go\ngo\n", 6), 6);
    firstCaller.join();
    secondCaller.join();
    ::close(startedEnd);
    ::close(goEnd);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(firstMade, 0);
    EXPECT_EQ(secondMade, 0);
    EXPECT_EQ(runsIn(runs), 1u);
    EXPECT_EQ(readFile(first), "tone " + token);
    EXPECT_EQ(readFile(second), "tone " + token);
    std::filesystem::remove(cachedFixtureFile(recipe, ".wav"));
}

TEST(FixtureCache, AFailedRecipeKeepsNothingAndRunsAgainNextTime)
{
    // What a failed recipe left half made: a file, or a folder with a file in it.
    const char* halves[] = {"printf half > {out}", "mkdir {out} && printf half > {out}/part"};
    for (const char* half : halves) {
        TempDir dir;
        const std::string runs = dir.file("runs"), token = uniqueToken();
        const std::string failing = "echo run >> " + shellQuote(runs) + " && " + half + " && exit 3 # " + token;
        const std::string path = dir.file("tone.wav");
        EXPECT_NE(makeFixtureFile(path, failing), 0) << half;
        EXPECT_FALSE(std::filesystem::exists(path)) << half;
        EXPECT_EQ(cachedFixtureFile(failing, ".wav"), "") << half;
        EXPECT_EQ(runsIn(runs), 2u) << half;
        for (const auto& entry : std::filesystem::directory_iterator(fixtureCacheDir()))
            EXPECT_EQ(entry.path().filename().string().find(".making-" + std::to_string(::getpid()) + "-"),
                      std::string::npos)
                << half << ": " << entry.path();
    }
}

// The folder kept for every build holds the tests' inputs: a folder of this user's that no
// other user may write in, made for this user alone where it was not there; a folder others
// may write in, a link to a folder, a file or a folder that cannot be made is refused.
TEST(FixtureCache, TheSharedFolderIsThisUsersAloneOrRefused)
{
    TempDir dir;
    const std::string made = dir.file("new/fixtures");
    EXPECT_TRUE(ownFixtureFolder(made));
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    const struct {
        const char* what;
        std::function<std::string()> make;
        bool usable;
    } cases[] = {
        {"a folder of ours others may read",
         [&] { const std::string f = dir.file("readable"); ::mkdir(f.c_str(), 0755); return f; }, true},
        {"a folder anyone may write in",
         [&] { const std::string f = dir.file("open"); ::mkdir(f.c_str(), 0700); ::chmod(f.c_str(), 0777); return f; },
         false},
        {"a folder the group may write in",
         [&] { const std::string f = dir.file("group"); ::mkdir(f.c_str(), 0700); ::chmod(f.c_str(), 0770); return f; },
         false},
        {"a link to a folder of ours",
         [&] { const std::string f = dir.file("link"); ::symlink(made.c_str(), f.c_str()); return f; }, false},
        {"a file",
         [&] { const std::string f = dir.file("plain"); std::ofstream(f) << "x"; return f; }, false},
        {"below a file", [&] { std::ofstream(dir.file("blocker")) << "x"; return dir.file("blocker/fixtures"); },
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(ownFixtureFolder(c.make()), c.usable) << c.what;
}

// Files that differ in their tags alone: each carries its own tags, in the order given and as
// written (quotes and spaces too), over the same audio.
TEST(FixtureCache, TaggedFlacFilesCarryTheirOwnTagsOverTheSameAudio)
{
    TempDir dir;
    const std::string wav = cachedFixtureFile("sox -D -n -r 8000 -b 16 -c 1 {out} synth 0.2 sine 440", ".wav");
    ASSERT_FALSE(wav.empty());
    const std::string first = dir.file("first.flac"), second = dir.file("second.flac");
    ASSERT_EQ(makeTaggedFlac(first, wav, {"TITLE=It's \"one\" $HOME", "ARTIST=Band", "TRACKNUMBER=1"}), 0);
    ASSERT_EQ(makeTaggedFlac(second, wav, {"TITLE=Two", "ALBUM=Record of Two"}), 0);
    std::string tags;
    ASSERT_EQ(runCommand("metaflac --export-tags-to=- " + shellQuote(first), &tags), 0);
    EXPECT_EQ(tags, "TITLE=It's \"one\" $HOME\nARTIST=Band\nTRACKNUMBER=1\n");
    ASSERT_EQ(runCommand("metaflac --export-tags-to=- " + shellQuote(second), &tags), 0);
    EXPECT_EQ(tags, "TITLE=Two\nALBUM=Record of Two\n");
    std::string firstAudio, secondAudio;
    ASSERT_EQ(runCommand("metaflac --show-md5sum " + shellQuote(first), &firstAudio), 0);
    ASSERT_EQ(runCommand("metaflac --show-md5sum " + shellQuote(second), &secondAudio), 0);
    EXPECT_EQ(firstAudio, secondAudio);
    EXPECT_NE(firstAudio, "00000000000000000000000000000000\n");
    // A file of its own: tagging one again leaves the other as it was.
    ASSERT_EQ(runCommand("metaflac --remove-all-tags " + shellQuote(first)), 0);
    ASSERT_EQ(runCommand("metaflac --export-tags-to=- " + shellQuote(second), &tags), 0);
    EXPECT_EQ(tags, "TITLE=Two\nALBUM=Record of Two\n");
}

// A locale compiled once serves every later caller, and the C library reads numbers through it.
TEST(FixtureCache, ALocaleFolderIsCompiledOnceAndWritesDecimalCommas)
{
    const std::string locales = localeFolder("de_DE.UTF-8");
    ASSERT_FALSE(locales.empty());
    EXPECT_EQ(localeFolder("de_DE.UTF-8"), locales);
    std::string printed;
    ASSERT_EQ(runCommand("LOCPATH=" + shellQuote(locales) + " LC_ALL=de_DE.UTF-8 /usr/bin/printf %.2f 1.5", &printed),
              0);
    EXPECT_EQ(printed, "1,50");
}

// A package installed while a test runs changes the package database, and with it the key of
// the files later processes make; within one process the key stays, so a test's second call
// finds the file its first made. In a child test process of its own, whose package database is
// a file this test changes between the two calls.
TEST(FixtureCache, APackageInstalledMidTestKeepsTheFilesOfTheRunningTests)
{
    TempDir dir;
    const std::string database = dir.file("status");
    std::ofstream(database) << "Package: sox\n";
    std::string output;
    const int status = runCommand("CORVELANE_PACKAGE_DATABASE=" + shellQuote(database) + " CORVELANE_TEST_TOKEN=" +
                                      shellQuote(uniqueToken()) + " " + shellQuote(std::filesystem::read_symlink("/proc/self/exe").string()) +
                                      " --gtest_filter='FixtureCacheChild.*' 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(FixtureCacheChild, TheSecondCallFindsTheFirstCallsFile)
{
    const char* database = std::getenv("CORVELANE_PACKAGE_DATABASE");
    const char* token = std::getenv("CORVELANE_TEST_TOKEN");
    if (!database || !token) GTEST_SKIP() << "runs in the process FixtureCache.APackageInstalledMidTest... starts";
    TempDir dir;
    const std::string runs = dir.file("runs");
    const std::string recipe = countingRecipe(runs, token, "made");
    const std::string first = cachedFixtureFile(recipe, ".txt");
    ASSERT_FALSE(first.empty());
    // The install: the database is written a second later than it was.
    std::filesystem::last_write_time(database, std::filesystem::last_write_time(database) + std::chrono::seconds(1));
    EXPECT_EQ(cachedFixtureFile(recipe, ".txt"), first);
    EXPECT_EQ(runsIn(runs), 1u);
}

// A peer's answer about a file's bytes is asked once for those bytes; a byte changed asks again,
// and a file back at the bytes it had gets the first answer.
TEST(FixtureCache, AnAnswerIsKeptForTheBytesItWasGivenFor)
{
    TempDir dir;
    const std::string path = dir.file("track.flac"), question = "md5 of " + uniqueToken();
    std::ofstream(path, std::ios::binary) << "audio one";
    int asked = 0;
    auto answer = [&](const std::string& text) {
        return keptAnswer(path, question, [&] {
            ++asked;
            return text;
        });
    };
    EXPECT_EQ(answer("first"), "first");
    EXPECT_EQ(answer("second"), "first");
    EXPECT_EQ(asked, 1);
    // A copy elsewhere has the same bytes.
    const std::string copy = dir.file("copy.flac");
    std::filesystem::copy_file(path, copy);
    EXPECT_EQ(keptAnswer(copy, question, [&] { return std::string("other"); }), "first");
    // Another question about the same bytes is asked.
    EXPECT_EQ(keptAnswer(path, question + " again", [&] { return std::string("another"); }), "another");

    std::ofstream(path, std::ios::binary) << "audio twO";
    EXPECT_EQ(answer("changed"), "changed");
    EXPECT_EQ(asked, 2);
    std::ofstream(path, std::ios::binary) << "audio one";
    EXPECT_EQ(answer("third"), "first");
    EXPECT_EQ(asked, 2);
    // An empty answer (the peer could not read it) is asked again the next time.
    std::ofstream(path, std::ios::binary) << "not audio";
    EXPECT_EQ(answer(""), "");
    EXPECT_EQ(answer("read"), "read");
    EXPECT_EQ(asked, 4);
}

}  // namespace TestFile_foundation_util_FixtureCacheTest
