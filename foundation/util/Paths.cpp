// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Paths.h"

#include "foundation/util/Strings.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace Corvelane::Util {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file://";
// Paths taken from a library built on a Mac may carry its data volume's prefix.
constexpr std::string_view kDataVolumePrefix = "/System/Volumes/Data";

std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Equal paths have equal elements, so the same bytes once every "/" is left out; most
// pairs differ there, which spares building two paths to compare them.
bool sameNonSeparatorBytes(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && a[i] == '/') ++i;
        while (j < b.size() && b[j] == '/') ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

std::optional<std::string> relativeOutside(const std::string& path, const std::string& base)
{
    const fs::path p(path);
    const fs::path b(base);
    if (p.is_absolute() != b.is_absolute()) return path;
    std::error_code ec;
    const fs::path canonicalPath = fs::canonical(p, ec);
    if (ec) return path;
    const fs::path canonicalBase = fs::canonical(b, ec);
    if (ec) return path;

    // The common prefix counts whole elements, each tested with a "/" behind it.
    const std::string wp = canonicalPath.string();
    std::string common;
    int up = 0;
    for (const auto& element : canonicalBase) {
        if (up > 0) {
            ++up;
            continue;
        }
        std::string candidate = (fs::path(common) / element).string();
        if (candidate.empty() || candidate.back() != '/') candidate += '/';
        if (wp.compare(0, candidate.size(), candidate) == 0)
            common = (fs::path(common) / element).string();
        else
            up = 1;
    }
    std::string upward;
    for (int i = 0; i < up; ++i) upward += i == 0 ? ".." : "/..";
    std::string rest = common.size() <= wp.size() ? wp.substr(common.size()) : std::string();
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    if (upward.empty()) return rest;
    return upward + "/" + rest;
}

}  // namespace

std::string pathToFileUrl(const std::string& path, bool encode)
{
    return std::string(kFileScheme) + (encode ? percentEncode(path) : path);
}

std::string fileUrlToPath(std::string_view address)
{
    if (address.substr(0, kFileScheme.size()) != kFileScheme) return {};
    return percentDecode(address.substr(kFileScheme.size()));
}

std::string fileExtension(std::string_view pathOrAddress)
{
    const std::size_t dot = pathOrAddress.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == pathOrAddress.size()) return {};
    std::string_view extension = pathOrAddress.substr(dot + 1);
    extension = extension.substr(0, extension.find('?'));
    return asciiLower(std::string(extension));
}

std::string dottedExtension(const std::string& path)
{
    // As std::filesystem reads it, without building a path per listed file: the last
    // element only, none after a trailing "/", none for "." and "..", and a leading dot
    // names a hidden file rather than starting an extension.
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (name == "." || name == "..")
        return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return asciiLower(std::string(name.substr(dot)));
}

std::optional<std::string> relativePathUnder(const std::string& path, const std::string& base, bool allowOutside)
{
    try {
        // Names are bytes here: a folder or file whose name is not UTF-8 is still inside.
        // Asked for every file of a scan: the base is looked at in place, not copied.
        std::string_view wideBase = base;
        if (wideBase.substr(0, kDataVolumePrefix.size()) == kDataVolumePrefix)
            wideBase.remove_prefix(kDataVolumePrefix.size());
        if (sameNonSeparatorBytes(path, base) && fs::path(path) == fs::path(base)) return std::string();
        const bool addSeparator = !wideBase.empty() && wideBase.back() != '/';
        const std::string_view candidate(path);
        if (candidate.substr(0, wideBase.size()) == wideBase
            && (!addSeparator || (candidate.size() > wideBase.size() && candidate[wideBase.size()] == '/'))) {
            std::string_view rest = candidate.substr(wideBase.size() + (addSeparator ? 1 : 0));
            const std::size_t first = rest.find_first_not_of('/');
            return first == std::string_view::npos ? std::string() : std::string(rest.substr(first));
        }
        if (!allowOutside) return std::nullopt;
        return relativeOutside(path, base);
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t fileModificationTime(const std::string& path, std::error_code& error)
{
    error.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::error_code(errno, std::generic_category());
        return 0;
    }
    return fileModificationTime(st);
}

std::int64_t fileModificationTime(const struct stat& st)
{
    // Toward zero, also before 1970 where the seconds field is floored.
    std::int64_t seconds = st.st_mtim.tv_sec;
    if (seconds < 0 && st.st_mtim.tv_nsec > 0) ++seconds;
    return seconds;
}

FileTime fileModificationTimeFull(const std::string& path, std::error_code& error)
{
    error.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    return fileModificationTimeFull(st);
}

FileTime fileModificationTimeFull(const struct stat& st)
{
    // Kept as the floor and a positive remainder, so times compare as numbers do.
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

}  // namespace Corvelane::Util
