// File and folder names are bytes: names that are not UTF-8 are imported with their bytes kept.

#include "library/sync/SynchronizedFolders.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_library_sync_ByteNamesTest {
namespace {

TEST(ByteNames, Repro)
{
    SyncFixture f;
    const std::string latin1 = "caf\xe9";
    makeTaggedFlac(f.root + "/Plain/" + latin1 + ".flac", {{"TITLE", "Latin"}});
    makeTaggedFlac(f.root + "/" + latin1 + "/01.flac", {{"TITLE", "InFolder"}});
    makeTaggedFlac(f.root + "/Plain/ok.flac", {{"TITLE", "Ok"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
    std::cerr << f.text("SELECT group_concat(hex(location_rel_path) || ':' || title, ' ') FROM tracks") << "\n";
}

}  // namespace
}  // namespace TestFile_library_sync_ByteNamesTest
}  // namespace Corvelane::Testing
