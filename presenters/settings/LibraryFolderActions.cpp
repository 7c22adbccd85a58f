// SPDX-License-Identifier: GPL-3.0-or-later
// The watched-folder actions of the local library settings: adding with the checks against
// the mounted volumes, removing (also of a folder whose volume is away) and rescanning.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "foundation/util/Strings.h"
#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "platform/volumes/MountTable.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace Corvelane::Settings {

namespace {

constexpr const char* kAddPrefix = "Files Synchronization - Add path: ";
constexpr const char* kRemovePrefix = "Files Synchronization - Remove path: ";

// The kernel's own file systems: nothing a listener keeps music in, and walking them can
// hang (a read of /proc or /sys never ends for some files).
bool isPseudoFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 13> kinds = {
        "proc", "sysfs", "devtmpfs", "devpts", "debugfs", "tracefs", "securityfs", "bpf",
        "mqueue", "autofs", "configfs", "pstore", "fusectl"};
    return type.rfind("cgroup", 0) == 0 || std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

// Every mount; nothing when the table cannot be read.
std::optional<std::vector<Platform::MountEntry>> mountedVolumes()
{
    try {
        return Platform::MountTable::read().entries();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether a volume a listener has is mounted strictly inside the folder. Mount points carry
// no trailing "/", so a folder that is itself a mount point is not refused.
bool holdsMountedVolume(const std::vector<Platform::MountEntry>& volumes, const std::string& folder)
{
    const std::string withSlash = folder.back() == '/' ? folder : folder + "/";
    return std::any_of(volumes.begin(), volumes.end(), [&](const Platform::MountEntry& volume) {
        return !isPseudoFileSystem(volume.fsType)
            && Data::SynchronizedFolders::mountedVolumeInsideFolder(volume.mountPoint, withSlash);
    });
}

// What a removal answers once each folder it took out has answered: the first failure, or
// none. The folder itself is waited for from the start; every folder of another volume inside
// it is counted as its removal is asked. Main thread.
class RemovalAnswers {
public:
    explicit RemovalAnswers(std::function<void(const std::string& failure)> done)
        : m_state(std::make_shared<State>(State{1, {}, std::move(done)}))
    {
    }

    // The answer of one more removal.
    std::function<void(const std::string& failure)> another() const
    {
        ++m_state->waiting;
        return [state = m_state](const std::string& failure) { answered(*state, failure); };
    }
    // The folder's own answer, handed to its removal.
    std::function<void(const std::string& failure)> folderItself() const
    {
        return [state = m_state](const std::string& failure) { answered(*state, failure); };
    }

private:
    struct State {
        int waiting;
        std::string failure;
        std::function<void(const std::string& failure)> done;
    };
    static void answered(State& state, const std::string& failure)
    {
        if (state.failure.empty())
            state.failure = failure;
        if (--state.waiting == 0 && state.done)
            state.done(state.failure);
    }
    std::shared_ptr<State> m_state;
};

// Removes, with their tracks, the watched folders of other volumes that lie strictly inside
// `folder`: the file systems its walks found mounted below it. Each answers to `answers`.
void removeVolumesWatchedInside(const std::shared_ptr<Data::LocalLibraryMediaSync>& sync, const std::string& folder,
                                const RemovalAnswers& answers)
{
    for (const Data::WatchedFolder& watched : Data::WatchedFolders::load(sync->database)) {
        const std::string inner = watched.fullPath();
        const auto below = Util::relativePathUnder(inner, folder, false);
        if (!below || below->empty() || *below == ".")
            continue;
        const auto answer = answers.another();
        if (Data::SynchronizedFolders::remove(sync, inner, watched.device_uuid, watched.mount_point, true, answer)
            == 1)
            answer({});
    }
}

// The file system type of the mount holding the path, from the table read for the checks.
std::string fileSystemTypeAt(const std::vector<Platform::MountEntry>& volumes, const std::string& mountPoint)
{
    std::string type;
    // The last mount on a point is the one visible there.
    for (const auto& volume : volumes)
        if (volume.mountPoint == mountPoint)
            type = volume.fsType;
    return type;
}

// A mount source as text: itself when it is UTF-8, else read as Latin-1 (an old share
// name), so the stored device path is always valid text.
std::string mountedFromName(const std::string& source)
{
    return Util::isValidUtf8(source) ? source : Util::convertCharset(source);
}

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

std::string parentPath(const std::string& path)
{
    const std::string standard = Util::standardizedPath(path);
    const auto slash = standard.rfind('/');
    if (slash == std::string::npos || standard == "/")
        return {};
    return slash == 0 ? "/" : standard.substr(0, slash);
}

}  // namespace

LocalLibrarySettingsPresenter::AddOutcome LocalLibrarySettingsPresenter::addFolder(const std::string& path)
{
    if (!foldersEditable || !m_links.folderSync)
        return AddOutcome::refused;
    if (Util::standardizedPath(path) == "/") {
        logMessage(std::string(kAddPrefix) + "cannot add the root path: " + path, Util::LogError);
        return AddOutcome::refused;
    }
    const auto volumes = mountedVolumes();
    if (!volumes) {
        logMessage(std::string(kAddPrefix) + "error getting the list of mounted volumes", Util::LogError);
        return AddOutcome::refused;
    }
    if (path.empty()) {
        logMessage(std::string(kAddPrefix) + "error reading the path: " + path, Util::LogError);
        return AddOutcome::refused;
    }
    if (holdsMountedVolume(*volumes, path))
        return AddOutcome::holdsVolume;
    struct statvfs fileSystem {};
    if (::statvfs(path.c_str(), &fileSystem) != 0) {
        logMessage(std::string(kAddPrefix) + "error getting the volume information: " + path + ": "
                       + std::strerror(errno),
                   Util::LogError);
        return AddOutcome::refused;
    }
    const auto volume = Util::volumeInfoForPath(path);
    if (!volume) {
        logMessage(std::string(kAddPrefix) + "error getting the volume information: " + path
                       + ": its mount cannot be found",
                   Util::LogError);
        return AddOutcome::refused;
    }
    if (isPseudoFileSystem(fileSystemTypeAt(*volumes, volume->mountPoint))) {
        logMessage(std::string(kAddPrefix) + "error cannot add path in the system partition: " + path, Util::LogError);
        return AddOutcome::refused;
    }
    const std::string mountPoint = Util::volumeMountPoint(path);
    const std::string devicePath = mountedFromName(volume->source);
    std::string volumeId = Util::volumeIdentifier(*volume);
    if (volumeId.empty())
        volumeId = devicePath;

    switch (Data::SynchronizedFolders::add(m_links.folderSync, path, volumeId, devicePath, mountPoint)) {
    case 0:
        m_links.folderSync->syncFolder(path, true, false, volumeId, mountPoint);
        return AddOutcome::added;
    case 3:
        return AddOutcome::alreadyCovered;
    default:
        return AddOutcome::refused;  // the folder management logged why
    }
}

bool LocalLibrarySettingsPresenter::addSyncFolder(const std::string& path)
{
    const AddOutcome outcome = addFolder(path);
    return outcome == AddOutcome::added || outcome == AddOutcome::alreadyCovered;
}

bool LocalLibrarySettingsPresenter::removeSyncFolder(const std::string& path, const std::string& storedVolumeUuid,
                                                     const std::string& storedMountPoint)
{
    // The page's removal: the listener is told when the library kept the folder after all.
    std::weak_ptr<LocalLibrarySettingsPresenter> weak = weak_from_this();
    return m_removeFolder(path, storedVolumeUuid, storedMountPoint, [weak, path](const std::string& failure) {
        const auto self = weak.lock();
        if (!self || failure.empty())
            return;
        if (const auto controller = self->appController())
            controller->showPopup(Util::localizedString("SettingsLibRemoveFolderFailedTitle"),
                                  Util::fillPlaceholders(Util::localizedString("SettingsLibRemoveFolderFailedText"),
                                                         {path, failure}),
                                  {Util::localizedString("OkButton")}, [](int) {});
    });
}

void LocalLibrarySettingsPresenter::removeSyncFolderThen(const std::string& path, const std::string& volumeUuid,
                                                         const std::string& fileSystemType, RemovalAnswer done)
{
    const bool found = m_removeFolder(path, volumeUuid, fileSystemType, [done](const std::string& failure) {
        done(failure.empty(), failure.empty() ? std::string()
                                              : Util::fillPlaceholders(
                                                    Util::localizedString("SettingsLibRemoveFolderFailedReason"),
                                                    {failure}));
    });
    if (!found)
        done(false, {});
}

bool LocalLibrarySettingsPresenter::m_removeFolder(const std::string& path, const std::string& storedVolumeUuid,
                                                   const std::string& storedMountPoint,
                                                   const std::function<void(const std::string& failure)>& done)
{
    if (!foldersEditable || !m_links.folderSync)
        return false;
    const auto& sync = m_links.folderSync;
    // The remote route hands a file system type in the third place: only a path is a mount
    // point.
    const std::string givenMountPoint = isAbsolute(storedMountPoint) ? storedMountPoint : std::string();

    const auto volumes = mountedVolumes();
    bool useFallback = false;
    if (!volumes) {
        logMessage(std::string(kRemovePrefix) + "error getting the list of mounted volumes", Util::LogError);
        useFallback = true;
    } else if (path.empty()) {
        logMessage(std::string(kRemovePrefix) + "error reading the path " + path, Util::LogError);
        useFallback = true;
    }
    // A disc mounted inside the folder, or one read through it and away now, is watched as a
    // folder of its own volume: it leaves with the folder, or its tracks would stay in a
    // library the listener took the folder out of. The removal answers once both have gone.
    const RemovalAnswers answers(done);
    if (!path.empty())
        removeVolumesWatchedInside(sync, path, answers);

    if (!useFallback) {
        // A folder that is gone is looked up through the nearest folder above it that exists,
        // which lies on the same volume when the volume is here.
        std::string existing = path;
        struct stat status {};
        while (!existing.empty() && ::stat(existing.c_str(), &status) != 0)
            existing = parentPath(existing);
        if (existing.empty()) {
            logMessage(std::string(kRemovePrefix) + "error " + std::to_string(errno)
                           + " retrieving filesystem information " + path,
                       Util::LogError);
        } else {
            const std::string volumeId = Util::volumeUuidForPath(existing, false);
            const std::string mountPoint = Util::volumeMountPoint(existing);
            if (Data::SynchronizedFolders::remove(sync, path, volumeId, mountPoint, true, answers.folderItself()) != 1)
                return true;
        }
    }

    // The folder's volume is away or unreadable: what the page stored for it says where it was.
    const std::string mountPoint = givenMountPoint.empty() ? Util::volumeMountPoint(path) : givenMountPoint;
    if (mountPoint.empty())
        return false;
    const auto relative = Util::relativePathUnder(path, mountPoint, false);
    if (!relative)
        return false;
    const std::string volumeId = storedVolumeUuid.empty() ? Util::volumeUuidForPath(path, false) : storedVolumeUuid;
    const std::string rebuilt = Data::WatchedFolders::joinPath(mountPoint, *relative);
    // A folder that was not found is not reported as removed.
    return Data::SynchronizedFolders::remove(sync, rebuilt, volumeId, mountPoint, true, answers.folderItself()) != 1;
}

void LocalLibrarySettingsPresenter::resyncFolder(const std::string& path, const std::string& volumeUuid,
                                                 const std::string& givenMountPoint)
{
    const auto& sync = m_links.folderSync;
    if (!sync || path.empty())
        return;
    const std::string mountPoint = isAbsolute(givenMountPoint) ? givenMountPoint : Util::volumeMountPoint(path);
    // Only the watched folders and what lies inside them are scanned: a remote client
    // naming any other folder must not make the library read it.
    const Data::SynchronizedFolderStatus* watched = nullptr;
    const auto folders = Data::SynchronizedFolders::resolveBookmarks(sync);
    for (const auto& folder : folders) {
        const bool sameVolume = folder.deviceUuid == volumeUuid || folder.devicePath == volumeUuid;
        if (sameVolume && Util::relativePathUnder(path, folder.path, false)) {
            watched = &folder;
            break;
        }
    }
    if (!watched) {
        logMessage("Files Synchronization - Resync: not inside a synchronised folder: " + path, Util::LogError);
        return;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Volumes are never mounted on request here: an offline folder waits for its disk.
        logMessage("Files Synchronization - Resync: the folder is offline: " + path, Util::LogError);
        return;
    }
    sync->syncFolder(path, true, false, volumeUuid, mountPoint.empty() ? watched->mountPoint : mountPoint);
}

}  // namespace Corvelane::Settings
