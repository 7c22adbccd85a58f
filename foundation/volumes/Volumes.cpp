#include "foundation/volumes/Volumes.h"

#include "foundation/log/Log.h"
#include "platform/volumes/BlockDevice.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/VolumeError.h"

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
        return Platform::MountTable::read();
    } catch (const Platform::VolumeError& e) {
        logMessage(std::string(e.what()) + ", error " + std::to_string(e.code()), LogError);
        return std::nullopt;
    }
}

VolumeInfo infoOf(const Platform::MountEntry& entry)
{
    return VolumeInfo{entry.mountPoint, entry.source, entry.device};
}

std::optional<std::string> fileSystemUuid(const VolumeInfo& volume)
{
    if (auto uuid = Platform::udevFileSystemUuid(volume.device))
        return uuid;
    if (volume.source.rfind("/dev/", 0) == 0)
        return Platform::probeFileSystemUuid(volume.source);
    return std::nullopt;
}

}  // namespace

VolumeSnapshot::VolumeSnapshot() = default;
VolumeSnapshot::~VolumeSnapshot() = default;

std::optional<VolumeInfo> VolumeSnapshot::volumeInfoForResolvedPath(const std::string& resolvedPath)
{
    if (!m_tableRead) {
        m_tableRead = true;
        if (auto table = readMountTable())
            m_table = std::make_unique<Platform::MountTable>(std::move(*table));
    }
    if (!m_table)
        return std::nullopt;
    const auto* entry = m_table->entryForPath(resolvedPath);
    if (!entry)
        return std::nullopt;
    return infoOf(*entry);
}

std::string VolumeSnapshot::volumeIdentifier(const VolumeInfo& volume)
{
    // Keyed by source too: file systems without a device of their own (shares, tmpfs) are
    // told apart by it.
    const auto key = std::make_pair(volume.device, volume.source);
    auto found = m_identifiers.find(key);
    if (found == m_identifiers.end())
        found = m_identifiers.emplace(key, Util::volumeIdentifier(volume)).first;
    return found->second;
}

std::optional<std::string> VolumeSnapshot::resolvedPathInFolder(const std::string& absolutePath)
{
    const std::size_t slash = absolutePath.rfind('/');
    if (slash == std::string::npos || slash + 1 == absolutePath.size())
        return resolvedPath(absolutePath);
    const std::string_view folder(absolutePath.data(), slash == 0 ? 1 : slash);
    if (m_resolvedFolder.empty() || folder != m_folder) {
        auto resolved = resolvedPath(std::string(folder));
        if (!resolved)
            return std::nullopt;
        m_folder.assign(folder);
        m_resolvedFolder = std::move(*resolved);
    }
    std::string result = m_resolvedFolder;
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
    return fileSystemUuid(volume).value_or(volume.source);
}

std::string volumeUuidForPath(const std::string& path, bool retry)
{
    auto volume = volumeInfoForPath(path);
    if (!volume) {
        logMessage("Error getting volume uuid for " + path, LogError);
        return {};
    }
    auto uuid = fileSystemUuid(*volume);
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

std::vector<std::string> mountPointsOfVolume(const std::string& identifier)
{
    std::vector<std::string> found;
    if (identifier.empty())
        return found;
    const auto table = readMountTable();
    if (!table)
        return found;
    const auto& entries = table->entries();
    // Later mounts hide earlier ones at the same place, so walk from the latest.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (volumeIdentifier(infoOf(*it)) == identifier)
            found.push_back(it->mountPoint);
    }
    return found;
}

}  // namespace Corvelane::Util
