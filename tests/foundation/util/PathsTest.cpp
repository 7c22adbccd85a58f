// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Files.h"
#include "foundation/util/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_foundation_util_PathsTest {

using namespace Corvelane;
using namespace Corvelane::Util;

// Checks path helpers against tables of input and expected result, and file helpers against real
// files made in a temporary folder. The path tests compare exact strings, so slashes, letter case
// and raw bytes all count. The file tests first put known contents, links or times on disk and
// then ask the helper about them, including for a file that is missing. The tests share no state
// and can run in any order.
TEST(Paths, FileAddressesInBothForms)
{
    EXPECT_EQ(pathToFileUrl("/Users/me/a b.flac"), "file://%2FUsers%2Fme%2Fa%20b.flac");
    EXPECT_EQ(pathToFileUrl("/Users/me/a b.flac", false), "file:///Users/me/a b.flac");
    const std::pair<const char*, const char*> cases[] = {
        {"file://%2FUsers%2Fme%2Fa%20b.flac", "/Users/me/a b.flac"},
        {"file:///Users/me/a b.flac", "/Users/me/a b.flac"},
        {"File:///x", ""},
        {"file://", ""},
        {"http://host/x", ""},
        {"file:/x", ""},
    };
    for (const auto& [address, path] : cases) EXPECT_EQ(fileUrlToPath(address), path) << address;
}

TEST(Paths, Extensions)
{
    // The result is lower case, has no dot and ends before a "?". The last dot is looked for in
    // the whole text, not just in the last name: "/a.b/c" gives "b/c".
    const std::pair<const char*, const char*> fileExtensionCases[] = {
        {"x.FLAC?token=1", "flac"}, {"x.", ""},          {"x.?a", ""},   {"noext", ""},
        {"/a.b/c", "b/c"},          {"http://h/a.Mp3", "mp3"}, {"a.tar.gz", "gz"},
    };
    for (const auto& [in, out] : fileExtensionCases) EXPECT_EQ(fileExtension(in), out) << in;

    // Here the dot is kept and only the last name counts, so "/x.y/file" has no extension. A dot
    // that starts the name does not begin one: ".DS_Store" gives nothing, ".hidden.FLAC" gives
    // ".flac". A final dot after other characters gives "." alone.
    const std::pair<const char*, const char*> dottedCases[] = {
        {"/music/.DS_Store", ""}, {"/music/a.b/", ""},   {"/music/Cover.JPEG", ".jpeg"},
        {"/a/archive.tar.gz", ".gz"}, {"/a/..", ""},     {"/a/.", ""},  {"list.M3U8", ".m3u8"}, {"", ""},
        {"/a/...", "."}, {"/a/b..", "."}, {"/x.y/file", ""}, {"/x/.hidden.FLAC", ".flac"}, {"/", ""}, {"name.", "."},
    };
    for (const auto& [in, out] : dottedCases) EXPECT_EQ(dottedExtension(in), out) << in;
}

TEST(Paths, RelativePathUnderABase)
{
    Testing::TempDir dir;
    // Made canonical so that a link in the temporary folder's own path cannot make the expected
    // strings differ from resolved ones.
    const std::string root = std::filesystem::canonical(dir.path()).string();
    // "/a/b" is the start of the text "/a/bc" without being its parent, which a bare prefix
    // comparison would get wrong.
    for (const char* folder : {"/a/b", "/a/bc", "/Other", "/Music/Rock"})
        std::filesystem::create_directories(root + folder);
    { std::ofstream(root + "/a/bc/x") << "x"; }
    { std::ofstream(root + "/Other/x.flac") << "x"; }

    struct Case {
        std::string path, base;
        bool allowOutside;
        // An empty string means the path is the base itself; nullopt means it lies outside and
        // that was not allowed.
        std::optional<std::string> expected;
    };
    // With allowOutside the way leads up from the base: from root/a/b to root/a it is "../../a". A
    // base that does not exist, such as root/missing, gives the path back unchanged.
    const Case cases[] = {
        {"/Users/me/Music/Rock/a.flac", "/Users/me/Music", false, "Rock/a.flac"},
        {"/Users/me/Music/Rock/a.flac", "/System/Volumes/Data/Users/me/Music", false, "Rock/a.flac"},
        {"/Users/me/Music/Rock/a.flac", "/Users/me/Music/", false, "Rock/a.flac"},
        {"/Users/me/Music", "/Users/me/Music", false, ""},
        {"/Users//me/Music", "/Users/me/Music", false, ""},
        {"/Users/me/Music//", "/Users/me/Music/", false, ""},
        {"/Users/me/Music/", "/Users/me/Music", false, ""},
        {"/Users/me/Musi/c", "/Users/me/Music", false, std::nullopt},
        {"/Users/me/Musical/a.flac", "/Users/me/Music", false, std::nullopt},
        {"relative/a.flac", "", false, "relative/a.flac"},
        {root + "/a/bc/x", root + "/a/b", false, std::nullopt},
        {root + "/a/bc/x", root + "/a/b", true, "../bc/x"},
        {root + "/Other/x.flac", root + "/Music", true, "../Other/x.flac"},
        {root + "/a", root + "/a/b", true, "../../a"},
        {root + "/a/bc/x", root + "/missing", true, root + "/a/bc/x"},
        {"rel/x", root + "/a", true, "rel/x"},
        // Names are bytes: one that is not UTF-8 is inside its folder like any other.
        {"/Music/caf\xE9.flac", "/Music", false, "caf\xE9.flac"},
        {"/Music/caf\xE9/01.flac", "/Music", false, "caf\xE9/01.flac"},
        {"/Music/caf\xE9/01.flac", "/Music/caf\xE9", false, "01.flac"},
        {"/Music/caf\xE9/01.flac", "/Music/caf\xC3\xA9", false, std::nullopt},
        {"/a/\xFF", "/b", true, "/a/\xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativePathUnder(c.path, c.base, c.allowOutside), c.expected) << c.path << " under " << c.base;
}

TEST(Paths, ModificationTimeFollowsLinksAndReportsErrors)
{
    Testing::TempDir dir;
    const std::string file = dir.file("f");
    { std::ofstream(file) << "x"; }
    std::filesystem::create_symlink(file, dir.file("link"));
    // The link and its target get different times, so the value read tells which was used; -h sets
    // the link's own time.
    ASSERT_EQ(Testing::runCommand("touch -h -d @1000000000 '" + dir.file("link") + "' && touch -d @1234567890 '" + file + "'"), 0);
    // Starts out set, so the check below proves that a successful call clears it.
    std::error_code error = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(fileModificationTime(dir.file("link"), error), 1234567890);
    EXPECT_FALSE(error);
    fileModificationTime(dir.file("missing"), error);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(Files, SmallFilesAreReadWholeAndLargeOnesRefused)
{
    Testing::TempDir dir;
    // The limit is inclusive: 40000 bytes are read, 40001 are refused. An empty file is an
    // accepted read with empty content.
    const std::pair<std::size_t, bool> cases[] = {{0, true}, {100, true}, {40000, true}, {40001, false}};
    for (const auto& [size, accepted] : cases) {
        const std::string path = dir.file("f" + std::to_string(size));
        const std::string content(size, 'z');
        { std::ofstream(path, std::ios::binary) << content; }
        const auto read = readSmallFile(path, 40000);
        EXPECT_EQ(read.has_value(), accepted) << size;
        if (read) {
            EXPECT_EQ(*read, content);
        }
    }
    EXPECT_FALSE(readSmallFile(dir.file("missing"), 10).has_value());
    // Files in /proc report a size of 0, so the content must come from reading to the end and not
    // from the reported size.
    EXPECT_TRUE(readSmallFile("/proc/self/status", 1 << 20).value_or("").find("SigBlk") != std::string::npos);
}

}  // namespace TestFile_foundation_util_PathsTest
