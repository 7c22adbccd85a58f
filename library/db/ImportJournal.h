// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal of a large import into an empty library. The library keeps a rollback journal
// with every commit flushed to the disk (five flushes a commit), which an import of many
// batches pays at each of them. For the import's length the file writes ahead instead, with
// the log flushed at its checkpoints only: a crash still leaves a consistent library (at worst
// without the last batches, which the next pass reads again), and the next opening, which
// sets the rollback journal, folds what the log holds into the file. Database thread, outside
// any transaction.

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data::ImportJournal {

// Switches the file to the import's journal. False, with the library's own journal kept, when
// the file cannot write ahead (a transaction open, a file system without the support).
bool begin(Platform::SqliteConnection& connection);

// Folds the log into the file and goes back to the library's own journal and flushes. False
// when the file stayed in the import's journal (a transaction still open): the next opening
// brings it back.
bool end(Platform::SqliteConnection& connection);

}  // namespace Corvelane::Data::ImportJournal
