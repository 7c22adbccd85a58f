// SPDX-License-Identifier: GPL-3.0-or-later
// The folders browser's tree, derived from the parent folders of the library's tracks.

#include "library/sync/FolderTree.h"
#include "library/sync/WatchedFolder.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Corvelane::Testing {
namespace TestFile_library_sync_FolderTreeTest {
namespace {

// Writes a tree as one line of text: siblings are joined by commas and children stand in
// parentheses after their parent, so X holding Y holding Z gives X(Y(Z)). Siblings keep their
// given order, so comparing the text checks sorting as well as nesting, and no nodes give an empty
// string.
std::string shape(const std::vector<Data::FolderTreeNode>& nodes)
{
    std::string text;
    for (const auto& n : nodes) {
        if (!text.empty())
            text += ",";
        text += n.name;
        if (!n.children.empty())
            text += "(" + shape(n.children) + ")";
    }
    return text;
}

TEST(FolderTree, GroupsParentFoldersUnderTheWatchedFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // parent folders of tracks on the folder's volume
        std::string tree;
    };
    // In plain byte order "Music/A B" falls between "Music/A" and "Music/A/x", because a space
    // sorts before a slash; the sub-tree case holds A and its child x together despite that.
    const std::vector<Case> cases = {
        {"no tracks", {}, ""},
        {"tracks only in the folder itself", {"Music"}, ""},
        {"disc folders under their album", {"Music/A", "Music/A/CD1", "Music/A/CD2", "Music/B"}, "A(CD1,CD2),B"},
        {"a deep folder makes a chain", {"Music/X/Y/Z"}, "X(Y(Z))"},
        {"numbers by value", {"Music/Disc 10", "Music/Disc 2"}, "Disc 2,Disc 10"},
        {"a sub-tree stays with its folder", {"Music/A", "Music/A B", "Music/A/x"}, "A(x),A B"},
        {"other case and sibling prefixes are other folders", {"music/A", "Music2/B", "Music/C"}, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto db = makeNewLibrary(dir.file("library.db"));
        for (const auto& folder : c.folders) {
            const auto id = insertTrack(*db, "t", std::nullopt, 0, folder + "/t.flac");
            // The folder is spliced into the SQL unescaped, so a case's folder name must not
            // contain a single quote.
            execSql(*db, "UPDATE tracks SET location_dev_or_strmid = 'vol', parent_folder = '" + folder
                             + "' WHERE track_id = " + std::to_string(id));
        }
        // This track shares the Music path but lies on another volume, so Other must appear in no
        // expected tree, not even that of the case without tracks.
        const auto other = insertTrack(*db, "o", std::nullopt, 0, "Music/Other/o.flac");
        execSql(*db, "UPDATE tracks SET location_dev_or_strmid = 'other', parent_folder = 'Music/Other' WHERE track_id = "
                         + std::to_string(other));
        Data::WatchedFolder folder;
        folder.database = db.get();
        // Matches the volume id set on the case's tracks above; the root's name below is the mount
        // point joined with the relative path.
        folder.device_uuid = "vol";
        folder.mount_point = "/media/disk";
        folder.relative_path = "Music";
        const auto root = Data::folderTree(folder);
        EXPECT_EQ(root.name, "/media/disk/Music");
        EXPECT_EQ(shape(root.children), c.tree);
        // Read for several folders at once, the tree is the same.
        const auto together = Data::folderTrees({folder, folder}, *db);
        ASSERT_EQ(together.size(), 2u);
        // The second entry is the one compared: a folder passed twice must get its full tree both
        // times.
        EXPECT_EQ(together[1].name, root.name);
        EXPECT_EQ(shape(together[1].children), c.tree);
        db->close();
    }
}

}  // namespace
}  // namespace TestFile_library_sync_FolderTreeTest
}  // namespace Corvelane::Testing
