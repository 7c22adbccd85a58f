// SPDX-License-Identifier: GPL-3.0-or-later
// A save that a file or its folder refuses names what refused: an immutable file (chattr +i,
// which answers EPERM) in a folder that takes new files is "the file", a file in an immutable
// folder is "the folder"; each file stays byte for byte as it was.

#include "presenters/metadata/AlbumEditUndo.h"

#include "library/tags/TagFileWrites.h"
#include "library/tags/TrackFileInfo.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_presenters_metadata_SaveRefusalReasonsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(SaveRefusalReasons, TheMessageNamesTheFileOrTheFolderThatRefused)
{
    struct Case {
        const char* behaviour;
        bool immutableFile;
        bool immutableFolder;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an immutable file in a folder that takes files", true, false, "1 file could not be saved. The file is read only."},
        {"a file in an immutable folder", false, true, "1 file could not be saved. The folder is read only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        TempDir dir;
        const std::string made = makeSeededFile(dir, "flac", "track");
        ASSERT_FALSE(made.empty());
        const std::string folder = dir.file("album");
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/track.flac";
        std::filesystem::rename(made, path);
        const std::string before = readFile(path);
        const std::string locked = c.immutableFile ? path : folder;
        // A machine limit: chattr needs the right to set the flag and a file system that has it.
        if (runCommand("chattr +i " + shellQuote(locked) + " 2>/dev/null") != 0)
            GTEST_SKIP() << "chattr +i is refused here (it needs root and a file system such as ext4)";
        const Data::TagFileWrite written = Data::writeFileTags(
            {path},
            [](std::size_t, Tags::TrackFileInfo& record) -> std::optional<Tags::TagWriteScope> {
                record.title = Tags::SortableName{"A New Title", std::nullopt};
                return Tags::TagWriteScope::allFields;
            },
            false);
        runCommand("chattr -i " + shellQuote(locked));
        EXPECT_EQ(written.failures, 1);
        EXPECT_EQ(Controller::Editor::metadataSaveErrorText(written.failures, written.failureErrors), c.message);
        EXPECT_TRUE(readFile(path) == before) << "the file as it was";
        std::size_t inFolder = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++inFolder;
        EXPECT_EQ(inFolder, 1u) << "nothing left beside it";
    }
}

}  // namespace TestFile_presenters_metadata_SaveRefusalReasonsTest
