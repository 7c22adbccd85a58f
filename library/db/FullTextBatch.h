#pragma once
// The full-text rows of a large batch of writes, brought up to date once at its end rather
// than row by row by the triggers. FTS5 writes its pending terms out as a new segment at
// every savepoint and at every statement transaction a trigger opens, which a batch of
// track saves does dozens of times per track; with the triggers down for the batch, the
// index is written once per table at its end. Database thread, inside the caller's
// transaction: the triggers are dropped and made again within it, so the file never holds
// a committed state without them.

#include <cstddef>
#include <optional>

namespace Corvelane::Data {

class LibraryDatabase;

class FullTextBatch {
public:
    // Drops the row triggers of tracks, artists and albums when change tracking can tell
    // which rows the batch writes; otherwise the triggers stay and finish() does nothing.
    explicit FullTextBatch(LibraryDatabase& database);
    FullTextBatch(const FullTextBatch&) = delete;
    FullTextBatch& operator=(const FullTextBatch&) = delete;

    bool deferred() const { return m_mark.has_value(); }
    // Gives every row the batch inserted the full-text row the insert trigger would have
    // made, and every row it only updated the values the update trigger would have set,
    // then makes the triggers again. False when a statement failed: the caller must roll
    // the transaction back (which takes the drop with it), never commit it.
    bool finish();

private:
    LibraryDatabase& m_database;
    std::optional<std::size_t> m_mark;
    bool m_failed = false;
};

}  // namespace Corvelane::Data
