// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks table's indexes that only the library's lists and searches read (and the
// performer links' second index, which repeats their key), with the albums' and artists' of
// the same kind. A large import
// into an empty library maintains each of them row by row, and every track's savepoint copies
// the index pages it touches; built once from the finished rows, they cost a fraction of
// that. The import itself reads tracks by location, by folder and by album only, albums by
// folder and artists by name, and those indexes stay. Database thread.

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data::TrackIndexes {

// Drops the indexes an import builds after its rows, inside the caller's transaction (a
// rollback brings them back). False when one could not be dropped.
bool dropForImport(Platform::SqliteConnection& connection);

// Makes whichever of those indexes the file lacks: the end of the import that dropped them,
// or the next opening of a library whose import was cut short. They are made from the rows as
// they stand, together in one transaction when the caller has none open (rolled back whole
// when one cannot be made). False when one could not be made.
bool createMissing(Platform::SqliteConnection& connection);

}  // namespace Corvelane::Data::TrackIndexes
