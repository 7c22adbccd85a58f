// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder on a volume, as the folder trees select it, and the walk that moves the "a folder
// below is selected" marks of a tree from one selection to the next. Any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct FolderLocation {
    FolderLocation() = default;
    // The path is kept normalised ("a/./b/" and "a//b" are "a/b"; "." and "" the volume
    // itself), so that one folder always compares equal to itself however it was written.
    FolderLocation(std::string deviceUuid, const std::string& relativePath);

    std::string deviceUuid;
    std::string relativePath;

    // The same device (byte for byte) and the same normalised path.
    bool operator==(const FolderLocation&) const = default;
    // Whether this location is `folder` or lies below it on the same device.
    bool liesIn(const FolderLocation& folder) const;
};

// One item of a folder tree, as far as the marks go.
struct FolderMarkItem {
    FolderLocation location;
    bool childSelected = false;
    std::vector<FolderMarkItem> children;
};

// Moves the marks of `items` and their subtrees from the `previous` selection to the `current`
// one: an item on the current path is marked, one on the previous path only is unmarked, and
// each is handed to `redraw` and walked in turn; every other branch is left unvisited. `Item`
// has `childSelected`, `children` (of Item) and the location member `location` names.
template <class Item, class Redraw>
void moveFolderMarks(const std::optional<FolderLocation>& previous, const std::optional<FolderLocation>& current,
                     std::vector<Item>& items, FolderLocation Item::*location, const Redraw& redraw)
{
    for (Item& item : items) {
        const FolderLocation& folder = item.*location;
        if (current && current->liesIn(folder)) {
            item.childSelected = true;
        } else if (previous && previous->liesIn(folder)) {
            item.childSelected = false;
        } else {
            continue;
        }
        redraw(item);
        moveFolderMarks(previous, current, item.children, location, redraw);
    }
}

// moveFolderMarks over the children of `item`.
void restoreSelectedFolder(const std::optional<FolderLocation>& previous, const std::optional<FolderLocation>& current,
                           FolderMarkItem& item, const std::function<void(const FolderMarkItem&)>& redraw);

}  // namespace Corvelane::Controller
