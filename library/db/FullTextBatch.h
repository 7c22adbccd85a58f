// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The full-text rows of a large batch of writes, brought up to date once at its end rather
// than row by row by the triggers. FTS5 writes its pending terms out as a new segment at
// every savepoint and at every statement transaction a trigger opens, which a batch of
// track saves does dozens of times per track; with the triggers paused for the batch, the
// index is written once per table at its end. Database thread, inside the caller's
// transaction. The triggers are paused by a row in a table their WHEN clause reads, not
// dropped: dropping them changed the schema, which made SQLite parse every statement of
// the connection again at each batch. The first batch on a file gives the triggers that
// condition, inside its transaction; later batches change no schema at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class LibraryDatabase;

class FullTextBatch {
public:
    // Pauses the row triggers of tracks, artists and albums when change tracking can tell
    // which rows the batch writes; otherwise the triggers stay live and finish() does nothing.
    explicit FullTextBatch(LibraryDatabase& database);
    FullTextBatch(const FullTextBatch&) = delete;
    FullTextBatch& operator=(const FullTextBatch&) = delete;

    bool deferred() const { return m_mark.has_value(); }
    // Takes the paused triggers that fire on inserts out of the file until finish(), inside
    // the caller's transaction. A table with a trigger makes every insert into it a statement
    // of its own transaction, which copies each page it touches to the sub-journal and asks
    // every full-text table of the transaction for a savepoint; paused, those triggers do
    // nothing, so a batch of many inserts pays that for nothing. It costs the batch one change
    // of the schema (its statements are prepared again once), so it is for large batches
    // only. False, with the triggers as they were, when they could not be set aside.
    bool setAsideInsertTriggers();
    // Leaves the segments the batch writes unmerged, for a pass that merges every segment of
    // the index into one at its end: FTS5's own merging after each batch would merge the same
    // rows again at every later batch. Inside the caller's transaction; finish() gives each
    // table back the setting it had before the commit, so no committed state, and no state a
    // crash leaves, holds it. False, with merging as it was, when a table refused.
    bool holdMerges();
    // Gives every row the batch inserted the full-text row the insert trigger would have
    // made, and every row it only updated the values the update trigger would have set,
    // then lets the triggers run again. False when a statement failed: the caller must roll
    // the transaction back (which takes the pause with it), never commit it; committing
    // without finish() would leave the triggers paused.
    bool finish();

private:
    // Whether every deferred trigger of the file already carries the pause condition.
    static bool m_guardInstalled(Platform::SqliteConnection& connection);
    // Gives them the condition, and the file its table, inside the caller's transaction.
    static bool m_installGuard(Platform::SqliteConnection& connection);
    // Gives the tables whose merging is held their settings back. False when one refused.
    bool m_restoreMerges(Platform::SqliteConnection& connection);

    LibraryDatabase& m_database;
    std::optional<std::size_t> m_mark;
    bool m_failed = false;
    // The statements of the triggers set aside, as the file stored them.
    std::vector<std::string> m_setAside;
    // The tables whose merging is held, with the setting each had (none when none was stored).
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> m_heldMerges;
};

}  // namespace Corvelane::Data
