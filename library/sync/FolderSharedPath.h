// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path below a volume held as its folder and its last part, the folder's text shared by every
// path that lies in it: a pass holds a row for every track of its folders for the whole pass,
// and 100,000 rows of ten thousand album folders then hold each folder's text once, not once a
// row (at a real path's length, most of a row). Copies share the folder. Any thread.

#include <memory>
#include <string>
#include <string_view>

namespace Corvelane::Data {

class FolderSharedPath {
public:
    FolderSharedPath() = default;
    // `path` up to its last "/" is its folder: `share`'s text when that is the same, so that
    // paths read one after the other in path order share it; else a folder of its own.
    explicit FolderSharedPath(std::string_view path, const std::shared_ptr<const std::string>& share = nullptr);

    // The whole path.
    std::string str() const;
    bool operator==(std::string_view path) const;
    // Whether the path is `folder` or lies below it (pathIsInFolder's rule: "" holds every path).
    bool isIn(std::string_view folder) const;
    // The folder's text, for the next path read to share; null for a path without a "/".
    const std::shared_ptr<const std::string>& folder() const { return m_folder; }

private:
    std::shared_ptr<const std::string> m_folder;
    std::string m_name;
};

}  // namespace Corvelane::Data
