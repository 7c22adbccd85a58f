// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The older edition's SQLite library as a test fixture: its tables, with exactly the columns
// the import reads, written by the sqlite3 shell (never by our own code).

#include <string>

namespace Corvelane::Testing {

// CREATE TABLE statements of the older library, every table empty.
const std::string& olderSqliteLibrarySchema();

// Writes a new older library at `path`: the schema, then `rowsSql`.
void makeOlderSqliteLibrary(const std::string& path, const std::string& rowsSql);

// A small older library at `path` (its folder made): preference 'OlderSetting' = 'kept', the
// artist "Éric", the album "Album" in Music/Album with the track "Track" (96 kHz, 24 bits,
// released on Julian day 2451179.5) by him, and the smart playlist "Older smart".
void makeSmallOlderSqliteLibrary(const std::string& path);

// A small store of the edition before the older SQLite library at `path`: the artist "Ann",
// the album "Stored" with the track "Song" by her.
void makeSmallCoreDataStore(const std::string& path);

// The file's SHA-256 as sha256sum prints it.
std::string sha256OfFile(const std::string& path);

}  // namespace Corvelane::Testing
