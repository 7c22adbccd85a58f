// SPDX-License-Identifier: GPL-3.0-or-later
// The copies a cut-short tag save leaves beside a file: a folder scan removes them once their
// file is whole, keeps one whose file is missing (it may be the one whole copy), lets a
// running save's own copies be (even one it has not noted yet), and never lists any of them
// as a track.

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

// A save makes its new file under a fresh name before it can say the name is its own: a scan
// that lists the folder in that moment meets a copy named for a file being saved, and must
// let it be, or the save's rename finds its new file gone. Once the save is over, the same
// copy is a leftover like any other.
TEST(LeftoverTagCopies, ACopyNamedForAFileBeingSavedStaysUntilTheSaveIsOver)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::string path = makeAudioFile(folder, "flac", "saving");
    ASSERT_FALSE(path.empty());
    auto replacement = Platform::FileReplacement::begin(path, true);
    ASSERT_TRUE(replacement);
    // Stands for the new file in the moment before its save has noted it.
    const std::string fresh = folder + "/.saving.flac.tagtmp-Fr35h1";
    std::filesystem::copy_file(path, fresh);

    std::vector<Data::ListedEntry> listing;
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing), 0);
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(replacement->temporaryPath()));
    EXPECT_TRUE(replacement->commit());
    replacement.reset();

    listing.clear();
    ASSERT_TRUE(Data::listFolder(folder, false, listing));
    EXPECT_EQ(Data::removeLeftoverTagCopies(listing), 1);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    const std::vector<std::string> listed = namesIn(listing);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "saving.flac"), listed.end());
    for (const std::string& name : listed) EXPECT_EQ(name.find(".tag"), std::string::npos) << name;
}

}  // namespace TestFile_library_sync_LeftoverTagCopiesTest
