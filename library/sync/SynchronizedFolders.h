#pragma once
// Adding and removing watched folders: the folder management of the one sync object.

#include <memory>
#include <string>

namespace Corvelane::Data {

class LocalLibraryMediaSync;

namespace SynchronizedFolders {

// 0 added, 1 failed (logged), 3 already inside (or equal to) a watched folder of the same
// device. A new folder that holds watched folders of its device replaces them (their
// tracks stay); that happens only once the new row is stored. Main thread.
int add(const std::shared_ptr<LocalLibraryMediaSync>& sync, const std::string& folderPath,
        const std::string& deviceUuid, const std::string& devicePath, const std::string& mountPoint);

// 0 forgotten (or its removal queued, with tracks), 1 not under the mount point or not
// watched, 3 a running pass of the folder will remove it when it has stopped. Queued
// requests of the folder and below are dropped first. Main thread.
int remove(const std::shared_ptr<LocalLibraryMediaSync>& sync, const std::string& folderPath,
           const std::string& deviceId, const std::string& mountPoint, bool removeTracks);

// True when the folder text (a path ending in "/", or empty) holds the volume's path.
bool mountedVolumeInsideFolder(const std::string& volumePath, const std::string& folderWithSlash);

}  // namespace SynchronizedFolders

}  // namespace Corvelane::Data
