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

// The first text past every path below the folder: below() with its closing separator raised
// to the next byte, so that byte for byte below() <= path < pastBelow() holds exactly for the
// paths below it. Empty for the root, below which every path lies.
inline std::string pastBelow(std::string_view folder)
{
    std::string past = below(folder);
    if (!past.empty()) past.back() = static_cast<char>(past.back() + 1);
    return past;
}

// SQL range on `column` holding every text path below the folder, with below() bound at
// `belowParameter` and pastBelow() at `pastParameter`: an index on the column reads only those
// rows. Beside condition(), which keeps the rule exact, it narrows what is read; not for the root.
inline std::string range(std::string_view column, int belowParameter, int pastParameter)
{
    const std::string c(column);
    return "(" + c + " >= ?" + std::to_string(belowParameter) + " AND " + c + " < ?" + std::to_string(pastParameter)
        + ")";
}

}  // namespace Corvelane::Data::FolderPrefix
