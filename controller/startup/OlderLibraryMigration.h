// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Taking over an older edition's library into a new, empty one: finding it, asking when it lies
// away from the new library, the progress display while it is copied, and the notice of an
// older library that could not be taken over.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

// (tookOver, indexesReady): called once, on the main thread, when the migration ends or is
// declined.
using LibraryMigrationCallback = std::function<void(bool tookOver, bool indexesReady)>;

// What the copy of an older library file needs, kept by every task that outlives the entry.
struct UltraMigrationRequest {
    std::weak_ptr<Controller::AppController> controller;
    LibraryMigrationCallback callback;
    std::string olderPath;
};

// Looks for an older edition's library and offers to take it over. With nothing to take over,
// or the question declined, the callback is called before this returns. Main thread.
void migrateOlderLibrary(Controller::AppController& controller, const LibraryMigrationCallback& callback);

// Puts up the progress popup and queues the copy on the database thread; nothing (not even
// the callback) when the controller is gone. Main thread.
void startUltraDatabaseMigration(const UltraMigrationRequest& request);

// Puts up the progress popup and queues the import of the older store named by the
// request on the database thread; at the end the resync notice, then the callback. Nothing
// (not even the callback) when the controller is gone. Main thread.
void startCoreDataLibraryImport(const UltraMigrationRequest& request);

}  // namespace Corvelane::Data
