// SPDX-License-Identifier: GPL-3.0-or-later
// A folder held open: which paths it takes by their name in it, and that those names reach
// the folder it was opened on.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/files/FolderHandle.h"
#include "tests/support/TempDir.h"

namespace TestFile_platform_files_FolderHandleTest {

using namespace Corvelane;
using namespace Corvelane::Platform;
using namespace Corvelane::Testing;

namespace {

namespace fs = std::filesystem;

// A path goes by the folder only when it is the folder's path, one separator and one name:
// anything else goes by its whole path, whatever the folder's handle would give for it.
TEST(FolderHandle, TakesByTheirNameOnlyThePathsOfItsOwnEntries)
{
    TempDir dir;
    fs::create_directory(dir.file("a"));
    const std::string a = dir.file("a");
    struct Case {
        const char* what;
        std::string folder;
        std::string path;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"an entry", a, a + "/x.flac", "x.flac"},
        {"the folder spelt with a trailing separator", a + "/", a + "/x.flac", "x.flac"},
        {"a sibling whose name begins with the folder's", a, a + "b/x.flac", ""},
        {"an entry of a sub-folder", a, a + "/sub/x.flac", ""},
        {"a doubled separator", a, a + "//x.flac", ""},
        {"the folder itself", a, a, ""},
        {"the folder and a separator", a, a + "/", ""},
        {"its parent", a, a + "/..", ""},
        {"itself by a dot", a, a + "/.", ""},
        {"another folder", a, dir.file("x.flac"), ""},
        {"an entry of the root", "/", "/x.flac", "x.flac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = FolderHandle::open(c.folder);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->entryName(c.path), c.name);
    }
}

TEST(FolderHandle, ReachesTheFolderItWasOpenedOnAndNothingWhereThereIsNone)
{
    TempDir dir;
    const std::string listed = dir.file("Album");
    fs::create_directory(listed);
    std::ofstream(listed + "/track.flac") << "listed";
    const auto folder = FolderHandle::open(listed);
    ASSERT_TRUE(folder);
    struct stat before {};
    ASSERT_EQ(::stat((listed + "/track.flac").c_str(), &before), 0);
    fs::rename(listed, dir.file("Album (moved)"));
    fs::create_directory(listed);
    std::ofstream(listed + "/track.flac") << "newcomer";

    const std::string path = listed + "/track.flac";
    struct stat st {};
    ASSERT_EQ((FileInFolder{path, folder.get()}.examine(st, false)), 0);
    EXPECT_EQ(st.st_ino, before.st_ino);
    ASSERT_EQ((FileInFolder{path, nullptr}.examine(st, false)), 0);
    EXPECT_NE(st.st_ino, before.st_ino);
    const int fd = FileInFolder{path, folder.get()}.openToRead();
    ASSERT_GE(fd, 0);
    char bytes[16] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 6);
    EXPECT_EQ(std::string(bytes), "listed");
    ::close(fd);

    EXPECT_FALSE(FolderHandle::open(dir.file("missing")));
    EXPECT_FALSE(FolderHandle::open(listed + "/track.flac"));
}

}  // namespace

}  // namespace TestFile_platform_files_FolderHandleTest
