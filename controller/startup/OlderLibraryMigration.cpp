// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/OlderLibraryMigration.h"

#include "controller/app/AppController.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "foundation/volumes/Bookmark.h"
#include "library/location/DatabaseLocation.h"
#include "library/migration/CoreDataImport.h"
#include "library/migration/OlderSqliteLibrary.h"
#include "library/migration/V3LibraryFile.h"
#include "platform/dispatch/Dispatch.h"

#include <filesystem>

namespace Corvelane::Data {

namespace {

namespace fs = std::filesystem;
using Controller::AppController;
using Util::localizedString;

// Any kind of file counts; an error while looking counts as not found.
bool isPresent(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// The older SQLite library the user placed, the one in the data folder, or the one beside the
// new library file; empty when there is none.
std::string findOlderSqliteLibrary(const fs::path& newFile)
{
    fs::path candidate = Util::UserDefaults::getString("DatabaseV2Location");
    if (candidate.empty()) {
        const std::string folder = Util::applicationSupportFolder();
        if (folder.empty()) {
            logMessage("Error getting Application Data folder", Util::LogCritical);
            candidate = kOlderSqliteLibraryName;
        } else {
            candidate = fs::path(folder) / kOlderSqliteLibraryName;
        }
    }
    if (isPresent(candidate)) return candidate.string();
    candidate = newFile.parent_path() / kOlderSqliteLibraryName;
    return isPresent(candidate) ? candidate.string() : std::string();
}

// Beside the new library, or in the folder next to its folder while the new library is at its
// default place, the older library is the user's own and is taken over without a question.
bool takenOverWithoutAsking(const fs::path& olderFile, const fs::path& newFile)
{
    const fs::path olderFolder = olderFile.parent_path();
    const fs::path newFolder = newFile.parent_path();
    if (olderFolder == newFolder) return true;
    return isDefaultDatabaseLocation() && olderFolder.parent_path() == newFolder.parent_path();
}

void finish(const LibraryMigrationCallback& callback, bool tookOver)
{
    Dispatch::MainQueue::instance().post([callback, tookOver] { callback(tookOver, false); });
}

// The older file a key of the user defaults names: our own bookmark record, or a plain
// absolute path. The older editions kept bookmarks of another system there, which cannot be
// resolved here: they count as absent, with a log line.
std::string olderFileNamedBy(const char* key)
{
    if (!Util::UserDefaults::hasValue(key)) return std::string();
    const std::string value = Util::UserDefaults::getString(key);
    std::string path;
    bool stale = false;
    if (Util::decodeBookmark(value)) {
        if (!Util::resolveVolumePath(value, path, stale, false)) path.clear();
    } else if (!value.empty() && value.front() == '/' && value.find('\0') == std::string::npos) {
        path = value;
    }
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(path, ec)) return path;
    logMessage(std::string("The older library named by ") + key + " cannot be found here; not taken over",
               Util::LogInfo);
    return std::string();
}

// The take-over failed (the older file unreadable, or not what it should be): the user is told,
// with the older file, which was only read, and the new library goes on without it. The
// start-up goes on once the notice is read.
void tellNotTakenOver(AppController& controller, const std::string& olderPath, const std::string& problem,
                      const LibraryMigrationCallback& callback)
{
    showHtmlPopup(controller, false, localizedString("MigrateLib_FailedTitle"),
                  Util::fillPlaceholders(localizedString("MigrateLib_FailedText"), {olderPath, problem}), false,
                  {localizedString("OkButton")}, false, [callback](int) { finish(callback, false); });
}

void askAboutOlderStore(AppController& controller, const UltraMigrationRequest& request)
{
    showHtmlPopup(controller, false, localizedString("MigrateLib_v2AlertTitle"), localizedString("MigrateLib_AlertText"),
                  false, {localizedString("MigrateLib_PerformButton"), localizedString("CancelButton")}, false,
                  [request](int button) {
                      if (button != 0)
                          finish(request.callback, false);
                      else
                          Dispatch::MainQueue::instance().post([request] { startCoreDataLibraryImport(request); });
                  });
}

}  // namespace

void migrateOlderLibrary(AppController& controller, const LibraryMigrationCallback& callback)
{
    const fs::path newFile = databaseFileLocation();
    const std::string older = findOlderSqliteLibrary(newFile);
    if (older.empty()) {
        const std::string v3 = olderFileNamedBy("DatabaseLocation");
        if (!v3.empty()) {
            // Its upgrade ends at a version this edition's start-up cannot open: taking it
            // over would leave a library refused at the next start. Answered as declined,
            // the file untouched; a file that would open is of this line already.
            std::string why;
            if (v3LibraryUpgradeOpens(v3, why))
                why = "it already is a library this edition opens; choose it as the library file to use it";
            logMessage("Older library " + v3 + " not taken over: " + why, Util::LogWarning);
            callback(false, false);
            return;
        }
        const std::string store = olderFileNamedBy("LibraryLocationBookmark");
        if (store.empty()) {
            callback(false, false);
            return;
        }
        askAboutOlderStore(controller, UltraMigrationRequest{controller.weakSelf(), callback, store});
        return;
    }
    UltraMigrationRequest request{controller.weakSelf(), callback, older};
    if (takenOverWithoutAsking(older, newFile)) {
        startUltraDatabaseMigration(request);
        return;
    }
    showHtmlPopup(controller, false, localizedString("MigrateLib_v3AlertTitle"), localizedString("MigrateLib_AlertText"),
                  false, {localizedString("MigrateLib_PerformButton"), localizedString("CancelButton")}, false,
                  [request](int button) {
                      if (button == 1)
                          finish(request.callback, false);
                      else
                          Dispatch::MainQueue::instance().post([request] { startUltraDatabaseMigration(request); });
                  });
}

void startUltraDatabaseMigration(const UltraMigrationRequest& request)
{
    auto controller = request.controller.lock();
    if (!controller) return;
    showHtmlPopup(*controller, false, localizedString("MigrateLib_splashTitle"), localizedString("MigrateLib_splashText"),
                  true, {}, false, [](int) {});
    reportPopupProgress(*controller, kOlderSqliteImportSteps, 0, std::string());
    std::shared_ptr<LibraryDatabase> database = controller->libraryDatabase;
    database->runAsync([database, request] {
        const std::weak_ptr<AppController> weak = request.controller;
        const OlderSqliteImport outcome =
            importOlderSqliteLibrary(*database, request.olderPath, [weak](int step) {
                Dispatch::MainQueue::instance().post([weak, step] {
                    if (auto strong = weak.lock()) reportPopupProgress(*strong, kOlderSqliteImportSteps, step, std::string());
                });
            });
        // A library that could not be taken over leaves a fresh start: the progress display
        // goes away too, so the start-up's own dialogs are not hidden behind it, and the user
        // is told why the older library is not there.
        Dispatch::MainQueue::instance().post([weak, request, outcome] {
            auto strong = weak.lock();
            if (!strong) return;
            closeProgressPopup(*strong);
            if (outcome.imported)
                request.callback(true, false);
            else
                tellNotTakenOver(*strong, request.olderPath, outcome.problem, request.callback);
        });
    });
}

void startCoreDataLibraryImport(const UltraMigrationRequest& request)
{
    auto controller = request.controller.lock();
    if (!controller) return;
    showHtmlPopup(*controller, false, localizedString("MigrateLib_splashTitle"), localizedString("MigrateLib_splashText"),
                  true, {}, false, [](int) {});
    std::shared_ptr<LibraryDatabase> database = controller->libraryDatabase;
    database->runAsync([database, request] {
        const std::weak_ptr<AppController> weak = request.controller;
        const CoreDataImport outcome = importCoreDataStore(
            *database, request.olderPath, [weak](std::int64_t total, std::int64_t done, bool finished) {
                if (finished) return;
                Dispatch::MainQueue::instance().post([weak, total, done] {
                    if (auto strong = weak.lock()) reportPopupProgress(*strong, total, done, std::string());
                });
            });
        Dispatch::MainQueue::instance().post([weak, request, outcome] {
            auto strong = weak.lock();
            if (!strong) return;
            closeProgressPopup(*strong);
            const LibraryMigrationCallback& callback = request.callback;
            if (!outcome.imported) {
                tellNotTakenOver(*strong, request.olderPath, outcome.problem, callback);
                return;
            }
            // The locations of the older tracks are another system's: the user is told to
            // look the folders through again, and the start-up goes on once that is read.
            showHtmlPopup(*strong, false, localizedString("MigrateLib_ResyncTitle"),
                          localizedString("MigrateLib_ResyncText"), false, {localizedString("OkButton")}, false,
                          [callback](int) { Dispatch::MainQueue::instance().post([callback] { callback(true, false); }); });
        });
    });
}

}  // namespace Corvelane::Data
