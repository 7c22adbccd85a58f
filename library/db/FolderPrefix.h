// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule for "rows under this folder": a path column equal to the folder, or starting
// with the folder and the separator, compared byte for byte (case-sensitive, no wildcards:
// folder names are outside input). The empty folder is the volume's root, under which every
// path lies. Trailing separators of the folder are ignored.

#include <string>
#include <string_view>

namespace Corvelane::Data::FolderPrefix {

// The folder without trailing separators: the value of an exact match.
inline std::string exact(std::string_view folder)
{
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

// The prefix of the paths below the folder: the folder and one separator, or empty for the root.
inline std::string below(std::string_view folder)
{
    std::string prefix = exact(folder);
    if (!prefix.empty()) prefix.push_back('/');
    return prefix;
}

// SQL condition on `column`: below the folder, with below() bound at `belowParameter`, or
// also the folder itself, with exact() bound at `exactParameter` (left out when 0).
inline std::string condition(std::string_view column, int exactParameter, int belowParameter)
{
    const std::string c(column);
    const std::string b = "?" + std::to_string(belowParameter);
    std::string text = "(";
    if (exactParameter > 0) text += c + " = ?" + std::to_string(exactParameter) + " OR ";
    return text + "substr(CAST(" + c + " AS BLOB), 1, length(CAST(" + b + " AS BLOB))) = CAST(" + b + " AS BLOB))";
}

}  // namespace Corvelane::Data::FolderPrefix
