#include "controller/startup/OlderLibraryMigration.h"

#include "controller/app/AppController.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/location/DatabaseLocation.h"
#include "library/migration/OlderSqliteLibrary.h"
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

}  // namespace

void migrateOlderLibrary(AppController& controller, const LibraryMigrationCallback& callback)
{
    const fs::path newFile = databaseFileLocation();
    const std::string older = findOlderSqliteLibrary(newFile);
    if (older.empty()) {
        // Bookmarks the older editions kept of a moved library or of their still older store
        // are records of another system, which cannot be resolved here.
        for (const char* key : {"DatabaseLocation", "LibraryLocationBookmark"})
            if (Util::UserDefaults::hasValue(key))
                logMessage(std::string("The older library named by ") + key + " cannot be found here; not taken over",
                           Util::LogInfo);
        callback(false, false);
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
        // goes away too, so the start-up's own dialogs are not hidden behind it.
        Dispatch::MainQueue::instance().post([weak, callback = request.callback, imported = outcome.imported] {
            auto strong = weak.lock();
            if (!strong) return;
            closeProgressPopup(*strong);
            callback(imported, false);
        });
    });
}

}  // namespace Corvelane::Data
