// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/LibraryTakeOver.h"

#include "controller/app/AppController.h"
#include "controller/startup/LibraryStartup.h"
#include "controller/startup/OlderLibraryMigration.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SqlHelpers.h"
#include "library/db/WriteScope.h"
#include "library/migration/NewLibrarySetUp.h"

#include <memory>

namespace Corvelane::Data {

using Controller::AppController;

// Makes the tables, the full-text triggers and the record in one run on the database thread. A
// failing step returns before the commit and reports false.
bool createNewLibraryTables(LibraryDatabase& database)
{
    return database.runSync([&] {
        WriteScope scope(database, "new_library");
        if (!scope.opened() || database.createSchema() != 0) return false;
        if (!database.fullTextFunctionsRegistered()) database.registerSqlFunctions();
        if (database.createTracksFtsTriggers() != 0) return false;
        // Written in the same transaction as the tables, so a library that has its tables also
        // says that a take-over is owed; resumeNewLibrarySetUp reads this at a later start.
        if (!writeNewLibrarySetUp(database.connection(), NewLibrarySetUp::TakeOverOwed)) return false;
        return scope.commit();
    });
}

void setUpNewLibrary(AppController& controller)
{
    // The answer may come long after this returns, from a dialog or the database thread, so the
    // callback holds the controller weakly and does not keep it alive.
    std::weak_ptr<AppController> weak = controller.weakSelf();
    migrateOlderLibrary(controller,
                        [weak](bool tookOver, bool indexesReady) { finishNewLibrary(weak, tookOver, indexesReady); });
}

bool resumeNewLibrarySetUp(AppController& controller)
{
    auto database = controller.libraryDatabase;
    const NewLibrarySetUp state = database->runSync([&] { return readNewLibrarySetUp(database->connection()); });
    if (state == NewLibrarySetUp::Done) return false;
    if (state == NewLibrarySetUp::TookOver) {
        logMessage("The library's set-up after its take-over was cut short; it is finished now", Util::LogWarning);
        // The older tracks are in, so the migration is not run twice; false says that the indexes
        // and sort-key triggers are still to be made.
        finishNewLibrary(controller.weakSelf(), true, false);
        return true;
    }
    // Nothing of the older library is in (its copy is one transaction): it is taken over
    // again, as at the library's first start.
    logMessage("The library's set-up was cut short before an older library was taken over; it is offered again",
               Util::LogWarning);
    // createNewLibraryTables, which registers these functions for a new file, does not run on this
    // path.
    if (!database->fullTextFunctionsRegistered()) database->runSync([&] { return database->registerSqlFunctions(); });
    setUpNewLibrary(controller);
    return true;
}

bool completeNewLibrary(LibraryDatabase& database, bool tookOver, bool indexesReady)
{
    if (!indexesReady) database.ensureSqlFunctions();
    return database.runSync([&] {
        WriteScope scope(database, "new_library_end");
        if (!scope.opened()) return false;
        if (!indexesReady && database.createSortKeyTriggers(false) != 0) return false;
        if (tookOver) {
            if (SqlHelpers::writePreferenceText(database.connection(), SqlHelpers::replacePreference,
                                                "fingerprintingPostSyncNotCompleted", "1") != Platform::SqliteCode::Done)
                return false;
        } else if (!saveRecentlyAddedPlaylist(database)) {
            return false;
        }
        // Done is stored together with the steps above. If one of them fails, the earlier state
        // stays on record and the next start resumes from it.
        return writeNewLibrarySetUp(database.connection(), NewLibrarySetUp::Done) && scope.commit();
    });
}

}  // namespace Corvelane::Data
