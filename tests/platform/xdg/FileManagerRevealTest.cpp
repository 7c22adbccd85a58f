// SPDX-License-Identifier: GPL-3.0-or-later
// The address the file manager is asked to show a file by: a path with blanks, percent signs,
// non-ASCII names and characters an address would read otherwise stays one whole path.

#include "platform/xdg/FileManagerReveal.h"

#include <gtest/gtest.h>

namespace TestFile_platform_xdg_FileManagerRevealTest {

using Corvelane::Platform::fileUrlOf;

TEST(FileManagerReveal, EveryByteThatAnAddressReadsOtherwiseIsEncoded)
{
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/home/a/.local/share/Corvelane/corvelane_forge.log", "file:///home/a/.local/share/Corvelane/corvelane_forge.log"},
        {"/tmp/two words/100%.log", "file:///tmp/two%20words/100%25.log"},
        {"/tmp/a?b#c&d", "file:///tmp/a%3Fb%23c%26d"},
        {"/tmp/\xc3\xa9t\xc3\xa9", "file:///tmp/%C3%A9t%C3%A9"},
        {"/tmp/~user", "file:///tmp/~user"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileUrlOf(c.path), c.url) << c.path;
}

}  // namespace TestFile_platform_xdg_FileManagerRevealTest
