// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the library database tests: new library files as the start-up makes them,
// rows written with plain SQL, and the sqlite3 shell as a peer.

#include "library/db/LibraryDatabase.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Testing {

// A new library file with its schema, functions, full-text triggers, indexes and sort-key
// triggers, as the start-up of a new library leaves it. Change tracking is on.
std::unique_ptr<Data::LibraryDatabase> makeNewLibrary(const std::string& path);

// Runs SQL on the database thread; throws on failure.
void execSql(Data::LibraryDatabase& database, const std::string& sql);
// The first column of the first row as text ("" when none) / as an integer.
std::string queryText(Data::LibraryDatabase& database, const std::string& sql);
std::int64_t queryInt(Data::LibraryDatabase& database, const std::string& sql);

std::int64_t insertArtist(Data::LibraryDatabase& database, const std::string& name, int source = 0,
                          std::optional<std::string> sortName = std::nullopt);
std::int64_t insertAlbum(Data::LibraryDatabase& database, const std::string& title, int source = 0);
std::int64_t insertTrack(Data::LibraryDatabase& database, const std::string& title,
                         std::optional<std::int64_t> albumId = std::nullopt, int source = 0,
                         const std::string& relativePath = "");
void linkTrackArtist(Data::LibraryDatabase& database, std::int64_t trackId, std::int64_t artistId);
void linkAlbumArtist(Data::LibraryDatabase& database, std::int64_t albumId, std::int64_t artistId);

// Runs `fill` (the rows of a fixture) as one transaction, in one task on the database thread.
// Each of its statements with triggers keeps the pages it may have to undo in a statement
// journal, a temporary file past 64 KiB: some forty page writes a track inserted. They are
// held in memory while `fill` runs, and the connection's temporary storage is its own again
// after it. Throws what `fill` or SQLite threw, the transaction rolled back.
void inOneTransaction(Data::LibraryDatabase& database, const std::function<void()>& fill);

// inOneTransaction with the full-text rows of what `fill` inserts and updates written once at
// its end, as the program's imports write them (Data::FullTextBatch), rather than by the
// triggers row by row: a fixture that gives every track its keys in a pass after inserting it
// rewrote each track's full-text row, over half of a large library's making. The full-text
// rows come out as the triggers make them; the file's triggers carry the batch's pause
// condition from then on, as every library that was ever imported into does.
void inOneBatch(Data::LibraryDatabase& database, const std::function<void()>& fill);

// The statements the library's connection starts and the rows they step through, counted from
// countStatementWork on: what a read costs the library, the same on any machine. Reset and read
// it on the database thread (runSync), where the counting happens.
struct StatementWork {
    long statements = 0;
    long rows = 0;
    // Of those rows, the ones of statements that read the tracks table itself.
    long trackRows = 0;
    // The steps of the statements' programs: what they walked, rows they gave or not (a walk
    // of every track an index selects gives no more rows than a look-up of a few).
    long steps = 0;
};
void countStatementWork(Data::LibraryDatabase& database, StatementWork& work);
// Ends the counting countStatementWork began (countStatementWork begins it again): the reads a
// table makes only to check what it measured (a whole read to compare with) cost no callback
// a row and a clock read a statement.
void stopCountingStatementWork(Data::LibraryDatabase& database);

// A new library file (as makeNewLibrary leaves it) in a temporary folder of its own, inside
// `parent` when given (memoryTempFolder() for tests that write by the thousand and measure
// nothing of the disk: each commit of the library syncs the file).
struct LibraryFile {
    LibraryFile() = default;
    explicit LibraryFile(const std::filesystem::path& parent) : dir(parent) {}
    TempDir dir;
    std::string path = dir.file("library.sqlite");
    std::unique_ptr<Data::LibraryDatabase> db = makeNewLibrary(path);
};


}  // namespace Corvelane::Testing
