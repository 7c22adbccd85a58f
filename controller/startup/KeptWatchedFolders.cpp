// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/KeptWatchedFolders.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace Corvelane::Data {

namespace {

// The list kept: the library file's path, then four entries a folder (its volume's identity
// and device, the mount point, the path below it), as the folder was added.
constexpr const char* kKeptFoldersKey = "LibraryWatchedFoldersKept";
// Folder n, counted from 0, starts at index 1 + 4 * n, after the library's path; two folders make
// a list of 9 entries. The writer and the reader below both rely on this layout and on the order
// within a group.
constexpr std::size_t kEntriesPerFolder = 4;
// The path of the library file the user was last told is damaged.
constexpr const char* kToldDamagedKey = "LibraryToldDamaged";

bool namesWatchedFolders(const std::vector<DbChange>& changes)
{
    return std::any_of(changes.begin(), changes.end(), [](const DbChange& change) {
        std::string table = change.table;
        // Folded to lower case so that the name matches however it is spelled; the unsigned char
        // parameter keeps tolower defined for bytes above 127.
        std::transform(table.begin(), table.end(), table.begin(), [](unsigned char c) { return std::tolower(c); });
        return table == "watched_folders";
    });
}

// Runs a counting query on the database thread. It gives -1 when the statement cannot be prepared
// or yields no row, so a caller testing for 0 takes a failed count as not empty.
std::int64_t countOf(LibraryDatabase& database, const char* sql)
{
    return database.runSync([&]() -> std::int64_t {
        auto statement = Platform::SqliteStatement::tryPrepare(database.connection(), sql);
        return statement && statement->stepResult() == Platform::SqliteCode::Row ? statement->columnInt64(0) : -1;
    });
}

}  // namespace

void keepWatchedFolders(Controller::AppController& controller)
{
    auto database = controller.libraryDatabase;
    if (!database || database->fileFailure() == Platform::SqliteCode::Corrupt)
        return;
    // A file of an older version is read only once it is brought up to date.
    if (database->readSchemaVersion() != LibraryDatabase::currentSchemaVersion)
        return;
    bool readWhole = true;
    const std::vector<WatchedFolder> folders = database->runSync([&] {
        // The failure count is taken before and after the load within one task. The loaded list
        // alone would not show that a read failed, and a short list would then replace a complete
        // one.
        const int failedBefore = database->connection().readFailuresMet();
        auto all = WatchedFolders::load(database.get());
        readWhole = database->connection().readFailuresMet() == failedBefore;
        return all;
    });
    // A read that failed, or met damage, leaves what was kept before.
    if (!readWhole || database->fileFailure() == Platform::SqliteCode::Corrupt)
        return;
    std::vector<std::string> kept{database->path()};
    for (const WatchedFolder& folder : folders)
        kept.insert(kept.end(), {folder.device_uuid, folder.device_path, folder.mount_point, folder.relative_path});
    // An unchanged list is not written again. When the last folder is removed, the list shrinks to
    // the path alone, which replaces the folders stored before.
    const std::vector<std::string> stored = Util::UserDefaults::getStringList(kKeptFoldersKey);
    // A library without folders leaves a settings file that holds none as it is.
    if (stored != kept && !(stored.empty() && folders.empty()))
        Util::UserDefaults::setStringList(kKeptFoldersKey, kept);
}

bool watchedFoldersKeptFor(const std::string& path)
{
    const std::vector<std::string> kept = Util::UserDefaults::getStringList(kKeptFoldersKey);
    // An entry count of 1 is a library whose folders were all removed, so it counts as nothing
    // kept.
    return kept.size() > 1 && kept.front() == path;
}

void keepWatchedFoldersAsTheyChange(Controller::AppController& controller)
{
    auto database = controller.libraryDatabase;
    if (!database)
        return;
    std::weak_ptr<Controller::AppController> weak = controller.weakSelf();
    // Held weakly, since the database stores this listener and a strong pointer to itself would
    // keep it alive for good.
    std::weak_ptr<LibraryDatabase> watched = database;
    database->addChangeListener([weak, watched](const DbChangeSet& changes) {
        if (!namesWatchedFolders(changes.inserted) && !namesWatchedFolders(changes.updated)
            && !namesWatchedFolders(changes.deleted))
            return;
        auto strong = weak.lock();
        // A change reported by a library that has since been replaced must not rewrite the list,
        // so the controller's current library has to be the one watched.
        if (strong && strong->libraryDatabase && strong->libraryDatabase == watched.lock())
            keepWatchedFolders(*strong);
    });
}

void noteLibraryToldDamaged(const std::string& path)
{
    if (Util::UserDefaults::getString(kToldDamagedKey) != path)
        Util::UserDefaults::setString(kToldDamagedKey, path);
}

void forgetLibraryToldDamaged(const std::string& path)
{
    // Only a note about this very path is removed; one about another library stays.
    if (Util::UserDefaults::getString(kToldDamagedKey) == path)
        Util::UserDefaults::removeValue(kToldDamagedKey);
}

int restoreKeptWatchedFolders(Controller::AppController& controller)
{
    auto database = controller.libraryDatabase;
    if (!database || Util::UserDefaults::getString(kToldDamagedKey) != database->path())
        return 0;
    // A copy of the stored list: adding folders below changes the table, and the listener may then
    // rewrite the setting while the loop is still running.
    const std::vector<std::string> kept = Util::UserDefaults::getStringList(kKeptFoldersKey);
    // At least 5 entries are needed, the path and one whole folder, and the path must be this
    // library's.
    if (!controller.services || !controller.services->folderSync || kept.size() < 1 + kEntriesPerFolder
        || kept.front() != database->path())
        return 0;
    // The damaged file itself, still in its place: nothing to take back yet.
    if (database->fileFailure() == Platform::SqliteCode::Corrupt
        || countOf(*database, "SELECT count(*) FROM watched_folders") != 0
        || countOf(*database, "SELECT count(*) FROM tracks WHERE source = 0") != 0)
        return 0;
    // Dropped before the folders are added, so one telling leads to one restore, even if some
    // folders cannot be added.
    forgetLibraryToldDamaged(database->path());
    const auto& sync = controller.services->folderSync;
    int added = 0;
    // With 9 entries i takes the values 1 and 5, then stops as 9 + 4 exceeds 9. An incomplete
    // group at the end is never read.
    for (std::size_t i = 1; i + kEntriesPerFolder <= kept.size(); i += kEntriesPerFolder) {
        const std::string& deviceUuid = kept[i];
        const std::string& devicePath = kept[i + 1];
        const std::string& mountPoint = kept[i + 2];
        const std::string path = WatchedFolders::joinPath(mountPoint, kept[i + 3]);
        // A folder that is refused is logged and passed over, so the remaining ones still get
        // their turn.
        if (SynchronizedFolders::add(sync, path, deviceUuid, devicePath, mountPoint) != 0) {
            logMessage("The watched folder " + path + " kept for the library could not be added back", Util::LogError);
            continue;
        }
        sync->syncFolder(path, true, false, deviceUuid, mountPoint);
        // Counts the folders added, whatever comes of their synchronisation.
        ++added;
    }
    logMessage("The new library " + database->path() + " took back " + std::to_string(added)
                   + " watched folders kept for it; they are read again",
               Util::LogWarning);
    return added;
}

}  // namespace Corvelane::Data
