// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteFileTransfer.h"

#include "platform/sqlite/SqliteConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Corvelane::Platform {

namespace {

namespace fs = std::filesystem;

// Copies or renames a whole SQLite database and reports the outcome as a result with a reason. A
// copy goes page by page through SQLite's backup calls, so content still in a log is included. A
// move renames only the main file, so a non-empty journal or log beside it is first folded in by
// opening, reading, checkpointing and closing the database. Both refuse a target that already
// exists.
bool nonEmptyFileExists(const std::string& path)
{
    std::error_code ec;
    // A failed file_size returns the largest uintmax_t, which passes the > 0 test, so ec is
    // checked last.
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// Journals and logs that still hold data the main file lacks.
bool hasPendingJournal(const std::string& path)
{
    return nonEmptyFileExists(path + "-journal") || nonEmptyFileExists(path + "-wal");
}

// Closes the handle on every early return, including after a failed open, which usually still
// yields a handle.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection()
    {
        if (db) sqlite3_close_v2(db);
    }
};

std::string errorText(sqlite3* db, int code)
{
    // The handle is null when SQLite could not allocate one; the code's general text then stands
    // in.
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

// Opening the file and reading it makes SQLite roll back a hot journal; a checkpoint and the
// close fold a write-ahead log into the file.
FileTransferResult settle(const std::string& path)
{
    // SQLite set up as every connection of the program has it, should this be its first use.
    sqliteInitialize();
    Connection source;
    int rc = sqlite3_open_v2(path.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return {false, "cannot open " + path + ": " + errorText(source.db, rc)};
    // Opening alone reads nothing from the file; this first read triggers the recovery.
    rc = sqlite3_exec(source.db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return {false, "cannot read " + path + ": " + errorText(source.db, rc)};
    // The result is passed over because moveSqliteFile looks for a pending journal again. TRUNCATE
    // leaves a log of zero bytes, which counts as none.
    sqlite3_exec(source.db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    rc = sqlite3_close(source.db);
    // Cleared so that the destructor does not close the handle twice.
    source.db = nullptr;
    if (rc != SQLITE_OK) return {false, "cannot close " + path};
    return {true, {}};
}

}  // namespace

FileTransferResult copySqliteFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the target counts as
    // existing.
    if (fs::exists(fs::symlink_status(to, ec))) return {false, to + " already exists"};
    if (!fs::is_regular_file(from, ec)) return {false, from + " is not a file"};

    sqliteInitialize();
    Connection source;
    int rc = sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return {false, "cannot open " + from + ": " + errorText(source.db, rc)};
    Connection target;
    rc = sqlite3_open_v2(to.c_str(), &target.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    FileTransferResult result{true, {}};
    if (rc != SQLITE_OK) {
        result = {false, "cannot create " + to + ": " + errorText(target.db, rc)};
    } else if (sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main")) {
        // -1 copies all pages in one step; success is then SQLITE_DONE, not SQLITE_OK.
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) result = {false, "copy failed: " + std::string(sqlite3_errstr(rc))};
    } else {
        result = {false, "copy failed: " + errorText(target.db, sqlite3_errcode(target.db))};
    }
    // Closed before the removal below, so no open handle remains on the partial file.
    sqlite3_close_v2(target.db);
    target.db = nullptr;
    if (!result.succeeded) {
        fs::remove(to, ec);
        fs::remove(to + "-journal", ec);
    }
    return result;
}

FileTransferResult moveSqliteFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return {false, from + " is not a file"};
    if (hasPendingJournal(from)) {
        FileTransferResult settled = settle(from);
        if (!settled.succeeded) return settled;
        if (hasPendingJournal(from)) return {false, from + " has a journal that could not be settled"};
    }
    if (fs::exists(fs::symlink_status(to, ec))) return {false, to + " already exists"};
    // Never replace a file that appeared in the meantime.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {true, {}};
    // EINVAL here means the file system does not support RENAME_NOREPLACE; plain rename would
    // replace a target, hence the test before it.
    if (errno == EINVAL && !fs::exists(fs::symlink_status(to, ec)) && std::rename(from.c_str(), to.c_str()) == 0)
        return {true, {}};
    return {false, std::string("rename failed: ") + std::strerror(errno)};
}

}  // namespace Corvelane::Platform
