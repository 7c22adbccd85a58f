// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving and copying a whole SQLite file without tearing it: a file that a crash left with a
// hot journal or a write-ahead log is read through SQLite, never as loose bytes.

#include <string>

namespace Corvelane::Platform {

struct FileTransferResult {
    bool succeeded = false;
    std::string detail;  // why it failed, for the log and the user
};

// Copies the database at `from` to `to` through SQLite's backup interface. Refuses when `to`
// exists; a partial copy is removed. Any thread but one holding the file open.
FileTransferResult copySqliteFile(const std::string& from, const std::string& to);

// Renames the database file to `to` on the same file system. A pending journal or log is
// first settled through SQLite; when that cannot be done the move is refused. Never replaces
// an existing file. Fails across file systems. Any thread but one holding the file open.
FileTransferResult moveSqliteFile(const std::string& from, const std::string& to);

}  // namespace Corvelane::Platform
