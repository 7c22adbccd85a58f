// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/NewLibrarySetUp.h"

#include "library/db/SqlHelpers.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <string>

namespace Corvelane::Data {

namespace {

// Keeps the set-up state of a new library as one named row of `preferences`, where having no row
// is itself a state, Done. The reader and the writer share these two texts, so changing one makes
// a record already stored under the old text read back as Done.
constexpr std::string_view kTakeOverOwed = "take_over_owed";
constexpr std::string_view kTookOver = "took_over";

}  // namespace

NewLibrarySetUp readNewLibrarySetUp(Platform::SqliteConnection& connection)
{
    auto statement = Platform::tryCachedStatement(connection, "SELECT value FROM preferences WHERE name = ?");
    if (!statement) return NewLibrarySetUp::Done;
    statement->bindText(1, kNewLibrarySetUpName);
    // A missing row and a failed read both end here, so a caller cannot tell an error from a
    // finished set-up.
    if (statement->stepResult() != Platform::SqliteCode::Row) return NewLibrarySetUp::Done;
    const std::string value = statement->columnText(0);
    if (value == kTakeOverOwed) return NewLibrarySetUp::TakeOverOwed;
    if (value == kTookOver) return NewLibrarySetUp::TookOver;
    return NewLibrarySetUp::Done;
}

bool writeNewLibrarySetUp(Platform::SqliteConnection& connection, NewLibrarySetUp state)
{
    if (state == NewLibrarySetUp::Done) {
        auto statement = Platform::tryCachedStatement(connection, "DELETE FROM preferences WHERE name = ?");
        if (!statement) return false;
        statement->bindText(1, kNewLibrarySetUpName);
        // A DELETE that matches no row also steps to Done, so clearing an absent record succeeds.
        return statement->stepResult() == Platform::SqliteCode::Done;
    }
    // Done has returned above, so whatever is not TookOver here is TakeOverOwed.
    return SqlHelpers::writePreferenceText(connection, SqlHelpers::replacePreference, kNewLibrarySetUpName,
                                           state == NewLibrarySetUp::TookOver ? kTookOver : kTakeOverOwed) ==
           Platform::SqliteCode::Done;
}

}  // namespace Corvelane::Data
