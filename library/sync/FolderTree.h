// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tree of the library's folders under a watched folder, read from the tracks' parent
// folders (not from the disk) for the folders browser.

#include <cstddef>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
struct WatchedFolder;

struct FolderTreeNode {
    std::string name;  // the root: the folder's full path; below: a path below the parent
    std::vector<FolderTreeNode> children;
};

// The folders of `folder`'s library tracks as a tree. Any thread (waits for the database).
FolderTreeNode folderTree(const WatchedFolder& folder);
// The same for several watched folders, in their order, reading each device's folders once.
// Any thread (waits for the database).
std::vector<FolderTreeNode> folderTrees(const std::vector<WatchedFolder>& folders, LibraryDatabase& database);

// The child nodes of `base` from a list of relative folders in tree order, consuming the
// list from `position`. Any thread.
std::vector<FolderTreeNode> buildFolderTreeChildren(const std::vector<std::string>& folders, std::size_t& position,
                                                    const std::string& base);

// Tree order: element by element, each element in a file browser's order ("Disc 2"
// before "Disc 10"), so a folder's whole sub-tree directly follows it.
bool folderTreeLess(const std::string& a, const std::string& b);

}  // namespace Corvelane::Data
