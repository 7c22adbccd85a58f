// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A watched folder: a row of `watched_folders`, known by the identity of its volume and its
// path below that volume's mount point, so it is found again when the volume comes back
// under another mount point.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

struct WatchedFolder {
    std::string device_uuid;
    std::string device_path;
    std::string mount_point;
    std::string relative_path;
    std::string location_bookmark;     // bytes; empty for none (stored as NULL)
    std::string mount_point_bookmark;  // bytes; empty for none (stored as NULL)
    std::uint64_t last_event_id = 0;
    std::optional<std::int64_t> last_sync;  // whole seconds since 1970
    LibraryDatabase* database = nullptr;
    std::optional<std::int64_t> rowid;

    // The folder's absolute path: the mount point joined with the relative path.
    std::string fullPath() const;

    // Each runs on the database thread with change tag 0 and waits; any thread.
    // Fills the record from the row of that identity; false when there is none.
    bool find(const std::string& deviceUuid, const std::string& relativePath);
    // Inserts (OR REPLACE, taking the new rowid) without a rowid, else updates the row.
    // False, logged, when the statement fails; the record is then unchanged.
    bool save();
    // Deletes the row; a record without rowid deletes nothing and answers true.
    bool remove();
};

namespace WatchedFolders {

// Every row, ordered by device_uuid then relative_path (byte order). With an
// administrator list, only the rows whose full path is listed, followed by a new stored
// record for each listed path without a row. Any thread, the database thread included.
std::vector<WatchedFolder> load(LibraryDatabase* database);

// The mount point joined with a relative path: an absolute relative path replaces it.
std::string joinPath(const std::string& mountPoint, const std::string& relativePath);

}  // namespace WatchedFolders

}  // namespace Corvelane::Data
