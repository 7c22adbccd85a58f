// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a client may have a backup of the user's data written. A paired device names the
// file, so the name is held to the safe form: a new ".json" file anywhere the user can write,
// or a file that already reads as one of the program's backups; never a file of the
// program's own data or settings folders (its backups folder aside), never a link, and never
// another program's file of the same ending.

#include <optional>
#include <string>

namespace Corvelane::Remote {

// The file to write, or the reason it may not be written, in words a client can show.
struct BackupTarget {
    std::optional<std::string> path;
    std::string refusal;
};

// A bare name is a file of backupsFolder(); anything else must be a full path. Logs the
// refusal. Any thread; reads an existing file through.
BackupTarget chooseBackupTarget(const std::string& name);

// Whether the file holds one of the program's backups: one JSON object whose members are the
// artists' pictures, the favourites and the playlists, each of its kind, and nothing else.
// Read as a stream, so a backup with many pictures is not held in memory. Any thread.
bool readsAsUserDataBackup(const std::string& path);

}  // namespace Corvelane::Remote
