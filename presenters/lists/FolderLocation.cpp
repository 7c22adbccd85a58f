// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/FolderLocation.h"

#include "foundation/util/Paths.h"

#include <filesystem>

namespace Corvelane::Controller {

// Normalises a folder's path once, on construction, and answers from that form whether one
// location lies in another; the mark walk for a tree of FolderMarkItem rests on the same test.
FolderLocation::FolderLocation(std::string device, const std::string& path) : deviceUuid(std::move(device))
{
    // "a/b/../c/" becomes "a/c/" here and "a/c" once the loop below has dropped the trailing
    // slash.
    std::string normal = std::filesystem::path(path).lexically_normal().generic_string();
    while (!normal.empty() && normal.back() == '/') normal.pop_back();
    if (normal == ".") normal.clear();
    relativePath = std::move(normal);
}

bool FolderLocation::liesIn(const FolderLocation& folder) const
{
    return deviceUuid == folder.deviceUuid && Util::relativePathUnder(relativePath, folder.relativePath, false).has_value();
}

// The item itself keeps its mark, since the walk starts at its children; an empty redraw is
// allowed.
void restoreSelectedFolder(const std::optional<FolderLocation>& previous, const std::optional<FolderLocation>& current,
                           FolderMarkItem& item, const std::function<void(const FolderMarkItem&)>& redraw)
{
    moveFolderMarks(previous, current, item.children, &FolderMarkItem::location, [&redraw](const FolderMarkItem& child) {
        if (redraw) redraw(child);
    });
}

}  // namespace Corvelane::Controller
