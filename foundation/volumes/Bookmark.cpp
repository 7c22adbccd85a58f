// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Bookmark.h"

#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Trash.h"
#include "foundation/volumes/Volumes.h"
#include "platform/dispatch/Dispatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace Corvelane::Util {

// Names, as bookmarkVolumeName gives them, of volumes on which an interactive resolveVolumePath
// found no file. A later one that finds its file takes the name out again.
std::set<std::string> failedBookmarkVolumes;
// Guards the set above. It is taken only around the insert or erase, never while the disk is
// searched, so a slow mount does not hold up other users of the set.
std::mutex failedBookmarkVolumesMutex;

namespace {

// Starts each encoded bookmark, with the version byte right behind it. decodeBookmark refuses data
// that begins otherwise, so changing it makes stored bookmarks unreadable.
constexpr std::string_view kMagic = "CVLB";
// Longer than any path the kernel accepts, short enough that a damaged length cannot make
// us allocate much.
constexpr std::uint32_t kMaxText = 65536;

// A scan makes one for every file: written into room taken once, from the parts as they lie.
BookmarkData encodedParts(std::uint64_t device, std::uint64_t inode, std::string_view path, std::string_view volumeId,
                          std::string_view relativePath)
{
    // The size must equal exactly what is written below, because the writing position is not
    // checked against the end. The fixed part is 4 + 1 + 8 + 8 + 12 = 33 bytes; a path of 9 bytes
    // with no volume makes 42.
    BookmarkData out(kMagic.size() + 1 + 8 + 8 + 3 * 4 + path.size() + volumeId.size() + relativePath.size(), '\0');
    char* at = out.data();
    // Lowest byte first whatever the machine's own order, as Reader::uint expects: 300 in four
    // bytes is 2C 01 00 00.
    const auto put = [&at](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *at++ = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto text = [&](std::string_view part) {
        put(part.size(), 4);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!part.empty())
            std::memcpy(at, part.data(), part.size());
        at += part.size();
    };
    std::memcpy(at, kMagic.data(), kMagic.size());
    at += kMagic.size();
    *at++ = static_cast<char>(BookmarkRecord::currentVersion);
    put(device, 8);
    put(inode, 8);
    text(path);
    text(volumeId);
    text(relativePath);
    return out;
}

// A forward cursor over encoded bytes. It keeps a reference, so the data must outlive it. After a
// failed read the position may already be past a length field, so the caller has to give up at the
// first false.
class Reader {
public:
    explicit Reader(const BookmarkData& bytes) : m_bytes(bytes) {}

    bool uint(std::uint64_t& value, int bytes)
    {
        // m_pos never passes the end, so the subtraction cannot wrap; comparing the sum of
        // position and count would be open to overflow.
        if (m_bytes.size() - m_pos < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += static_cast<std::size_t>(bytes);
        return true;
    }

    bool text(std::string& value)
    {
        std::uint64_t size = 0;
        if (!uint(size, 4) || size > kMaxText || m_bytes.size() - m_pos < size)
            return false;
        value.assign(m_bytes, m_pos, static_cast<std::size_t>(size));
        m_pos += static_cast<std::size_t>(size);
        return true;
    }

    bool atEnd() const { return m_pos == m_bytes.size(); }
    // Unchecked: the caller must already know that this many bytes are there, or the subtractions
    // above would wrap.
    void skip(std::size_t count) { m_pos += count; }

private:
    const BookmarkData& m_bytes;
    std::size_t m_pos = 0;
};

// A relative path is taken from the working directory. When that cannot be read, the path is only
// standardized and may stay relative.
std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return standardizedPath(path);
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    return standardizedPath(ec ? path : (cwd / path).string());
}

std::string joinPath(const std::string& folder, const std::string& relative)
{
    if (relative.empty())
        return folder;
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

// stale tells the caller that the file was found but the stored bookmark no longer describes it
// exactly and should be made again.
struct Located {
    std::string path;
    bool stale = false;
};

// An inode number is unique only within its device, so both have to match.
bool sameFile(const struct stat& st, const BookmarkRecord& record)
{
    return static_cast<std::uint64_t>(st.st_dev) == record.device &&
           static_cast<std::uint64_t>(st.st_ino) == record.inode;
}

// A file renamed inside its folder keeps its inode; look for it there.
std::optional<std::string> findInodeInFolder(const std::string& folder, std::uint64_t inode)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // lstat, so that a link is judged by its own inode and not by that of its target. An
        // unreadable folder simply yields nothing.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == inode)
            return it->path().string();
    }
    return std::nullopt;
}

// Three passes from the strongest evidence to the weakest, each over all candidates before the
// next begins: the same file by device and inode, then anything at a candidate path, then the
// inode under another name in a candidate's folder. A renamed file is therefore looked for only
// when no candidate path exists.
std::optional<Located> locate(const BookmarkRecord& record)
{
    // Where the file was, then where its volume's copy of the relative path is now.
    std::vector<std::string> candidates{record.path};
    if (!record.volumeId.empty()) {
        for (const auto& mountPoint : mountPointsOfVolume(record.volumeId)) {
            // With "Rock/a.flac" stored and the volume now mounted at "/mnt/USB1", this gives
            // "/mnt/USB1/Rock/a.flac".
            auto candidate = joinPath(mountPoint, record.relativePath);
            if (candidate != record.path)
                candidates.push_back(std::move(candidate));
        }
    }
    for (const auto& candidate : candidates) {
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && sameFile(st, record))
            return Located{candidate, candidate != record.path};
    }
    // The same name but another file (saved by replacing it), or a remounted volume whose
    // device number changed: still the best answer, but the bookmark wants renewing.
    for (const auto& candidate : candidates) {
        // The recorded path comes first in the list, so it wins over copies under other mount
        // points.
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0)
            return Located{candidate, true};
    }
    for (const auto& candidate : candidates) {
        const auto folder = std::filesystem::path(candidate).parent_path().string();
        if (auto found = findInodeInFolder(folder, record.inode))
            return Located{*found, true};
    }
    return std::nullopt;
}

}  // namespace

BookmarkData encodeBookmark(const BookmarkRecord& record)
{
    return encodedParts(record.device, record.inode, record.path, record.volumeId, record.relativePath);
}

std::optional<BookmarkRecord> decodeBookmark(const BookmarkData& bytes)
{
    // The size is tested first, as the version byte right after the magic is read next without a
    // check.
    if (bytes.size() < kMagic.size() + 1 || bytes.compare(0, kMagic.size(), kMagic) != 0)
        return std::nullopt;
    if (static_cast<std::uint8_t>(bytes[kMagic.size()]) != BookmarkRecord::currentVersion)
        return std::nullopt;
    Reader reader(bytes);
    reader.skip(kMagic.size() + 1);
    BookmarkRecord record;
    // The fields must be read in the order encodedParts writes them. Bytes left over mean damage
    // and reject the record like missing ones.
    if (!reader.uint(record.device, 8) || !reader.uint(record.inode, 8) || !reader.text(record.path) ||
        !reader.text(record.volumeId) || !reader.text(record.relativePath) || !reader.atEnd())
        return std::nullopt;
    if (record.path.empty() || record.path.front() != '/')
        return std::nullopt;
    return record;
}

BookmarkData bookmarkForPath(const std::string& path)
{
    VolumeSnapshot volumes;
    return bookmarkForPath(path, volumes);
}

namespace {

// Stores the path as it was given, but takes the volume and the relative path from the resolved
// one, since a link may lead to another volume. Without a resolved path or a volume both stay
// empty, and locate then has only the stored path to try.
BookmarkData bookmarkOf(const std::string& absolute, const struct stat& st, const std::optional<std::string>& real,
                        VolumeSnapshot& volumes)
{
    // Both are views into the volume and into real, which must stay unchanged until encodedParts
    // has copied them.
    std::string_view volumeId;
    std::string_view relativePath;
    if (real) {
        if (const auto* volume = volumes.volumeOfResolvedPath(*real)) {
            volumeId = volume->identifier;
            const auto& mountPoint = volume->mountPoint;
            // The root already ends in its separator. The general case skips one more character,
            // which would turn "/home/a.flac" into "ome/a.flac".
            if (mountPoint == "/")
                relativePath = std::string_view(*real).substr(1);
            else if (real->size() > mountPoint.size() && real->compare(0, mountPoint.size(), mountPoint) == 0)
                relativePath = std::string_view(*real).substr(mountPoint.size() + 1);
        }
    }
    return encodedParts(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), absolute,
                        volumeId, relativePath);
}

}  // namespace

BookmarkData bookmarkForPath(const std::string& path, VolumeSnapshot& volumes)
{
    if (path.empty())
        return {};
    const std::string absolute = absolutePath(path);
    struct stat st {};
    // stat follows links, so the inode recorded is that of the target. A file that cannot be
    // examined gives empty data, which decodeBookmark refuses.
    if (::stat(absolute.c_str(), &st) != 0)
        return {};
    return bookmarkOf(absolute, st, resolvedPath(absolute), volumes);
}

// For a caller that has already examined the file. st must come from stat and not lstat, because
// locate compares against stat's result. A path whose last element is a link has to be resolved in
// full; for others the snapshot works from the folder.
BookmarkData bookmarkForPath(const std::string& path, const struct stat& st, bool lastIsLink, VolumeSnapshot& volumes)
{
    if (path.empty())
        return {};
    // A scan's paths are in standard form already: taken as they are, not copied.
    std::string standardized;
    // The reference binds to path or to standardized, which is declared outside the expression so
    // that it lives long enough.
    const std::string& absolute = isStandardAbsolutePath(path) ? path : (standardized = absolutePath(path));
    return bookmarkOf(absolute, st, lastIsLink ? resolvedPath(absolute) : volumes.resolvedPathInFolder(absolute),
                      volumes);
}

// The name is found by position: "/mnt/USB/a.flac", "/media/user/USB/a.flac" and
// "/run/media/user/USB/a.flac" all give "USB". Elsewhere, as under "/home", it is empty.
std::string bookmarkVolumeName(const std::string& storedPath)
{
    std::vector<std::string> parts;
    std::size_t start = 1;
    if (storedPath.empty() || storedPath.front() != '/')
        return {};
    while (start < storedPath.size() && parts.size() < 4) {
        const auto end = storedPath.find('/', start);
        parts.push_back(storedPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (parts.size() >= 2 && (parts[0] == "Volumes" || parts[0] == "mnt"))
        return parts[1];
    if (parts.size() >= 3 && parts[0] == "media")
        return parts[2];
    if (parts.size() >= 4 && parts[0] == "run" && parts[1] == "media")
        return parts[3];
    return {};
}

bool resolveVolumePath(const BookmarkData& bookmark, std::string& path, bool& stale, bool interactive)
{
    const auto record = decodeBookmark(bookmark);
    if (!record)
        return false;
    // Left empty for background work, which switches off both updates of the failed set below.
    const std::string volumeName = interactive ? bookmarkVolumeName(record->path) : std::string();

    const auto located = locate(*record);
    if (!located) {
        if (!volumeName.empty()) {
            std::lock_guard lock(failedBookmarkVolumesMutex);
            failedBookmarkVolumes.insert(volumeName);
        }
        return false;
    }
    if (!volumeName.empty()) {
        std::lock_guard lock(failedBookmarkVolumesMutex);
        failedBookmarkVolumes.erase(volumeName);
    }
    // Set before the trash test, so stale may change even when false is returned; path is written
    // only on success.
    stale = located->stale;
    // A file in the trash counts as not resolved, but its volume was reached and is no longer
    // listed as failed.
    if (isInTrash(located->path))
        return false;
    path = located->path;
    return true;
}

void resolveBookmarkInBackground(BookmarkData bookmark, bool urgent,
                                 std::function<void(bool resolved, const std::string& path, bool stale)> callback)
{
    // Asked here because inside the task the answer would concern the thread running it. It
    // decides whether the callback is sent to the main thread or called directly in the task.
    const bool fromMain = Dispatch::isMainThread();
    Dispatch::runAsync([bookmark = std::move(bookmark), urgent, callback = std::move(callback), fromMain] {
        (void)urgent;
        try {
            std::string path;
            bool stale = false;
            // Not interactive, so a missing volume found out here does not enter the failed set.
            const bool resolved = resolveVolumePath(bookmark, path, stale, false);
            if (fromMain)
                Dispatch::runOnMain([callback, resolved, path, stale] { callback(resolved, path, stale); });
            else
                callback(resolved, path, stale);
        } catch (...) {
            // A resolution that throws reports nothing; the caller keeps its old location.
        }
    });
}

}  // namespace Corvelane::Util
