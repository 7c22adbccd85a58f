#pragma once
// The token count of every row of the track full-text index, by rowid, kept in memory so
// that ranking a search reads a row's length from an array instead of its size record (a
// b-tree seek per match, which costs about twice the match itself).
//
// The update hook reports every size record the connection writes; refresh() reads those
// rows again before the next use, and the whole table after anything the hook cannot see
// (another connection's commit, the hook switched off, too many changed rows). Rows changed
// by a transaction that was rolled back are simply read again. A ranking pass also compares
// the table's row count with the rows held here, and a difference throws everything away.

#include "platform/sqlite/SqliteFullTextRank.h"

#include <cstdint>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class FullTextLengths {
public:
    // The update hook wrote the size record of `rowid`. Database thread.
    void rowChanged(std::int64_t rowid);
    // Something may have changed the records unseen: read them all before the next use.
    // Database thread.
    void forget();
    // Brings the lengths up to date with the file; false when they cannot be used (a read
    // failed, the rowids are too sparse for an array). Outside transactions only: rows read
    // inside one could still be rolled back. Database thread.
    bool refresh(Platform::SqliteConnection& connection);
    // The lengths for a ranking pass; valid until the next call of another member.
    Platform::SqliteFullTextRank::Lengths view() const;

private:
    bool m_readAll(Platform::SqliteConnection& connection);
    bool m_store(std::int64_t rowid, std::int32_t length);

    // Total tokens by rowid; -1 where no row is.
    std::vector<std::int32_t> m_lengths;
    std::int64_t m_rows = 0;
    std::vector<std::int64_t> m_changed;
    bool m_complete = false;
    std::int64_t m_dataVersion = -1;
    std::int64_t m_failedAtChanges = -1;
};

}  // namespace Corvelane::Data
