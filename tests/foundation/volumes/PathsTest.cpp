// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Paths.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_foundation_volumes_PathsTest {

using Corvelane::Util::isSamePath;
using Corvelane::Util::standardizedPath;

// Checks the text handling of paths with two tables: standardizedPath against an expected
// spelling, and isSamePath against an expected verdict. The first test pins HOME before its rows
// run, because the rows that begin with a tilde depend on it. Each row is traced by its input, so
// one failure names its row and the rest still run.
TEST(StandardizedPath, StandardizesTextually)
{
    Corvelane::Testing::ScopedEnv home("HOME", std::string("/home/listener"));
    struct Case {
        const char* path;
        const char* standard;
    };
    // A ".." at the root has nowhere to go, so "/../a" gives "/a". A relative path keeps the steps
    // it cannot use up: in "a/../../b" the first ".." cancels "a" and the second stays, giving
    // "../b".
    const std::vector<Case> cases{
        {"/a/b/", "/a/b"},
        {"/a/./b", "/a/b"},
        {"/a//b", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/", "/"},
        {"~", "/home/listener"},
        {"~/Music/", "/home/listener/Music"},
        {"~root/x", "/root/x"},
        {"~nosuchuser-xyz/x", "~nosuchuser-xyz/x"},
        {"a/../../b", "../b"},
        {"./a", "a"},
        {"", ""},
        {"/A/B", "/A/B"},
        // Paths already in standard form are kept as they are; the rest still gets its steps.
        {"/a/.b/..c/d.", "/a/.b/..c/d."},
        {"/a/b/.", "/a/b"},
        {"/a/b/..", "/a"},
        {"//a", "/a"},
        {"/.", "/"},
        {"/a/./", "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(standardizedPath(c.path), c.standard);
    }
}

TEST(StandardizedPath, SamePathIgnoresFormNotCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // A trailing slash is form, but a trailing space belongs to the name, so the last pair
    // differs.
    const std::vector<Case> cases{
        {"/music/a.flac", "/music/a.flac/", true},
        {"/music/a.flac", "/music/./a.flac", true},
        {"/music/x/../a.flac", "/music/a.flac", true},
        {"/music/a.flac", "/Music/a.flac", false},
        {"/music/a.flac", "/music/a.flac ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(isSamePath(c.a, c.b), c.same);
    }
}

}  // namespace TestFile_foundation_volumes_PathsTest
