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
//
// Beside the lengths it keeps the number of rows holding each phrase searched for (a pass
// over the phrase's matches each, dearer than the search itself for a query of several
// words). Any changed row may change any of them, so any change drops them all.

#include "platform/sqlite/SqliteFullTextRank.h"

#include <cstdint>
#include <string>
#include <unordered_map>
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
    // Reads the next rows of the table ahead of the first search, so that it does not wait
    // for them all; true while rows are left. A refresh() meanwhile reads the rest at once.
    // Outside transactions only. Database thread.
    bool readAhead(Platform::SqliteConnection& connection, std::int64_t rows);
    // Rows per readAhead() task: a few milliseconds, which a task waiting behind hardly notices.
    static constexpr std::int64_t readAheadRows = 4096;

    // Row counts of phrases by the caller's key (-1: not known), for the rows view() gives.
    // Database thread.
    Platform::SqliteFullTextRank::PhraseHits phraseHits(const std::vector<std::string>& keys) const;
    void keepPhraseHits(const std::vector<std::string>& keys, const Platform::SqliteFullTextRank::PhraseHits& hits);

private:
    bool m_readAll(Platform::SqliteConnection& connection);
    bool m_store(std::int64_t rowid, std::int32_t length);
    // Adds one row of "SELECT id, sz"; false when the record or rowid is unusable.
    bool m_storeRecord(std::int64_t rowid, const std::string& record);
    void m_clear();

    // Total tokens by rowid; -1 where no row is.
    std::vector<std::int32_t> m_lengths;
    std::int64_t m_rows = 0;
    std::vector<std::int64_t> m_changed;
    bool m_complete = false;
    // The next rowid readAhead() reads; -1 when no read is under way.
    std::int64_t m_readingFrom = -1;
    std::unordered_map<std::string, std::int64_t> m_phraseHits;
    std::int64_t m_dataVersion = -1;
    std::int64_t m_failedAtChanges = -1;
};

}  // namespace Corvelane::Data
