// SPDX-License-Identifier: GPL-3.0-or-later
// Dropped and opened paths turned into file tracks: walks, playlists, covers, and files that
// must never reach a decoder.

#include "library/sync/LocalLibraryMediaSync.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Corvelane::Testing {
namespace TestFile_library_sync_ImportPathsTest {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first because opening an output stream does not create them. Binary mode
// keeps the playlist's mixed line endings as given, and the temporary stream closes the file
// before the function returns.
void write(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImportPaths, WalksExpandsAndNeverOpensSpecialFiles)
{
    TempDir dir;
    const std::string d = dir.path().string();
    write(d + "/Album/b.flac", "b");
    write(d + "/Album/a.flac", "a");
    write(d + "/Album/CD2/c.flac", "c");
    write(d + "/Album/zz.png", "PICTURE");
    // Opening a FIFO for reading normally blocks until a writer comes, so code that opened this
    // one would hang.
    ASSERT_EQ(mkfifo((d + "/Album/cover.jpg").c_str(), 0600), 0);
    write(d + "/Other/own.flac", "own");
    write(d + "/Other/own.jpg", "OWN-COVER");
    write(d + "/Other/bad.flac", "bad");
    ASSERT_EQ(mkfifo((d + "/Other/pipe.flac").c_str(), 0600), 0);
    // Mixes a directive, a comment, a CRLF ending, trailing spaces, a blank line, names relative
    // to the playlist and one absolute path.
    write(d + "/Other/list.m3u", "#EXTM3U\n# a comment\npipe.flac\r\nbad.flac  \n" + d + "/Other/own.flac\n\n");

    std::vector<std::string> read;
    auto sync = Data::LocalLibraryMediaSync::create(nullptr, false);
    sync->trackReader = [&](const std::string& path) {
        // Recorded before the throw below, so a file that fails to read still shows in the list,
        // with the temporary root cut off.
        read.push_back(path.substr(d.size()));
        if (path.ends_with("bad.flac"))
            throw std::runtime_error("decoder failure");
        Data::TrackSourceInfo info;
        info.location = fileUrl(path);
        info.title = fs::path(path).filename().string();
        return std::vector<Data::TrackSourceInfo>{info};
    };
    std::vector<Data::Track> tracks;
    sync->importPaths({d + "/Other/list.m3u", d + "/Album"}, tracks, false);

    // The playlist was passed first, yet Album's files are read first: the order is by path bytes,
    // where the C of CD2 precedes a lower case a. The FIFO pipe.flac is missing although the
    // playlist names it.
    EXPECT_EQ(read, (std::vector<std::string>{"/Album/CD2/c.flac", "/Album/a.flac", "/Album/b.flac", "/Album/zz.png",
                                              "/Other/bad.flac", "/Other/own.flac"}));
    // Six reads less the one that threw leave five tracks; zz.png counts, since the stub reader
    // returns a track for it too. The indexes used below rely on this size.
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(tracks[1].title, "a.flac");
    // The FIFO named cover.jpg is passed over for the first real picture of the folder.
    EXPECT_EQ(Data::LocalLibraryMediaSync::readFolderCover(d + "/Album/a.flac"),
              (std::vector<std::uint8_t>{'P', 'I', 'C', 'T', 'U', 'R', 'E'}));
    EXPECT_EQ(Data::LocalLibraryMediaSync::readFolderCover(d + "/Other/own.flac"),
              (std::vector<std::uint8_t>{'O', 'W', 'N', '-', 'C', 'O', 'V', 'E', 'R'}));
    EXPECT_EQ(tracks[4].title, "own.flac");
}

}  // namespace
}  // namespace TestFile_library_sync_ImportPathsTest
}  // namespace Corvelane::Testing
