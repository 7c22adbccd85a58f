// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local library settings routes: the page, the folder picker, the watched folders, the
// trash, the album loudness analysis, the fingerprinting progress line, and the backup and
// its import. The work is the local library settings presenter's; a route looks it up each
// time it runs and answers as its table row says while there is none.

#include "remote/settings/BackupTarget.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

class RemoteServer;

// What the routes need of the local library settings presenter.
class LocalLibrarySettings {
public:
    virtual ~LocalLibrarySettings() = default;
    // The page document (a JSON array of settings items). A worker thread.
    virtual std::string pageJson() = 0;
    // True when the folder was taken as a watched folder. Main thread.
    virtual bool addSyncFolder(const std::string& path) = 0;
    // True when the watched folder was removed; empty texts let it find the volume. Main thread.
    virtual bool removeSyncFolder(const std::string& path, const std::string& volumeUuid,
                                  const std::string& fileSystemType) = 0;
    // The same removal, `done` told once what became of it: removed when the folder and its
    // tracks left the library; otherwise why not in words a client can show (empty for a
    // folder that is not watched). Main thread, `done` too.
    using RemovalAnswer = std::function<void(bool removed, const std::string& why)>;
    virtual void removeSyncFolderThen(const std::string& path, const std::string& volumeUuid,
                                      const std::string& fileSystemType, RemovalAnswer done)
    {
        done(removeSyncFolder(path, volumeUuid, fileSystemType), {});
    }
    // Rescans the watched folder. Main thread.
    virtual void resyncFolder(const std::string& path, const std::string& volumeUuid,
                              const std::string& fileSystemType) = 0;
    // The progress line of the fingerprinting; empty while none runs. Main thread.
    virtual std::string fingerprintingProgressText() = 0;
    // Trash: true when at least one track was put back / when the deletion was put to the
    // user. Any thread.
    virtual bool restoreTrashedTracks(const std::vector<std::int64_t>& trackIds) = 0;
    virtual bool deleteTrashedTracks(const std::vector<std::int64_t>& trackIds) = 0;
    // Hands the albums to the batch loudness analysis, replacing those still waiting; false
    // when there is no analysis. Any thread.
    virtual bool startAlbumAnalysis(std::vector<std::int64_t> albumIds) = 0;
    // Whether the backup and its import exist; without them their routes answer as they do
    // without a presenter. Any thread.
    virtual bool handlesUserDataBackup() const { return true; }
    // Writes the backup file the user chose / reads one of backupsFolder(); the backup is written
    // with Util::writeFileReplacing. Both report to the user themselves. Main thread.
    virtual void backupUserData(const std::string& file) = 0;
    virtual void restoreUserData(const std::string& file) = 0;
    // Why a restore asked now would not happen (nobody at the computer can confirm it, no
    // library is open), in words a client can show; empty when it will be put to the user.
    // Main thread.
    virtual std::string restoreRefusal() const { return {}; }
};

// One route of the family and what it answers while there is no presenter.
struct LocalLibraryRoute {
    const char* method;
    const char* pattern;
    int absentStatus;
    const char* absentBody;
};
const std::vector<LocalLibraryRoute>& localLibraryRouteTable();

// "1,x,,7" → {1, 7}: each piece read like the standard string-to-integer conversion; pieces
// without a number or outside 64 bits are left out. Any thread.
std::vector<std::int64_t> readIdentifierList(const std::string& text);

// The folder backups are written to and imported from, inside the application support
// folder (created on demand). Any thread.
std::string backupsFolder();
// The backup file a client names: a plain file name ending in ".json", inside
// backupsFolder(). Nothing for anything that could reach another folder ("/", "..", a
// leading dot, control characters), or for a name that is an existing link or a non-file.
// Any thread.
std::optional<std::string> backupFilePath(const std::string& name);
// A visible name ending in ".json" that fits a folder entry. Any thread.
bool isBackupFileName(const std::string& fileName);
// The file POST /settings/local/import reads: a bare name as backupFilePath(), else a full
// path of the user's choosing to an existing plain file ending in ".json" (no link), which
// reads as one of the program's backups (readsAsUserDataBackup): a paired device must not
// have any other file read, nor the restore's question asked for it. For anything else no
// path, the reason in words a client can show, and an error line that says why. Any thread.
BackupTarget chosenImportPath(const std::string& name);

// The folder a client wants watched, resolved ("/home/.." is "/"): nothing when it does not
// name an existing directory, or names the root. Any thread.
std::optional<std::string> canonicalSyncFolder(const std::string& path);

// The file-system type of the volume holding the path ("ext4"); empty when it cannot be
// read. Any thread.
std::string volumeFileSystemType(const std::string& path);

// Before the server starts.
void addLocalLibraryRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
