// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A new library's set-up, from its tables to the end of the take-over of an older edition's
// library. It is all or nothing across starts: the library records in itself how far it came
// (library/migration/NewLibrarySetUp.h), in the transactions that do each step, so a start
// cut short by a kill or a power cut is finished by the next one: the take-over again from the
// older file, which is only ever read, or the steps after it.

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

class LibraryDatabase;

// Makes the tables of a new, empty library, its full-text triggers and the record of its owed
// take-over, in one transaction: a cut leaves all of them or none. False when they could not
// be written. Main thread (waits for the database thread).
bool createNewLibraryTables(LibraryDatabase& database);

// Offers the take-over of an older library to the new library the controller opened, then
// finishes its set-up (finishNewLibrary). Main thread.
void setUpNewLibrary(Controller::AppController& controller);

// The set-up of the controller's open library was cut short: it goes on from where it stopped
// and true is returned. False, and nothing done, for a library that is set up. Main thread.
bool resumeNewLibrarySetUp(Controller::AppController& controller);

// The last steps of a new library's set-up, in one transaction with the end of its record:
// the indexes and sort-key triggers unless `indexesReady`, and the first smart playlist of a
// library that took nothing over, or the word that the taken-over tracks still want
// identifying. False when they could not be stored. Main thread (waits for the database
// thread).
bool completeNewLibrary(LibraryDatabase& database, bool tookOver, bool indexesReady);

}  // namespace Corvelane::Data
