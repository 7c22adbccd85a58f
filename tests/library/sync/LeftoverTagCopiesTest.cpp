// The copies a cut-short tag save leaves beside a file: a folder scan removes them once their
// file is whole, keeps one whose file is missing (it may be the one whole copy), lets a
// running save's own copies be, and never lists any of them as a track.

#include "library/sync/LeftoverTagCopies.h"

#include "library/tags/TrackFileInfo.h"
#include "platform/taglib/FileReplacement.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace TestFile_library_sync_LeftoverTagCopiesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

std::vector<std::string> namesIn(const std::vector<Data::ListedEntry>& listing)
{
    std::vector<std::string> names;
    for (const auto& entry : listing) names.push_back(std::filesystem::path(entry.path).filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(LeftoverTagCopies, CopiesOfWholeFilesGoCopiesOfMissingOnesStayAndNoneIsListed)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string whole = makeAudioFile(folder, "flac", "whole");
    ASSERT_FALSE(whole.empty());
    std::filesystem::copy_file(whole, folder + "/.whole.flac.tagtmp-a1B2c3");
    std::filesystem::copy_file(whole, folder + "/.whole.flac.tagkeep-Zz9yX8");
    // The file this one belonged to is gone: the copy may be all that is left of it.
    std::filesystem::copy_file(whole, folder + "/.gone.flac.tagkeep-q1w2e3");
    // Names that only look alike are the user's own files.
    writeBytes(folder + "/.whole.flac.tagtmp-short", {1});
    writeBytes(folder + "/notes.tagtmp-a1B2c3", {1});

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing), 2);
    const std::vector<std::string> listed = namesIn(listing);
    for (const std::string& name : listed) EXPECT_EQ(name.find("tagkeep"), std::string::npos) << name;
    EXPECT_FALSE(std::filesystem::exists(folder + "/.whole.flac.tagtmp-a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/.whole.flac.tagkeep-Zz9yX8"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.gone.flac.tagkeep-q1w2e3"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.whole.flac.tagtmp-short"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.tagtmp-a1B2c3"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "whole.flac"), listed.end());
}

TEST(LeftoverTagCopies, ASaveRunningNowKeepsTheOriginalItMayStillPutBack)
{
    TempDir dir;
    const std::string path = makeAudioFile(dir.path().string(), "flac", "saving");
    ASSERT_FALSE(path.empty());
    const std::string before = fileHash(path);
    Tags::TrackFileInfo info(path);
    ASSERT_TRUE(info.read());
    Tags::TrackFileInfo edited = info;
    edited.title = Tags::SortableName{"New Title", std::nullopt};
    std::unique_ptr<Platform::KeptOriginal> kept;
    Tags::TagWriteOptions options;
    options.asRead = &info;
    options.keptOriginal = &kept;
    ASSERT_TRUE(edited.write(Tags::TagWriteScope::allFields, options));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(std::filesystem::exists(kept->keptPath()));

    // A scan meanwhile lists the kept original but leaves it where it is.
    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(dir.path().string(), false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing), 0);
    for (const std::string& name : namesIn(listing)) EXPECT_EQ(name.find("tagkeep"), std::string::npos) << name;
    ASSERT_TRUE(kept->restore());
    EXPECT_EQ(fileHash(path), before) << "the file is its own bytes again";
    kept.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tag"), std::string::npos) << entry.path();
}

}  // namespace TestFile_library_sync_LeftoverTagCopiesTest
