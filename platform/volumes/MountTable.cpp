// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/volumes/MountTable.h"

#include "platform/volumes/VolumeError.h"

#include <libmount/libmount.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace Corvelane::Platform {

namespace {

// Copies a mountinfo file into plain entries and finds the entry that holds a path. Reading goes
// through libmount, whose table and iterator are freed once the strings are copied, so a
// MountTable owns all its data and is a snapshot that does not follow later mounts. The lookup
// relies on the entries keeping the file's order, which is also why an added root goes to the
// front.
struct TableDeleter {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterDeleter {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

// libmount returns null for a field it does not have, and a std::string must not be built from
// null.
std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

// True when `prefix` is "/" or `path` equals it or continues it with "/".
bool isComponentPrefix(const std::string& prefix, const std::string& path)
{
    // The root needs its own case: it already ends in a slash, so the check below would look for a
    // second one and refuse "/home".
    if (prefix == "/")
        return !path.empty() && path.front() == '/';
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    // The match must end at a component: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not "/mnt/ab".
    // A path shorter than the prefix has already failed the comparison, so the index is in range.
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

MountTable MountTable::read(const std::string& mountinfoPath)
{
    std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    if (!table)
        throw VolumeError("Cannot allocate a mount table", -ENOMEM);
    if (const int rc = mnt_table_parse_file(table.get(), mountinfoPath.c_str()); rc != 0)
        throw VolumeError("Cannot read the mount table " + mountinfoPath, rc);
    std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!iter)
        throw VolumeError("Cannot allocate a mount table iterator", -ENOMEM);

    MountTable result;
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        MountEntry entry;
        // The library's strings belong to the table, hence the copies.
        entry.mountPoint = text(mnt_fs_get_target(fs));
        entry.source = text(mnt_fs_get_source(fs));
        entry.fsType = text(mnt_fs_get_fstype(fs));
        entry.root = text(mnt_fs_get_root(fs));
        entry.device = mnt_fs_get_devno(fs);
        if (!entry.mountPoint.empty())
            result.m_entries.push_back(std::move(entry));
    }
    return result;
}

const MountEntry* MountTable::entryForPath(const std::string& resolvedPath) const
{
    // With "/", "/mnt" and "/mnt/a" listed, "/mnt/ab/x" gives "/mnt". The pointer leads into
    // m_entries, so addUnlistedRoot, which inserts there, invalidates it.
    const MountEntry* best = nullptr;
    for (const auto& entry : m_entries) {
        if (!isComponentPrefix(entry.mountPoint, resolvedPath))
            continue;
        // ">=" so that of stacked mounts on one point the later, visible one wins.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best;
}

void MountTable::addUnlistedRoot(dev_t rootDevice)
{
    if (std::any_of(m_entries.begin(), m_entries.end(), [](const MountEntry& e) { return e.mountPoint == "/"; }))
        return;
    MountEntry root;
    root.mountPoint = "/";
    root.root = "/";
    root.device = rootDevice;
    // "rootfs" is what the kernel calls a root it was given without a device name.
    root.source = "rootfs";
    const auto sibling = std::find_if(m_entries.begin(), m_entries.end(),
                                      [&](const MountEntry& e) { return e.device == rootDevice; });
    // A bind mount of the same device, for instance, lends its source and type; without one the
    // type stays empty.
    if (sibling != m_entries.end()) {
        root.source = sibling->source;
        root.fsType = sibling->fsType;
    }
    // First, as the root would be: every mount listed is above it.
    m_entries.insert(m_entries.begin(), std::move(root));
}

}  // namespace Corvelane::Platform
