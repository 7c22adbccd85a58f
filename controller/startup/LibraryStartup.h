// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's start-up, from the launch to the services: locate the file, carry out a
// pending move or copy, create, open or upgrade it, check its sort keys, run the
// maintenance asked for this start, and set up the services. All on the main thread; only
// single database tasks run on the database thread, and the main thread waits for them.

#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

// The entry of the start-up, run again after a pending move. Main thread.
void startLibraryDatabase(Controller::AppController& controller);

// Moves (renames) or copies the library file as the user defaults ask, records the outcome
// and starts the start-up again on the main thread. Global queue.
void moveLibraryDatabaseFile(const std::weak_ptr<Controller::AppController>& controller, const std::string& from,
                             const std::string& to);

// Another copy of the program runs on the same support folder: the open-error dialog with
// that reason, whose Quit ends this copy with a failure status. Main thread.
void refuseSecondCopy(Controller::AppController& controller);

// Something the start-up did not expect failed: the open-error dialog with the message in the
// log. Main thread.
void showStartupFailure(Controller::AppController& controller, const std::string& message);

// Makes the folders of a new file and goes on to open it. Main thread.
void createLibraryDatabaseFile(const std::weak_ptr<Controller::AppController>& controller, std::string path);

// Creates the database object and acts on its version check. Main thread.
void openLibraryDatabaseFile(Controller::AppController& controller);

// Completion of the older-library migration for a new file. Main thread.
void finishNewLibrary(const std::weak_ptr<Controller::AppController>& controller, bool tookOver,
                      bool indexesReady);

// Progress of the upgrade of an outdated file. Main thread.
void onDatabaseUpgradeProgress(const std::weak_ptr<Controller::AppController>& controller, bool finished,
                               int total, int current);

// Initialises the services, then recomputes the sort keys behind them when the collation
// changed or a rebuild was asked for, so the library opens without waiting for the keys.
// Main thread.
void recomputeSortKeysIfNeeded(const std::weak_ptr<Controller::AppController>& controller, bool tookOver);

// Progress of the sort-key pass shown in the progress display; with inProgress false the
// services are initialised. Main thread.
void initializeServices(const std::shared_ptr<Controller::AppController>& controller, bool tookOver,
                        bool inProgress, std::int64_t total, std::int64_t current);

// The seconds still to wait, from the time spent on `current` of `total`; 0 when unknown.
std::uint64_t remainingSeconds(std::uint64_t elapsed, std::int64_t total, std::int64_t current);

class LibraryDatabase;
// A new smart playlist of the tracks added during the last 15 days, under the localised
// title. False when it could not be stored. Main thread (waits for the database thread).
bool saveRecentlyAddedPlaylist(LibraryDatabase& database);

// Whether "RecomputeSortKeysAtNextStart" holds exactly "1". Database thread.
bool readRecomputeSortKeysFlag(LibraryDatabase& database);
// Store "0" under "RecomputeSortKeysAtNextStart". Database thread.
bool clearRecomputeSortKeysFlag(LibraryDatabase& database);

}  // namespace Corvelane::Data
