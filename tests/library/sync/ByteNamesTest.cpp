// SPDX-License-Identifier: GPL-3.0-or-later
// File and folder names are bytes: a name that is not UTF-8 is scanned, followed live and
// stored with its bytes as the disk holds them, like any other name.

#include "library/sync/SynchronizedFolders.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_library_sync_ByteNamesTest {
namespace {

namespace fs = std::filesystem;

// "café" in Latin-1 and in UTF-8, and a name that no character set decodes.
const std::string kLatin1 = "caf\xE9";
const std::string kUtf8 = "caf\xC3\xA9";
const std::string kBroken = "bad\xFF\xFE name";

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The stored relative paths below the watched folder, as hex, sorted, one per line.
std::string storedPaths(SyncFixture& f)
{
    return f.text("SELECT group_concat(h, ' ') FROM (SELECT substr(hex(location_rel_path), " +
                  std::to_string(hexOf(f.relRoot + "/").size() + 1) + ") AS h FROM tracks ORDER BY h)");
}

std::string hexList(std::vector<std::string> paths)
{
    std::vector<std::string> hex;
    for (const auto& p : paths) hex.push_back(hexOf(p));
    std::sort(hex.begin(), hex.end());
    std::string out;
    for (const auto& h : hex) out += (out.empty() ? "" : " ") + h;
    return out;
}

TEST(ByteNames, AScanTakesInEveryNameWithItsBytes)
{
    SyncFixture f;
    const std::vector<std::string> files = {
        "Plain/" + kLatin1 + ".flac",  // a file named in Latin-1
        kLatin1 + "/01.flac",          // every file of a folder named in Latin-1
        kUtf8 + "/01.flac",            // the same name in UTF-8 is another folder
        kBroken + "/" + kBroken + ".flac",
        "Plain/ok.flac",
    };
    for (const auto& file : files)
        makeTaggedFlac(f.root + "/" + file, file == files[0] ? std::map<std::string, std::string>{}
                                                              : std::map<std::string, std::string>{{"TITLE", "T"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    EXPECT_EQ(storedPaths(f), hexList(files));
    // The title made of the name is text: the undecodable byte shows as U+FFFD.
    EXPECT_EQ(f.text("SELECT title FROM tracks WHERE title <> 'T'"), "caf\xEF\xBF\xBD");
    // The album folder keeps the folder's bytes too, so the folder's albums stay apart.
    EXPECT_EQ(f.count("SELECT COUNT(DISTINCT parent_folder) FROM albums"), 4);

    // A second scan finds every row again: nothing is removed or added twice.
    const std::int64_t before = f.count("SELECT max(track_id) FROM tracks");
    f.sync(f.root);
    EXPECT_EQ(storedPaths(f), hexList(files));
    EXPECT_EQ(f.count("SELECT max(track_id) FROM tracks"), before);
}

TEST(ByteNames, LiveRenamesAndMovesFollowTheBytes)
{
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    makeTaggedFlac(f.root + "/Album/" + kLatin1 + ".flac", {{"TITLE", "One"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(storedPaths(f), hexOf("Album/" + kLatin1 + ".flac"));
    const auto waitFor = [&](const std::string& wanted) {
        return Dispatch::MainQueue::instance().runUntil(
            [&] { return f.media->isIdle() && storedPaths(f) == wanted; }, std::chrono::seconds(60));
    };
    struct Step {
        const char* what;
        std::string from, to;
    };
    const std::vector<Step> steps = {
        {"a file renamed to another name that is not UTF-8", "Album/" + kLatin1 + ".flac", "Album/" + kBroken + ".flac"},
        {"a file moved into a folder named in Latin-1", "Album/" + kBroken + ".flac", kLatin1 + "/" + kBroken + ".flac"},
        {"that folder renamed", kLatin1, kBroken},
        {"a file renamed back to UTF-8", kBroken + "/" + kBroken + ".flac", kBroken + "/" + kUtf8 + ".flac"},
    };
    for (const auto& step : steps) {
        fs::create_directories(fs::path(f.root + "/" + step.to).parent_path());
        fs::rename(f.root + "/" + step.from, f.root + "/" + step.to);
        const std::string moved = step.to.find('/') == std::string::npos ? step.to + "/" + kBroken + ".flac" : step.to;
        EXPECT_TRUE(waitFor(hexOf(moved))) << step.what << ": " << storedPaths(f);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1) << step.what;
        EXPECT_EQ(f.text("SELECT title FROM tracks"), "One") << step.what;
    }
    f.media->stopObservers();
}

}  // namespace
}  // namespace TestFile_library_sync_ByteNamesTest
}  // namespace Corvelane::Testing
