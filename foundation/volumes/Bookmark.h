// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bookmarks: durable references to files that find them again after their volume was
// mounted elsewhere or the file was renamed in its folder. The bytes are our own versioned
// record; bytes from elsewhere (a library made on another system) simply do not resolve.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct stat;

namespace Corvelane::Util {

class VolumeSnapshot;

// Bookmark bytes travel in std::string used as a byte container; empty means none.
using BookmarkData = std::string;

// What a bookmark remembers of a file.
struct BookmarkRecord {
    static constexpr std::uint8_t currentVersion = 1;

    std::string path;          // absolute path when made
    std::string volumeId;      // volumeUuidForPath of the file's volume
    std::string relativePath;  // path below the volume's mount point, no leading "/"
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const BookmarkRecord&) const = default;
};

// The bytes of a record, and back. Decoding checks the magic, the version and every length
// against what is left, so damaged or foreign bytes give nothing rather than garbage.
// Any thread.
BookmarkData encodeBookmark(const BookmarkRecord& record);
std::optional<BookmarkRecord> decodeBookmark(const BookmarkData& bytes);

// A bookmark of an existing file or folder; empty when the path cannot be examined.
// Any thread.
BookmarkData bookmarkForPath(const std::string& path);
// The same, with the volumes looked up in a snapshot kept over many calls (a folder scan).
BookmarkData bookmarkForPath(const std::string& path, VolumeSnapshot& volumes);
// The same for a file the caller has just examined, so a scan looks at each file once: `st`
// as stat gives it (links followed), `lastIsLink` whether lstat found a symbolic link there.
// The file's folder is resolved once for the files that follow in it (see VolumeSnapshot).
BookmarkData bookmarkForPath(const std::string& path, const struct stat& st, bool lastIsLink,
                             VolumeSnapshot& volumes);

// Resolves a bookmark. True when it names an existing location outside every Trash
// folder; `path` is written only then, `stale` whenever a location was found (true when the
// bookmark should be made again: the file moved, was replaced or its volume remounted).
// `interactive` resolutions keep track of volumes that failed to resolve (see
// failedBookmarkVolumes). Any thread.
bool resolveVolumePath(const BookmarkData& bookmark, std::string& path, bool& stale, bool interactive);

// Resolves on the global pool and returns at once. The callback runs on the main queue when
// the caller was the main thread, else on the worker. `urgent` is carried but does not
// change the resolution. An exception in the work drops the callback. Any thread.
void resolveBookmarkInBackground(BookmarkData bookmark, bool urgent,
                                 std::function<void(bool resolved, const std::string& path, bool stale)> callback);

// The removable volume a stored path lies on ("/media/<user>/<name>", "/run/media/<user>/<name>",
// "/mnt/<name>", or "/Volumes/<name>" in libraries from elsewhere); empty for others.
std::string bookmarkVolumeName(const std::string& storedPath);

// Volumes whose last interactive resolution failed, so the next one does not wait on them
// again; guarded by the mutex, never persisted.
extern std::set<std::string> failedBookmarkVolumes;
extern std::mutex failedBookmarkVolumesMutex;

}  // namespace Corvelane::Util
