// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The write-ahead log's frames, and a checkpoint's pages, gathered into large writes. SQLite
// writes each frame of its log in two calls, the frame's 24-byte header and then its page, and
// a checkpoint copies the log into the file a page a call: an import's batch that commits a
// thousand pages costs the kernel two thousand writes, each growing the log by a few bytes,
// and a thousand more when the pages are copied. A layer in front of the system's own file
// system, made SQLite's default, holds a log's frames as they are appended and writes them out
// in one call once some thirty are held, and before anything else reaches the file: a read, a
// flush, a size query, a truncation, a lock, a file control, its close. A transaction's last
// frame (the one whose header carries the database's size after the commit) is never held:
// what comes before it is written out first and the frame itself straight after, before SQLite
// counts the transaction committed. So a commit is in the kernel when SQLite reports it, as
// without the layer, and a flush finds every frame written before it. The database file's own
// writes are held only inside a checkpoint's copy of a file locked exclusively, which SQLite
// marks at its start and end, and written out at its end, before the checkpoint flushes the
// file or counts a frame copied. A held write that fails is never dropped: it stays held, and
// every later call that reaches the file tries it first and fails while it cannot be written,
// so SQLite meets the failure at a call whose result it checks (its closing truncation and
// flush) before it counts the pages copied or resets the log.
// A database file held exclusively (no other connection can change it) that is read forward a
// page at a time, as a table scan through a small cache reads it, is read ahead eight pages a
// call; a write, a truncation or a lower lock forgets what was read. Every other file goes
// straight to the system's own.
// A read of a database or log file that the system fails (an input/output error) is tried
// twice more after short pauses before the failure goes up to SQLite; the file counts both
// outcomes, which its connection asks for with the file control below.

namespace Corvelane::Platform::SqliteLogWrites {

// The reads of one file that the system failed since it was opened: those that failed at
// every try (SQLite met them) and those a later try served.
struct ReadFailures {
    int failed = 0;
    int readAgain = 0;
};
// sqlite3_file_control's operation that fills a ReadFailures for the file; outside the range
// SQLite's own operations take.
inline constexpr int readFailuresControl = 0x43f70001;

// Puts the layer in front of SQLite's default file system and makes it the default.
// Idempotent; false when SQLite has no default or refused the registration. Any thread.
bool install();

}  // namespace Corvelane::Platform::SqliteLogWrites
