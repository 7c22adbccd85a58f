// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which volume holds a path: its mount point and an identifier that survives remounting
// at another place, so library locations can be stored relative to their volume.

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class MountTable;
struct MountEntry;
}

namespace Corvelane::Util {

// The mount that holds an existing path.
struct VolumeInfo {
    std::string mountPoint;
    std::string source;  // the mount source: a device, "server:/share", "tmpfs"
    dev_t device = 0;
    std::string fileSystemType;  // "ext4", "nfs4", "tmpfs"; empty when no mount says
};

// Nothing when the path does not exist or the mount table cannot be read. Any thread.
std::optional<VolumeInfo> volumeInfoForPath(const std::string& path);

// The mount table read once, for the many files of one scan: each volumeInfoForPath reads
// /proc/self/mountinfo again, and each UUID walks /dev/disk/by-uuid. Answers as the free
// functions do, for the mounts as they were at the first lookup. One thread at a time.
class VolumeSnapshot {
public:
    VolumeSnapshot();
    ~VolumeSnapshot();
    VolumeSnapshot(const VolumeSnapshot&) = delete;
    VolumeSnapshot& operator=(const VolumeSnapshot&) = delete;

    // As volumeInfoForPath, for a path realpath has already resolved.
    std::optional<VolumeInfo> volumeInfoForResolvedPath(const std::string& resolvedPath);
    // As volumeIdentifier, asked once per file system.
    std::string volumeIdentifier(const VolumeInfo& volume);
    // The mount point and identifier of the mount that holds a resolved path, as
    // volumeInfoForResolvedPath and volumeIdentifier give them: one record a mount, kept by
    // the snapshot and shared by all its paths. The mount is found once for the files of a
    // folder that follow each other, and looked for again for each file of a folder with a
    // mount point below it (a file or folder mounted over one of its entries). Null when no
    // mount holds the path or the table cannot be read.
    struct Volume {
        std::string mountPoint;
        std::string identifier;
    };
    const Volume* volumeOfResolvedPath(const std::string& resolvedPath);
    // What realpath gives for an absolute path in standard form whose last element is not a
    // symbolic link: its folder is resolved once for the files that follow in the same
    // folder, not once per file, and a folder below one resolved before costs a look at its
    // own new elements only (realpath looks at every element of the path again). Folders
    // are resolved against that earlier look at their parents. Nothing when the folder
    // cannot be resolved.
    std::optional<std::string> resolvedPathInFolder(const std::string& absolutePath);

private:
    // The resolved form of `folder` (absolute, not "/"), or null.
    const std::string* m_resolvedFolder(std::string_view folder);
    // The table, read at the first look; null when it cannot be read.
    const Platform::MountTable* m_mountTable();
    const Platform::MountEntry* m_entryOfResolvedPath(const std::string& resolvedPath);

    bool m_tableRead = false;
    std::unique_ptr<Platform::MountTable> m_table;
    // The records of the table's entries, by index, made at their first use.
    std::vector<std::unique_ptr<Volume>> m_volumes;
    // The folder of the last path looked up, its mount, and whether a mount point lies below it.
    std::string m_folder;
    bool m_folderKnown = false;
    const Platform::MountEntry* m_folderEntry = nullptr;
    bool m_folderHoldsMounts = false;
    std::map<std::pair<dev_t, std::string>, std::string> m_identifiers;
    // Folders resolved last, each the parent of the next, with their resolved forms.
    std::vector<std::pair<std::string, std::string>> m_folders;
};

// What realpath gives for the path: absolute, links and "." / ".." elements resolved;
// nothing when it cannot be resolved. Any thread.
std::optional<std::string> resolvedPath(const std::string& path);

// The mount point of the volume holding the path ("/" for the system volume); empty when
// the path cannot be examined. Any thread.
std::string volumeMountPoint(const std::string& path);

// The file system's UUID for the volume holding the path; the mount source where the file
// system has none (network shares); for one whose source is only the name of its kind
// ("tmpfs", "none"), that name and the mount point of the whole file system ("tmpfs@/tmp"),
// so that two of them are told apart; empty when the path cannot be examined (logged
// at error level). With `retry`, a local device that gives no UUID is asked once more after
// 500 ms, for disks still settling after being plugged in. Any thread; may block.
std::string volumeUuidForPath(const std::string& path, bool retry);

// The identifier of a mount as volumeUuidForPath gives it (UUID, else the source, with the
// mount point where the source is only a name). Any thread.
std::string volumeIdentifier(const VolumeInfo& volume);
// Each volume's volumeIdentifier, in their order, with the mount table read once for all of
// them (a start tells every mount, and each one whose source is only a name would read the
// table again). Any thread; may block.
std::vector<std::string> volumeIdentifiers(const std::vector<VolumeInfo>& volumes);

// Whether `stored`, an identifier a row or folder keeps, names the volume whose identifier is
// `current` now: the same, or the bare name of its kind it was stored by before its mount
// point was part of it. Any thread.
// A UUID matches in any letter case: an older edition stored some in upper case where the
// system now gives them in lower case.
bool isSameVolumeIdentifier(const std::string& current, const std::string& stored);

// The spellings an identifier may be stored under: a UUID as given, in lower and in upper
// case (each once); any other identifier (a source, a name and its mount point, whose
// letters are a path's) only as given. Any thread.
std::vector<std::string> storedSpellingsOfVolumeIdentifier(const std::string& identifier);

// The current mount points of the volume with that identifier: the mounts of the whole file
// system first, then those of a folder of it (bind mounts: containers, chroots, `ip netns
// add`), the latest first in each; several when a volume is mounted twice, or for the bare
// name ("tmpfs") a volume of that kind was once stored by. Any thread.
std::vector<std::string> mountPointsOfVolume(const std::string& identifier);

// Where a folder recorded at `relativePath` below `recordedMountPoint` is on its volume now.
struct FolderMount {
    std::string mountPoint;
    bool showsFolder = false;  // the folder is at mountPoint joined with relativePath
};

// The volume's mount point for the folder: a visible mount of it whose root (the folder of the
// file system it shows) is the one the folder was recorded under, the recorded mount point
// first; then the whole file system's mounts, the latest first. The first that shows the
// folder; else the first of them (the folder was renamed or removed); nothing when the volume
// has none of them. `table` is the mount table in its order, `ofVolume` picks the volume's
// mounts, `isFolder` says whether a path is a folder. Any thread.
std::optional<FolderMount> chooseFolderMount(const std::vector<Platform::MountEntry>& table,
                                             const std::function<bool(const Platform::MountEntry&)>& ofVolume,
                                             const std::string& recordedMountPoint, const std::string& relativePath,
                                             const std::function<bool(const std::string&)>& isFolder);

// Whether what shows at `folderPath`, a folder of the volume mounted at `volumeMountPoint`, is
// not that folder: a later mount lies over it or over a folder between it and the volume's
// mount point, showing another folder of the disk (a bind mount, as its mountinfo root tells)
// or another file system (a tmpfs). Such a folder is offline, as one of an unmounted disk.
// False when the mounts cannot be read. Any thread.
bool folderIsCoveredByAnotherMount(const std::string& volumeMountPoint, const std::string& folderPath);
// The same for several folders of that volume, the mounts read once: one answer a folder, in
// their order.
std::vector<bool> foldersCoveredByAnotherMount(const std::string& volumeMountPoint,
                                               const std::vector<std::string>& folderPaths);

// chooseFolderMount over the current mounts of the volume with that identifier. Any thread.
std::optional<FolderMount> folderMountPoint(const std::string& identifier, const std::string& recordedMountPoint,
                                            const std::string& relativePath);

}  // namespace Corvelane::Util
