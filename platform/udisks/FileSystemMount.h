// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mounting, on request, a file system whose disk is attached but not mounted: udisks2 on
// the system bus finds the block device and mounts it where the desktop would. Without
// udisks2 (no system bus, the service absent or refusing) nothing is mounted and the
// answer says why.

#include <string>

namespace Corvelane::Platform {

struct FileSystemMountResult {
    bool mounted = false;
    std::string mountPoint;  // where udisks2 mounted it
    std::string error;       // why not, when not mounted
};

// `identifier` names the file system as the volume table does: its UUID, or a device path
// under "/dev/". Never asks the user to authenticate. Blocks on the bus: any thread but the
// main one.
FileSystemMountResult mountFileSystem(const std::string& identifier);

}  // namespace Corvelane::Platform
