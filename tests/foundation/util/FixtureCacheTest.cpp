// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture files the tests share: a recipe runs once for the build folder, every caller
// gets a copy of its own, and a failed recipe leaves nothing behind.

#include "tests/support/FixtureCache.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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
