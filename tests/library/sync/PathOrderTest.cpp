// SPDX-License-Identifier: GPL-3.0-or-later
// The path order every scan sorts by: element by element, each element by its bytes.

#include "library/sync/FolderEnumeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Corvelane::Data {
namespace TestFile_library_sync_PathOrderTest {
namespace {

// Checks path comparison through three entry points: comparePaths, pathsEqual and the PathLess
// used for sorting. The table test runs each pair of paths in both directions and holds pathsEqual
// to the same answer, while the second test sorts a whole listing. The helper here reduces a
// comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(PathOrder, ElementByElementAndByteByByte)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
        const char* why;
    };
    // Several rows would come out differently if the whole strings were compared. In "/a/b"
    // against "/a b" the space (0x20) is below the separator (0x2F), yet "a" is a prefix of "a b",
    // so the first path wins at that element. The \x80 row would flip if bytes were compared as
    // signed char, where 0x80 is -128.
    const Case cases[] = {
        {"/a/b", "/a/b", 0, "same path"},
        {"/a//b", "/a/b", 0, "doubled separators make no difference"},
        {"//a/b", "/a/b", 0, "doubled root separators too"},
        {"/a/b/", "/a/b", 1, "a trailing separator is an empty last element"},
        {"/a/b//", "/a/b/", 0, "several trailing separators are one empty element"},
        {"/a/b/", "/a/b/c", -1, "the empty element sorts before any name"},
        {"/a", "/a/b", -1, "a folder comes before its content"},
        {"/a/b", "/a b", -1, "the sub-tree comes before a sibling that shares the prefix"},
        {"/a/z/z", "/a b", -1, "deep content still before the sibling"},
        {"/a/B", "/a/a", -1, "bytes, not letters: upper case first"},
        {"/a/\xC3\xA9", "/a/z", 1, "bytes above ASCII sort after it"},
        {"/a/ab", "/a/a", 1, "a longer element after its prefix"},
        {"a/b", "/a/b", -1, "relative paths before absolute ones"},
        {"", "/", -1, "empty is relative"},
        {"/", "//", 0, "the root in any spelling"},
        {"/", "/a", -1, "the root before everything below it"},
        {"", "", 0, "two empty paths"},
        {"/a/b!", "/a/b/c", 1, "a byte below the separator's in a longer element still sorts after the sub-tree"},
        {"/a/b-c/d", "/a/b/c", 1, "the same with more elements on both sides"},
        {"/a/bc/d", "/a/bd", -1, "the first differing byte of one element decides"},
        {"/a/b/c", "/a//b/d", -1, "doubled separators on one side only"},
        {"/a/b", "/a/b//", -1, "a doubled trailing separator on one side"},
        {"a/", "a", 1, "a relative path's trailing separator"},
        {"/a/\x80", "/a/\x7f", 1, "bytes compare unsigned"},
        {"/music//artist/album/b", "/music//artist/album/c", -1, "doubled separators in a long shared beginning"},
        {"/music/artist/album//b", "/music/artist/album/c", -1, "doubled separators after a long shared beginning"},
        {"/music/artist/album/b c", "/music/artist/album/b/c", 1, "the sub-tree first after a long shared beginning"},
        {"/music/artist/album/b", "/music//artist/album/b", 0, "the same elements spelt apart early"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(comparePaths(c.a, c.b)), c.expected) << c.why << ": " << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, since a sort relies on both directions
        // agreeing.
        EXPECT_EQ(sign(comparePaths(c.b, c.a)), -c.expected) << c.why << " (swapped): " << c.b << " vs " << c.a;
        // Equality follows the order and not the spelling: "/a//b" equals "/a/b" although the
        // strings differ.
        EXPECT_EQ(pathsEqual(c.a, c.b), c.expected == 0) << c.why;
    }
}

TEST(PathOrder, SortedListingKeepsEachSubTreeTogether)
{
    std::vector<std::string> paths = {"/m/a b/1.flac", "/m/a/z/1.flac", "/m/a.flac", "/m/a/1.flac", "/m/a", "/m/a b",
                                      "/m/a/z", "/m/A", "/m"};
    // No two of these paths compare equal, so the sorted result is unique even though std::sort is
    // not stable.
    std::sort(paths.begin(), paths.end(), PathLess());
    // Comparing whole strings would put "/m/a b" and "/m/a.flac" between "/m/a" and "/m/a/1.flac",
    // because space and dot are both below the separator.
    const std::vector<std::string> expected = {"/m",         "/m/A",     "/m/a",    "/m/a/1.flac",   "/m/a/z",
                                               "/m/a/z/1.flac", "/m/a b", "/m/a b/1.flac", "/m/a.flac"};
    EXPECT_EQ(paths, expected);
}

}  // namespace
}  // namespace TestFile_library_sync_PathOrderTest
}  // namespace Corvelane::Data
