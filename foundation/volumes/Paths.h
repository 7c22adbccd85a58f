// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Path texts compared the way the library stores them.

#include <string>
#include <string_view>

namespace Corvelane::Util {

// The path with "~" and "~user" expanded, empty and "." components removed, ".." folded
// into its parent where there is one (never above the root), and no trailing separator.
// Purely textual: symbolic links are not followed, letter case is kept. Any thread.
std::string standardizedPath(const std::string& path);
// True when the path is absolute and its own standard form (no empty, "." or ".." element),
// as nearly every path a scan meets is. Any thread.
bool isStandardAbsolutePath(std::string_view path);

// True when both paths are equal after standardisation; case-sensitive. Any thread.
bool isSamePath(const std::string& a, const std::string& b);

// True when the path names a folder, links followed. Any thread.
bool isFolder(const std::string& path);

}  // namespace Corvelane::Util
