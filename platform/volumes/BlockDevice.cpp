// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/volumes/BlockDevice.h"

#include <blkid/blkid.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace Corvelane::Platform {

namespace {
// Finds a file system's UUID in two independent ways: by probing a device or image with libblkid,
// or by searching a folder of links for the one that leads to a given device number. Both answer a
// failed lookup with an empty optional, and the deleter frees the probe on every early return.
struct ProbeDeleter {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};
}  // namespace

std::optional<std::string> probeFileSystemUuid(const std::string& deviceOrImage)
{
    std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe_from_filename(deviceOrImage.c_str()));
    if (!probe)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
    // Safe probing refuses ambiguous results (two signatures on one device) instead of
    // guessing, so a stale signature never names the wrong volume.
    if (blkid_do_safeprobe(probe.get()) != 0)
        return std::nullopt;
    const char* value = nullptr;
    std::size_t length = 0;
    // The value points into memory the probe owns, so it is copied into a string before the probe
    // is freed on return.
    if (blkid_probe_lookup_value(probe.get(), "UUID", &value, &length) != 0 || !value)
        return std::nullopt;
    // The length counts the terminating zero.
    std::string uuid(value, length > 0 && value[length - 1] == '\0' ? length - 1 : length);
    if (uuid.empty())
        return std::nullopt;
    return uuid;
}

std::optional<std::string> udevFileSystemUuid(dev_t device, const std::string& byUuidFolder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(byUuidFolder, ec);
    if (ec)
        return std::nullopt;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        struct stat st {};
        // stat follows the link to the device node, whose own number is st_rdev; st_dev would
        // belong to the file system holding the node. A dangling link fails here and is passed
        // over.
        if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device)
            return it->path().filename().string();
    }
    return std::nullopt;
}

}  // namespace Corvelane::Platform
