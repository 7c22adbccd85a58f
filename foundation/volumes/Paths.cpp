// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Paths.h"

#include "platform/xdg/XdgFolders.h"

#include <pwd.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

namespace Corvelane::Util {

namespace {

// Brings path texts to one standard spelling, so that paths can be compared as plain strings. A
// path that is already standard comes back unchanged; otherwise a leading tilde is replaced first,
// then the text is split at its slashes, folded and joined again. Comparing two paths runs both
// through these steps. The file system itself is asked only by the folder test.
std::string homeOfUser(const std::string& user)
{
    if (user.empty())
        return Platform::homeFolder();
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

// "~" or "~user" at the start becomes that home folder; an unknown user stays as written.
std::string expandTilde(const std::string& path)
{
    if (path.empty() || path.front() != '~')
        return path;
    const auto slash = path.find('/');
    // "~anna/Music" has its slash at 5, so four characters are taken: "anna". "~/Music" takes
    // none, and the empty name selects the current user's home.
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = homeOfUser(user);
    if (home.empty())
        return path;
    return slash == std::string::npos ? home : home + path.substr(slash);
}

// An absolute path without empty, "." or ".." elements is its own standard form; nearly
// every path a scan meets is one, and it is then kept without splitting it.
bool isStandardAbsolute(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    // Starts past the leading slash, which would otherwise count as an empty element. A trailing
    // slash still leaves one at the end, so "/a/" is refused.
    std::size_t start = 1;
    for (;;) {
        const auto end = path.find('/', start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

bool isStandardAbsolutePath(std::string_view path)
{
    return isStandardAbsolute(path);
}

std::string standardizedPath(const std::string& path)
{
    if (isStandardAbsolute(path))
        return path;
    const std::string expanded = expandTilde(path);
    // Empty input stays empty here, rather than becoming "." below.
    if (expanded.empty())
        return expanded;
    const bool absolute = expanded.front() == '/';

    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= expanded.size()) {
        const auto end = expanded.find('/', start);
        const std::string part =
            expanded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            // "/a/../../b" gives "/b", as the second ".." has nothing left to remove; "a/../../b"
            // gives "../b". A kept ".." is never removed by the next one, so "../.." stays whole.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);  // a relative path keeps what it cannot resolve
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    // Only a relative path that folds away entirely, such as "a/..", is empty here.
    if (result.empty())
        result.assign(1, '.');
    return result;
}

bool isSamePath(const std::string& a, const std::string& b)
{
    return standardizedPath(a) == standardizedPath(b);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace Corvelane::Util
