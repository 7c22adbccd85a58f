// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mounts visible to this process, read from /proc/self/mountinfo through libmount
// (which undoes the file's octal escapes of blanks and other bytes).

#include <sys/types.h>

#include <string>
#include <vector>

namespace Corvelane::Platform {

struct MountEntry {
    std::string mountPoint;  // where it is mounted
    std::string source;      // "/dev/sda1", "server:/share", "//host/share", "tmpfs"
    std::string fsType;
    std::string root;        // the mounted folder inside the file system ("/" unless a bind)
    dev_t device = 0;        // major:minor of the file system
};

class MountTable {
public:
    // Reads a mountinfo file; throws VolumeError when it cannot be read or parsed. Any thread.
    static MountTable read(const std::string& mountinfoPath = "/proc/self/mountinfo");

    const std::vector<MountEntry>& entries() const { return m_entries; }

    // The mount that holds an absolute, symlink-free path: the one whose mount point is the
    // longest leading run of the path's components, the latest when mounts are stacked.
    // nullptr when none does (a relative path).
    const MountEntry* entryForPath(const std::string& resolvedPath) const;

    // A root that is no mount point (a chroot, some containers) is not listed, and then no
    // path would have a mount: the root is added as a mount of `rootDevice` at "/", with the
    // source and type of a listed mount of that device where there is one. Nothing changes
    // when "/" is listed.
    void addUnlistedRoot(dev_t rootDevice);

private:
    std::vector<MountEntry> m_entries;
};

}  // namespace Corvelane::Platform
