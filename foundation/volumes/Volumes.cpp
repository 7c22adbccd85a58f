// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Volumes.h"

#include "foundation/log/Log.h"
#include "foundation/volumes/Paths.h"
#include "platform/volumes/BlockDevice.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/VolumeError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace Corvelane::Util {

std::optional<std::string> resolvedPath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

namespace {

std::optional<Platform::MountTable> readMountTable()
{
    try {
        auto table = Platform::MountTable::read();
        struct stat root {};
        if (::stat("/", &root) == 0)
            table.addUnlistedRoot(root.st_dev);
        return table;
    } catch (const Platform::VolumeError& e) {
        logMessage(std::string(e.what()) + ", error " + std::to_string(e.code()), LogError);
        return std::nullopt;
    }
}

// Of mounts stacked on one point only the latest shows anything there.
bool isHidden(const std::vector<Platform::MountEntry>& table, std::size_t index)
{
    for (std::size_t later = index + 1; later < table.size(); ++later)
        if (table[later].mountPoint == table[index].mountPoint)
            return true;
    return false;
}

std::string joinedPath(const std::string& mountPoint, const std::string& relativePath)
{
    if (relativePath.empty())
        return mountPoint;
    return mountPoint == "/" ? "/" + relativePath : mountPoint + "/" + relativePath;
}

VolumeInfo infoOf(const Platform::MountEntry& entry)
{
    return VolumeInfo{entry.mountPoint, entry.source, entry.device, entry.fsType};
}

std::optional<std::string> fileSystemUuid(const VolumeInfo& volume)
{
    if (auto uuid = Platform::udevFileSystemUuid(volume.device))
        return uuid;
    if (volume.source.rfind("/dev/", 0) == 0)
        return Platform::probeFileSystemUuid(volume.source);
    return std::nullopt;
}

// A source that names a kind of file system rather than one of them ("tmpfs", "none",
// "overlay"): every mount of that kind has it. Devices, shares ("server:/share",
// "//host/share") and the like name one.
bool sourceIsOnlyAName(const std::string& source)
{
    return source.find('/') == std::string::npos;
}

// The identifier of a file system that has no UUID and whose source is only a name: the
// name and where the whole file system is mounted (its first mount of the whole, as a bind of
// it elsewhere shows the same file system), told apart from the others of its kind by its
// device number. The mount's own point where no whole mount of it is visible.
std::string namedVolumeIdentifier(const std::vector<Platform::MountEntry>& table, const VolumeInfo& volume)
{
    for (const auto& entry : table)
        if (entry.device == volume.device && entry.root == "/" && entry.source == volume.source)
            return volume.source + "@" + entry.mountPoint;
    return volume.source + "@" + volume.mountPoint;
}

std::string identifierIn(const std::vector<Platform::MountEntry>& table, const VolumeInfo& volume)
{
    if (auto uuid = fileSystemUuid(volume))
        return *uuid;
    return sourceIsOnlyAName(volume.source) ? namedVolumeIdentifier(table, volume) : volume.source;
}

// Whether the mount is of the volume `identifier` names: its identifier, or the bare name a
// volume of that kind was known by before its mount point was part of it (rows and bookmarks
// stored then).
bool isOfVolume(const std::vector<Platform::MountEntry>& table, const Platform::MountEntry& entry,
                const std::string& identifier)
{
    const VolumeInfo info = infoOf(entry);
    const std::string own = identifierIn(table, info);
    return own == identifier || (own != info.source && sourceIsOnlyAName(info.source) && info.source == identifier);
}

}  // namespace

VolumeSnapshot::VolumeSnapshot() = default;
VolumeSnapshot::~VolumeSnapshot() = default;

const Platform::MountTable* VolumeSnapshot::m_mountTable()
{
    if (!m_tableRead) {
        m_tableRead = true;
        if (auto table = readMountTable()) {
            m_table = std::make_unique<Platform::MountTable>(std::move(*table));
            m_volumes.resize(m_table->entries().size());
        }
    }
    return m_table.get();
}

std::optional<VolumeInfo> VolumeSnapshot::volumeInfoForResolvedPath(const std::string& resolvedPath)
{
    const auto* table = m_mountTable();
    if (!table)
        return std::nullopt;
    const auto* entry = table->entryForPath(resolvedPath);
    if (!entry)
        return std::nullopt;
    return infoOf(*entry);
}

const Platform::MountEntry* VolumeSnapshot::m_entryOfResolvedPath(const std::string& resolvedPath)
{
    const auto* table = m_mountTable();
    if (!table)
        return nullptr;
    const std::size_t slash = resolvedPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == resolvedPath.size())
        return table->entryForPath(resolvedPath);
    // Every mount point that leads the path leads its folder too, but for one below the
    // folder, which may be the path itself.
    const std::string_view folder(resolvedPath.data(), slash == 0 ? 1 : slash);
    if (!m_folderKnown || folder != m_folder) {
        m_folder.assign(folder);
        m_folderKnown = true;
        m_folderEntry = table->entryForPath(m_folder);
        const std::string_view above = m_folder == "/" ? std::string_view() : std::string_view(m_folder);
        m_folderHoldsMounts = std::any_of(table->entries().begin(), table->entries().end(), [&](const auto& entry) {
            const std::string& point = entry.mountPoint;
            return point.size() > above.size() + 1 && point.compare(0, above.size(), above) == 0
                && point[above.size()] == '/';
        });
    }
    return m_folderHoldsMounts ? table->entryForPath(resolvedPath) : m_folderEntry;
}

const VolumeSnapshot::Volume* VolumeSnapshot::volumeOfResolvedPath(const std::string& resolvedPath)
{
    const auto* entry = m_entryOfResolvedPath(resolvedPath);
    if (!entry)
        return nullptr;
    auto& volume = m_volumes[static_cast<std::size_t>(entry - m_table->entries().data())];
    if (!volume)
        volume = std::make_unique<Volume>(Volume{entry->mountPoint, volumeIdentifier(infoOf(*entry))});
    return volume.get();
}

std::string VolumeSnapshot::volumeIdentifier(const VolumeInfo& volume)
{
    // Keyed by source too: file systems without a device of their own (shares, tmpfs) are
    // told apart by it.
    const auto key = std::make_pair(volume.device, volume.source);
    auto found = m_identifiers.find(key);
    if (found == m_identifiers.end()) {
        const auto* table = m_mountTable();
        found = m_identifiers.emplace(key, table ? identifierIn(table->entries(), volume) : Util::volumeIdentifier(volume))
                    .first;
    }
    return found->second;
}

const std::string* VolumeSnapshot::m_resolvedFolder(std::string_view folder)
{
    const auto holds = [folder](const std::string& known) {
        return folder.size() >= known.size() && folder.compare(0, known.size(), known) == 0
            && (folder.size() == known.size() || folder[known.size()] == '/');
    };
    while (!m_folders.empty() && !holds(m_folders.back().first))
        m_folders.pop_back();
    const auto resolvedWhole = [&](std::string path) -> const std::string* {
        auto resolved = resolvedPath(path);
        if (!resolved)
            return nullptr;
        m_folders.emplace_back(std::move(path), std::move(*resolved));
        return &m_folders.back().second;
    };
    if (m_folders.empty()) {
        if (folder.empty() || folder.front() != '/')
            return resolvedWhole(std::string(folder));
        // The root, as the empty folder whose form is empty: every element is appended to
        // its parent's form after a separator.
        m_folders.emplace_back();
    }
    // Down from the deepest folder known, an element at a time: one that is no link (readlink
    // refuses it with EINVAL) resolves to its parent's form and its name; a link, an empty
    // element, "." or ".." is left to realpath with the rest of the folder.
    std::size_t at = m_folders.back().first.size();
    while (at < folder.size()) {
        std::size_t end = folder.find('/', at + 1);
        if (end == std::string_view::npos)
            end = folder.size();
        const std::string_view name = folder.substr(at + 1, end - at - 1);
        if (name.empty() || name == "." || name == "..")
            return resolvedWhole(std::string(folder));
        std::string path(folder.substr(0, end));
        char target;
        if (::readlink(path.c_str(), &target, 1) >= 0)
            return resolvedWhole(std::string(folder));
        if (errno != EINVAL)
            return nullptr;
        std::string resolved = m_folders.back().second;
        if (resolved.empty() || resolved.back() != '/')
            resolved.push_back('/');
        resolved.append(name);
        m_folders.emplace_back(std::move(path), std::move(resolved));
        at = end;
    }
    return &m_folders.back().second;
}

std::optional<std::string> VolumeSnapshot::resolvedPathInFolder(const std::string& absolutePath)
{
    const std::size_t slash = absolutePath.rfind('/');
    if (slash == std::string::npos || slash + 1 == absolutePath.size())
        return resolvedPath(absolutePath);
    if (slash == 0)
        return absolutePath;  // a name in "/", which is its own form
    const std::string* folder = m_resolvedFolder(std::string_view(absolutePath.data(), slash));
    if (!folder)
        return std::nullopt;
    // Made in room taken once: a copy of the folder's form grown by a separator would move.
    std::string result;
    result.reserve(folder->size() + absolutePath.size() - slash);
    result.append(*folder);
    if (result.back() != '/')
        result.push_back('/');
    result.append(absolutePath, slash + 1);
    return result;
}

std::optional<VolumeInfo> volumeInfoForPath(const std::string& path)
{
    const auto resolved = resolvedPath(path);
    if (!resolved)
        return std::nullopt;
    return VolumeSnapshot().volumeInfoForResolvedPath(*resolved);
}

std::string volumeMountPoint(const std::string& path)
{
    const auto volume = volumeInfoForPath(path);
    return volume ? volume->mountPoint : std::string();
}

std::string volumeIdentifier(const VolumeInfo& volume)
{
    return volumeIdentifiers({volume}).front();
}

std::vector<std::string> volumeIdentifiers(const std::vector<VolumeInfo>& volumes)
{
    // Read at the first volume that needs it.
    std::optional<std::optional<Platform::MountTable>> table;
    std::vector<std::string> identifiers;
    identifiers.reserve(volumes.size());
    for (const auto& volume : volumes) {
        if (auto uuid = fileSystemUuid(volume)) {
            identifiers.push_back(std::move(*uuid));
            continue;
        }
        if (!sourceIsOnlyAName(volume.source)) {
            identifiers.push_back(volume.source);
            continue;
        }
        if (!table)
            table = readMountTable();
        identifiers.push_back(*table ? namedVolumeIdentifier((*table)->entries(), volume)
                                     : volume.source + "@" + volume.mountPoint);
    }
    return identifiers;
}

std::string volumeUuidForPath(const std::string& path, bool retry)
{
    auto volume = volumeInfoForPath(path);
    if (!volume) {
        logMessage("Error getting volume uuid for " + path, LogError);
        return {};
    }
    auto uuid = fileSystemUuid(*volume);
    if (!uuid && sourceIsOnlyAName(volume->source))
        return volumeIdentifier(*volume);
    // A disk that has just appeared may not have been probed by udev yet.
    if (!uuid && retry && volume->source.rfind("/dev/", 0) == 0) {
        logMessage("Error getting volume uuid for " + path + " retrying once", LogError);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto again = volumeInfoForPath(path);
        if (!again) {
            logMessage("Error getting volume uuid for " + path, LogError);
            return volume->source;
        }
        volume = std::move(again);
        uuid = fileSystemUuid(*volume);
    }
    return uuid.value_or(volume->source);
}

namespace {

// A file system's UUID: hex digits and dashes only, with a letter and a digit among them.
bool isUuidShaped(std::string_view id)
{
    bool letter = false;
    bool digit = false;
    for (const char c : id) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            letter = true;
        else if (c != '-')
            return false;
    }
    return letter && digit;
}

std::string withCase(std::string text, bool upper)
{
    for (char& c : text)
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

}  // namespace

bool isSameVolumeIdentifier(const std::string& current, const std::string& stored)
{
    return current == stored
        || (isUuidShaped(current) && isUuidShaped(stored) && withCase(current, false) == withCase(stored, false))
        || (!stored.empty() && sourceIsOnlyAName(stored) && current.size() > stored.size() + 1
            && current.compare(0, stored.size(), stored) == 0 && current[stored.size()] == '@');
}

std::vector<std::string> storedSpellingsOfVolumeIdentifier(const std::string& identifier)
{
    std::vector<std::string> spellings{identifier};
    if (!isUuidShaped(identifier))
        return spellings;
    for (const bool upper : {false, true}) {
        std::string spelling = withCase(identifier, upper);
        if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end())
            spellings.push_back(std::move(spelling));
    }
    return spellings;
}

std::vector<std::string> mountPointsOfVolume(const std::string& identifier)
{
    std::vector<std::string> found;
    if (identifier.empty())
        return found;
    const auto table = readMountTable();
    if (!table)
        return found;
    const auto& entries = table->entries();
    std::vector<std::string> ofFolders;
    // Later mounts hide earlier ones at the same place, so walk from the latest. A bind mount
    // shows only a folder of the file system: a path recorded below the whole file system's
    // mount point is found below another such mount point, rarely below a bind's.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (isOfVolume(entries, *it, identifier))
            (it->root == "/" ? found : ofFolders).push_back(it->mountPoint);
    }
    found.insert(found.end(), ofFolders.begin(), ofFolders.end());
    return found;
}

std::optional<FolderMount> chooseFolderMount(const std::vector<Platform::MountEntry>& table,
                                             const std::function<bool(const Platform::MountEntry&)>& ofVolume,
                                             const std::string& recordedMountPoint, const std::string& relativePath,
                                             const std::function<bool(const std::string&)>& isFolder)
{
    std::vector<const Platform::MountEntry*> mounts;  // the latest first
    for (std::size_t i = table.size(); i-- > 0;)
        if (ofVolume(table[i]) && !isHidden(table, i))
            mounts.push_back(&table[i]);
    // The relative path is below the root of the mount it was recorded at; where that mount
    // is gone, it was the whole file system's, as the folders of a volume recorded elsewhere
    // are.
    std::string recordedRoot = "/";
    std::vector<const Platform::MountEntry*> candidates;
    for (const auto* mount : mounts)
        if (mount->mountPoint == recordedMountPoint) {
            recordedRoot = mount->root;
            candidates.push_back(mount);
        }
    for (const auto& root : {recordedRoot, std::string("/")})
        for (const auto* mount : mounts)
            if (mount->root == root && std::find(candidates.begin(), candidates.end(), mount) == candidates.end())
                candidates.push_back(mount);
    if (candidates.empty())
        return std::nullopt;
    for (const auto* mount : candidates)
        if (isFolder(joinedPath(mount->mountPoint, relativePath)))
            return FolderMount{mount->mountPoint, true};
    return FolderMount{candidates.front()->mountPoint, false};
}

namespace {

bool isCoveredIn(const Platform::MountTable& mounts, const std::string& volumeMountPoint,
                 const std::string& givenFolderPath)
{
    const auto* table = &mounts;
    if (volumeMountPoint.empty() || givenFolderPath.empty())
        return false;
    const std::string folderPath = resolvedPath(givenFolderPath).value_or(givenFolderPath);
    const auto* volume = table->entryForPath(volumeMountPoint);
    const auto* shown = table->entryForPath(folderPath);
    if (!volume || !shown || shown == volume || shown->mountPoint.size() <= volume->mountPoint.size())
        return false;
    // Where in its file system each mount shows the folder: the volume's mount at the folder's
    // place below it, the later mount at what lies below its own point.
    const auto below = [&](const std::string& mountPoint) {
        return mountPoint == "/" ? folderPath.substr(1)
               : folderPath.size() > mountPoint.size() ? folderPath.substr(mountPoint.size() + 1)
                                                       : std::string();
    };
    const std::string expected = joinedPath(volume->root, below(volume->mountPoint));
    const std::string seen = joinedPath(shown->root, below(shown->mountPoint));
    return shown->device != volume->device || seen != expected;
}

}  // namespace

bool folderIsCoveredByAnotherMount(const std::string& volumeMountPoint, const std::string& folderPath)
{
    return foldersCoveredByAnotherMount(volumeMountPoint, {folderPath}).front();
}

std::vector<bool> foldersCoveredByAnotherMount(const std::string& volumeMountPoint,
                                               const std::vector<std::string>& folderPaths)
{
    std::vector<bool> covered(folderPaths.size(), false);
    const auto table = readMountTable();
    if (!table)
        return covered;
    for (std::size_t i = 0; i < folderPaths.size(); ++i)
        covered[i] = isCoveredIn(*table, volumeMountPoint, folderPaths[i]);
    return covered;
}

std::optional<FolderMount> folderMountPoint(const std::string& identifier, const std::string& recordedMountPoint,
                                            const std::string& relativePath)
{
    if (identifier.empty())
        return std::nullopt;
    const auto table = readMountTable();
    if (!table)
        return std::nullopt;
    return chooseFolderMount(
        table->entries(),
        [&](const Platform::MountEntry& entry) { return isOfVolume(table->entries(), entry, identifier); },
        recordedMountPoint, relativePath, [](const std::string& path) { return isFolder(path); });
}

}  // namespace Corvelane::Util
