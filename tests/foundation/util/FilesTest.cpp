// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_foundation_util_FilesTest {

using namespace Corvelane;

TEST(Files, AReplacedFileIsTheOldOneOrTheWholeNewOne)
{
    Testing::TempDir dir;
    const std::string path = dir.file("backup.json");
    std::ofstream(path) << "old backup";
    ASSERT_TRUE(Util::writeFileReplacing(path, "{\"favorites\":[]}"));
    EXPECT_EQ(Testing::readFile(path), "{\"favorites\":[]}");
    // Into a folder that is not there: nothing written, and no temporary left behind.
    EXPECT_FALSE(Util::writeFileReplacing(dir.file("missing/backup.json"), "x"));
    // Over a folder: the rename fails, the folder and its neighbour stay as they were.
    std::filesystem::create_directories(dir.file("folder.json/inner"));
    EXPECT_FALSE(Util::writeFileReplacing(dir.file("folder.json"), "x"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"backup.json", "folder.json"}));
    EXPECT_EQ(Testing::readFile(path), "{\"favorites\":[]}");
}

}  // namespace TestFile_foundation_util_FilesTest
