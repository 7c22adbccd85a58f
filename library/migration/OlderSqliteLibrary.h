// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Taking over the older edition's SQLite library file into a new, empty library: every table
// copied by one set-based statement, converted on the way, then the albums' format and date
// recomputed from their tracks. The older file is only read.

#include <cstdint>
#include <functional>
#include <string>

namespace Corvelane::Data {

class LibraryDatabase;

// The older edition's library file, in the data folder or beside the new library.
inline constexpr const char* kOlderSqliteLibraryName = "CorvelaneUltraDatabaseV2.sqlite";
// Groups of work the import reports, one step each.
inline constexpr int kOlderSqliteImportSteps = 13;

struct OlderSqliteImport {
    bool imported = false;
    // Why nothing was taken over (logged already); empty after an import.
    std::string problem;
};

// Copies the older library at `olderPath` into `database`, which the start-up has just created.
// Every write happens in one write scope, which also records in the new library that it took
// the older one over (NewLibrarySetUp.h): a file that cannot be read as an older library (not
// a database, damaged, its artists, albums, playlists or tracks not readable) leaves the new
// library as it was. A missing or unreadable lesser table (trashed tracks, watched folders…)
// is logged and skipped. `step` gets 1 to kOlderSqliteImportSteps as the groups end (database
// thread). Database thread.
OlderSqliteImport importOlderSqliteLibrary(LibraryDatabase& database, const std::string& olderPath,
                                           const std::function<void(int step)>& step);

// The URI that opens `path` read-only, whatever characters the path holds: an unfinished write
// of another program is never rolled back into the file, nor read half-done. Relative paths
// are made absolute first.
std::string readOnlyDatabaseUri(const std::string& path);

// The new library's playlist type for an older one (0, normal, for every unknown value).
int playlistTypeOfOlderType(std::int64_t olderType);

}  // namespace Corvelane::Data
