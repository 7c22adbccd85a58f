// SPDX-License-Identifier: GPL-3.0-or-later
// The file phase of an album save and of its undo on real files: what taggers read back,
// what a failed file does to the others, and that fields and pictures the save does not own
// come through unchanged.

#include "presenters/metadata/AlbumFileTags.h"

#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace TestFile_presenters_metadata_AlbumFileTagsTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

std::string exportedPictureHash(const std::string& flac, const TempDir& dir)
{
    const std::string out = dir.file("picture.out");
    std::filesystem::remove(out);
    const std::string command = "metaflac --export-picture-to=" + shellQuote(out) + " " + shellQuote(flac);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return fileHash(out);
}

std::string pictureListing(const std::string& flac)
{
    return runPython("import subprocess\nprint(subprocess.run(['metaflac', '--list', '--block-type=PICTURE', sys.argv[1]],"
                     " capture_output=True, text=True).stdout)",
                     flac);
}

AlbumTagValues newValues()
{
    AlbumTagValues values;
    values.title = "New Album";
    values.albumArtists = std::vector<Tags::SortableName>{{"New Artist", std::string("Artist, New")}, {"Second", std::nullopt}};
    values.albumRatingChanged = true;
    values.albumRating = 80;
    values.releaseDateChanged = true;
    values.releaseDate = 1556841600;
    values.label = "New Label";
    return values;
}

TEST(AlbumFileTags, ALabelOnlySaveKeepsEveryEmbeddedPictureByteForByte)
{
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> pictures;
    for (const char* name : {"one", "two", "three"}) {
        paths.push_back(makeSeededFile(dir, "flac", name));
        pictures.push_back(exportedPictureHash(paths.back(), dir));
    }
    AlbumTagValues values = newValues();
    const AlbumFileWrite result = writeAlbumFileTags(paths, values);
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.tagsBefore.size(), 3u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(exportedPictureHash(paths[i], dir), pictures[i]) << paths[i];
        const std::string tags = tagDump(paths[i]);
        EXPECT_NE(tags.find("'New Label'"), std::string::npos) << tags;
        EXPECT_NE(tags.find("'New Album'"), std::string::npos) << tags;
        EXPECT_NE(tags.find("unknownfield [\"'kept'\"]"), std::string::npos) << tags;
        EXPECT_NE(pictureListing(paths[i]).find("description: front"), std::string::npos);
    }
}

TEST(AlbumFileTags, ATruncatedFileAmongThreeLeavesTheOthersAsTheyWere)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"one", "two", "three"}) paths.push_back(makeSeededFile(dir, "flac", name));
    // The middle file loses everything after its first bytes: no tagger can read it.
    std::filesystem::resize_file(paths[1], 10);
    std::vector<std::string> before;
    for (const auto& path : paths) before.push_back(fileHash(path));

    const AlbumFileWrite result = writeAlbumFileTags(paths, newValues());
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.unrestored, 0);
    EXPECT_EQ(fileHash(paths[1]), before[1]);
    for (std::size_t i : {0u, 2u}) {
        const std::string tags = tagDump(paths[i]);
        EXPECT_NE(tags.find("'Old Label'"), std::string::npos) << tags;
        EXPECT_EQ(tags.find("New"), std::string::npos) << tags;
    }
}

TEST(AlbumFileTags, UndoGivesBackTheTagsAsReadInEveryFormatUnknownItemsIncluded)
{
    TempDir dir;
    for (const char* kind : {"flac", "mp3", "aac"}) {
        const std::string path = makeSeededFile(dir, kind, std::string("undo-") + kind);
        const std::string before = tagDump(path);
        AlbumTagValues values = newValues();
        values.frontCover = pngBytes();
        const AlbumFileWrite result = writeAlbumFileTags({path}, values);
        ASSERT_EQ(result.failures, 0) << kind;
        const std::string after = tagDump(path);
        EXPECT_NE(after, before) << kind;
        EXPECT_NE(after.find("New Album"), std::string::npos) << kind << after;
        EXPECT_NE(after.find("kept"), std::string::npos) << kind << after;

        EXPECT_EQ(rewriteFileTags(result.tagsBefore, true).failures, 0) << kind;
        EXPECT_EQ(tagDump(path), before) << kind;
    }
}

}  // namespace TestFile_presenters_metadata_AlbumFileTagsTest
