// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far the set-up of a new library has come, kept in the library itself so that a start cut
// short (a kill, a power cut) is finished by the next one. A new library is made with its
// take-over of an older edition's library owed, in the transaction that makes its tables; the
// take-over's own transaction records that it took the older library over; the start-up's
// last step for a new library (its indexes and first playlist) ends the record. A library
// without the record is set up.

#include <string_view>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

enum class NewLibrarySetUp {
    // Set up, or made before the record was kept.
    Done,
    // Nothing taken over yet: the take-over is offered again, from the older file.
    TakeOverOwed,
    // The older library's rows are in; the indexes and the rest of the set-up are not.
    TookOver,
};

// The preference that holds the record.
inline constexpr std::string_view kNewLibrarySetUpName = "new_library_set_up";

// The record as stored; Done when it cannot be read. Database thread.
NewLibrarySetUp readNewLibrarySetUp(Platform::SqliteConnection& connection);

// Stores `state` (Done takes the record away), inside the caller's transaction when one is
// open. False when it could not be written. Database thread.
bool writeNewLibrarySetUp(Platform::SqliteConnection& connection, NewLibrarySetUp state);

}  // namespace Corvelane::Data
