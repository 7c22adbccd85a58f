// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UUID of a file system, from udev's /dev/disk/by-uuid links or by probing the device
// (or an image file) with libblkid.

#include <sys/types.h>

#include <optional>
#include <string>

namespace Corvelane::Platform {

// The UUID text libblkid reads from the file system's superblock ("0a3c…-…", or "ABCD-1234"
// for FAT). Nothing when the file system has none or the device cannot be read (a user
// without access to the raw device). Any thread.
std::optional<std::string> probeFileSystemUuid(const std::string& deviceOrImage);

// The UUID of the block device numbered `device`, as udev named it in `byUuidFolder`.
// Nothing when no link there points at that device. Any thread.
std::optional<std::string> udevFileSystemUuid(dev_t device, const std::string& byUuidFolder = "/dev/disk/by-uuid");

}  // namespace Corvelane::Platform
