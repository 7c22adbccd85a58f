// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths, "file://" addresses and extensions. No state; any thread.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

struct stat;

namespace Corvelane::Util {

// "file://" and the path, percent-encoded ("/" included) when `encode` is set.
std::string pathToFileUrl(const std::string& path, bool encode = true);
// The path of a "file://" address (case matters), in either form; empty otherwise.
std::string fileUrlToPath(std::string_view address);

// After the last "." anywhere in the text, up to a "?", lower-cased ("x.FLAC?t=1" gives
// "flac"); empty when there is no dot or nothing follows it.
std::string fileExtension(std::string_view pathOrAddress);
// The file name's extension with its dot, lower-cased ("/a/Cover.JPEG" gives ".jpeg");
// empty for no extension, hidden files and folder paths ending in "/".
std::string dottedExtension(const std::string& path);

// The path relative to `base` ("Rock/a.flac"), an empty path when they are the same, or
// nothing when the path is not inside. With `allowOutside`, a path elsewhere gives ".."
// steps from the resolved base ("../Other/x.flac"), or the path itself when either cannot
// be resolved. Never throws.
std::optional<std::string> relativePathUnder(const std::string& path, const std::string& base, bool allowOutside);

// Whole seconds since 1970 of the file's last change, following links. `error` is cleared
// first and set when the file cannot be examined; the number is then meaningless.
std::int64_t fileModificationTime(const std::string& path, std::error_code& error);
// The same from a stat the caller already made, so a file is examined once.
std::int64_t fileModificationTime(const struct stat& st);

// A file's last change at the file system's own resolution: the whole seconds as above and
// the nanoseconds past them (0 where the file system keeps whole seconds only). Two writes
// within one second differ here.
struct FileTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    auto operator<=>(const FileTime&) const = default;
};
FileTime fileModificationTimeFull(const std::string& path, std::error_code& error);
FileTime fileModificationTimeFull(const struct stat& st);

}  // namespace Corvelane::Util
