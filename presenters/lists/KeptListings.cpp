// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/KeptListings.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"

namespace Corvelane::Controller {

// Pairs the connection's own change count with SQLite's data version, which moves when another
// connection commits, so either kind of write changes the stamp.
std::optional<LibraryFileStamp> libraryFileStamp(Data::LibraryDatabase& database)
{
    const auto& connection = database.connection();
    if (connection.inTransaction()) return std::nullopt;
    return LibraryFileStamp{connection.totalChanges(), connection.dataVersion()};
}

}  // namespace Corvelane::Controller
