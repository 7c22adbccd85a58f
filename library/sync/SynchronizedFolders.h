// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adding and removing watched folders: the folder management of the one sync object.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LocalLibraryMediaSync;
struct WatchedFolder;

// A watched folder as the settings page shows it.
struct SynchronizedFolderStatus {
    std::string path;          // where the folder is now: mountPoint joined with relativePath
    std::string relativePath;
    std::string mountPoint;    // where its volume's mount point resolved, else the stored one
    bool monitored = false;    // a change stream of that relative path runs
    bool unavailable = false;  // not reachable on its recorded volume now, or not there on it
    bool beingRemoved = false; // a removal with tracks is still running
    std::optional<std::int64_t> lastSync;
    bool auxiliaryFlag = false;  // the settings page's own; always false here
    std::string deviceUuid;
    std::string devicePath;
    std::string mountPointBookmark;  // bytes; the refreshed one when it was refreshed
};

namespace SynchronizedFolders {

// 0 added, 1 failed (logged), 3 already inside (or equal to) a watched folder of the same
// device. A new folder that holds watched folders of its device replaces them (their
// tracks stay); that happens only once the new row is stored. Main thread.
int add(const std::shared_ptr<LocalLibraryMediaSync>& sync, const std::string& folderPath,
        const std::string& deviceUuid, const std::string& devicePath, const std::string& mountPoint);

// What became of a removal, told on the main thread once the library took it in: an empty
// text when the folder (with its tracks, when they were to go) left the library; otherwise
// why it did not, the folder and its tracks kept as they were and the folder watched again.
using RemovalDone = std::function<void(const std::string& failure)>;

// 0 forgotten (or its removal queued, with tracks), 1 not under the mount point or not
// watched, 2 its record could not be deleted (it stays watched), 3 a running pass of the
// folder will remove it when it has stopped. Queued requests of the folder and below are
// dropped first. `done` is told once what became of it, on a later turn of the main queue,
// whenever 0, 2 or 3 is answered. Main thread.
int remove(const std::shared_ptr<LocalLibraryMediaSync>& sync, const std::string& folderPath,
           const std::string& deviceId, const std::string& mountPoint, bool removeTracks, RemovalDone done = {});

// True from the moment the folder's removal is asked (with its tracks, or its record alone)
// until its row is gone or the removal failed: while a pass that will remove it at its end
// still runs, and while its rows are being deleted. Any thread.
bool removalAsked(const LocalLibraryMediaSync& sync, const WatchedFolder& folder);

// One entry per watched folder whose volume can be examined, in the table's order. A
// volume found at another mount point, when it is still the recorded one (same UUID, or the
// same mounted-from name for a volume without one) and the folder is below it, gets its new
// mount point and bookmark saved; anything else is only marked unavailable, as is a folder
// that is not where its volume is. Never mounts, never logs. Main thread.
std::vector<SynchronizedFolderStatus> resolveBookmarks(const std::shared_ptr<LocalLibraryMediaSync>& sync);

// True when the folder text (a path ending in "/", or empty) holds the volume's path.
bool mountedVolumeInsideFolder(const std::string& volumePath, const std::string& folderWithSlash);

}  // namespace SynchronizedFolders

}  // namespace Corvelane::Data
