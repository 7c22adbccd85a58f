// SPDX-License-Identifier: GPL-3.0-or-later
// Folder identity and the walk of the "a folder below is selected" marks.

#include "presenters/lists/FolderLocation.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_FolderLocationTest {

using namespace Corvelane::Controller;

TEST(FolderLocation, OneFolderEqualsItselfHoweverItIsWritten)
{
    struct Case {
        const char* path;
        const char* other;
        bool equal;
    };
    // Doubled slashes, trailing slashes and "." components do not count, and an empty path equals
    // ".". Letter case does count, as it does for the device below.
    const std::vector<Case> cases = {
        {"Jazz/Blue", "Jazz//Blue", true}, {"Jazz/Blue", "Jazz/Blue/", true}, {"Jazz/Blue", "Jazz/./Blue", true},
        {"", ".", true},                   {"Jazz/Blue", "Jazz/Bluez", false}, {"Jazz/Blue", "jazz/Blue", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderLocation("dev", c.path) == FolderLocation("dev", c.other), c.equal) << c.path << " " << c.other;
    EXPECT_FALSE(FolderLocation("dev", "Jazz") == FolderLocation("Dev", "Jazz"));
    EXPECT_TRUE(FolderLocation("dev", "Jazz/Blue/").liesIn(FolderLocation("dev", "Jazz")));
    // "Jazz" is a text prefix of "Jazzy/Blue" but not a whole component of it, so the folder lies
    // outside.
    EXPECT_FALSE(FolderLocation("dev", "Jazzy/Blue").liesIn(FolderLocation("dev", "Jazz")));
    // An empty path is the root of the volume and contains its folders.
    EXPECT_TRUE(FolderLocation("dev", "Jazz").liesIn(FolderLocation("dev", "")));
}

TEST(FolderLocation, TheMarksMoveAlongTheOldAndNewPathsOnly)
{
    // Root "" of dev1 holds Jazz (holding Blue) and Rock; the root of dev2 holds Pop.
    FolderMarkItem tree;
    FolderMarkItem dev1{FolderLocation("dev1", ""), true, {}};
    FolderMarkItem jazz{FolderLocation("dev1", "Jazz"), true, {{FolderLocation("dev1", "Jazz/Blue"), false, {}}}};
    // Items are copied into their parent, so each must be complete before it is added.
    dev1.children = {jazz, {FolderLocation("dev1", "Rock"), false, {}}};
    tree.children = {dev1, {FolderLocation("dev2", ""), false, {{FolderLocation("dev2", "Pop"), false, {}}}}};

    std::vector<std::string> visited;
    // The old path is walked from its root down and cleared, then the new one is walked and set.
    // The callback sees each item after its change: Jazz/Blue is reported although it was unmarked
    // already, while Rock, on neither path, is not. "Pop/" still finds Pop.
    restoreSelectedFolder(FolderLocation("dev1", "Jazz/Blue"), FolderLocation("dev2", "Pop/"), tree,
                          [&](const FolderMarkItem& item) {
                              visited.push_back(item.location.deviceUuid + ":" + item.location.relativePath + "=" +
                                                (item.childSelected ? "1" : "0"));
                          });
    EXPECT_EQ(visited, (std::vector<std::string>{"dev1:=0", "dev1:Jazz=0", "dev1:Jazz/Blue=0", "dev2:=1", "dev2:Pop=1"}));
}

}  // namespace TestFile_presenters_lists_FolderLocationTest
