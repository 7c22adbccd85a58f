// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/AlbumFolder.h"

#include <gtest/gtest.h>

namespace TestFile_library_albums_AlbumFolderTest {

using Corvelane::Data::albumFolderOfPath;

TEST(AlbumFolderTest, DropsTheFileNameAndADiscSubFolder)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    const std::vector<Case> cases = {
        {"track.flac", ""},                                          // no folder at all
        {"/track.flac", ""},                                         // the root
        {"Artist/Album/01 Song.flac", "Artist/Album"},               // plain album folder
        {"Artist/Album/CD 1/01.flac", "Artist/Album"},               // disc sub-folder
        {"Artist/Album/cd2/01.flac", "Artist/Album"},                // no blank, lower case
        {"Artist/Album (Disc 2)/01.flac", "Artist/Album"},           // parenthesised in the name
        {"Artist/Album [DISK 10]/01.flac", "Artist/Album"},          // bracketed, upper case
        {"Artist/Album - Volume 3/01.flac", "Artist/Album"},         // dash separator
        {"Artist/Album_disque B/01.flac", "Artist/Album"},           // one letter
        {"Artist/Best Of Vol.2/01.flac", "Artist/Best Of"},          // "vol." holds its dot
        {"Artist/Album/Part\tA /01.flac", "Artist/Album"},           // tab and trailing blank
        {"Artist/Album\\CD 1/01.flac", "Artist/Album"},              // backslash separator
        {"Artist/Album (Disc 2) remaster/01.flac", "Artist/Album (Disc 2) remaster"},  // not at the end
        {"Artist/Album CD/01.flac", "Artist/Album CD"},              // a word without a number
        {"Artist/Discography/01.flac", "Artist/Discography"},        // the word inside another word
        {"Artist/Album CD 12a/01.flac", "Artist/Album CD 12a"},      // a number then a letter
        {"cd1/01.flac", "cd1"},                                      // no separator before the word
        {"Artist/Album/CD 1 (Disc 1)/01.flac", "Artist/Album/CD 1"}, // only the last marker goes
        {"Artist/Album//01.flac", "Artist/Album"},                   // one trailing "/" dropped
        {"Artist/Album /CD 2/01.flac", "Artist/Album"},              // blanks before the "/" go too
        {"Artist/CD 1/Album/01.flac", "Artist/CD 1/Album"},          // a marker of an outer folder
        {"Music/Set - Part 1/Disc 2/01.flac", "Music/Set - Part 1"}, // the inner marker only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(albumFolderOfPath(c.path), c.folder);
    }
}

}  // namespace TestFile_library_albums_AlbumFolderTest
