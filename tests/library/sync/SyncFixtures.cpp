// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/library/sync/SyncFixtures.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Corvelane::Testing {

namespace fs = std::filesystem;

// Builds the files and the library that sync tests work on. The free functions write audio,
// pictures, leaflets and file times; audio and pictures come from shell recipes handed to
// makeFixtureFile. SyncFixture sets up a watched folder, its volume details and a new library, and
// its sync call queues a pass and waits for it through settle. A failed ASSERT in a free function
// leaves only that function, so the calling test runs on.
void makeTaggedFlac(const std::string& path, const std::map<std::string, std::string>& tags)
{
    fs::create_directories(fs::path(path).parent_path());
    // Trees of hundreds of files ask for the same few sets of tags test after test: metaflac
    // tags a copy of the tone once for each set, and every caller gets a copy of that file.
    const std::string tone = cachedFixtureFile(soxToneRecipe(44100, 2, 0.3, "-b 16"), ".flac");
    ASSERT_FALSE(tone.empty()) << path;
    // Old tags are removed first, so the file ends up with just the given ones. The map iterates
    // in key order, so the same set of tags gives the same recipe text.
    std::string recipe = "cp " + shellQuote(tone) + " {out} && metaflac --remove-all-tags";
    for (const auto& [key, value] : tags)
        recipe += " " + shellQuote("--set-tag=" + key + "=" + value);
    ASSERT_EQ(makeFixtureFile(path, recipe + " {out}"), 0) << path;
}

void makePicture(const std::string& path, int width, int height, const std::string& colour)
{
    // The colour source has no end of its own, so the recipe asks for a single frame.
    fs::create_directories(fs::path(path).parent_path());
    // Made once for the build folder: several fixtures put the same picture in their trees.
    const std::string recipe = "ffmpeg -v error -y -f lavfi -i color=c=" + colour + ":s=" + std::to_string(width) + "x"
        + std::to_string(height) + " -frames:v 1 {out}";
    ASSERT_EQ(makeFixtureFile(path, recipe), 0) << path;
}

void makeLeaflet(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

void setModificationTime(const std::string& path, std::int64_t seconds)
{
    // utimes takes the access time first and the modification time second; both get the same
    // second with zero microseconds.
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

SyncFixture::SyncFixture() : SyncFixture(fs::temp_directory_path()) {}

SyncFixture::SyncFixture(const std::filesystem::path& parent) : dir(parent)
{
    // Setting the variable is enough, even to an empty value.
    if (std::getenv("CVL_TEST_LOG"))
    {
        Util::setUpStandardErrorLogging();
        Util::setDebugLogging(true);
    }
    root = dir.file("Music");
    // The folder has to exist before its volume is looked up below.
    fs::create_directories(root);
    deviceId = Util::volumeUuidForPath(root, false);
    mountPoint = Util::volumeMountPoint(root);
    relRoot = Util::relativePathUnder(root, mountPoint, false).value_or("");
    libraryPath = dir.file("library.db");
    database = makeNewLibrary(libraryPath);
    // The sync object gets a plain pointer, so the database must outlive it; the member order
    // destroys media first.
    media = Data::LocalLibraryMediaSync::create(database.get(), true);
}

SyncFixture::~SyncFixture()
{
    // Passes must finish before the library is closed under them.
    settle();
    if (database)
        database->close();
}

void SyncFixture::settle()
{
    auto& queue = Dispatch::MainQueue::instance();
    // A timeout records a failure but does not stop the test.
    EXPECT_TRUE(queue.runUntil([&] { return media->isIdle(); }, std::chrono::minutes(5)));
    // Runs what is still queued at the moment the passes become idle.
    queue.runPending();
}

void SyncFixture::sync(const std::string& folder, bool fullRescan, bool includeSubfolders,
                       const std::vector<std::string>& onlyFiles)
{
    media->syncFolder(folder, fullRescan, includeSubfolders, deviceId, mountPoint, onlyFiles);
    // Once this returns, queries see the result of the finished pass.
    settle();
}

std::int64_t SyncFixture::count(const std::string& sql) { return queryInt(*database, sql); }
std::string SyncFixture::text(const std::string& sql) { return queryText(*database, sql); }
void SyncFixture::exec(const std::string& sql) { execSql(*database, sql); }

}  // namespace Corvelane::Testing
