// SPDX-License-Identifier: GPL-3.0-or-later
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
// words), with the list of those rows where it is short enough. A changed row may change
// any count: one kept with its list is brought up to date by asking whether each row changed
// since holds the phrase now, one kept without is dropped. The question is put to a one-row
// copy of the table in memory: on the table itself a prefix phrase merges every term it
// covers, whatever rows are asked for.

#include "platform/sqlite/SqliteFullTextRank.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class FullTextLengths {
public:
    FullTextLengths();
    ~FullTextLengths();
    FullTextLengths(const FullTextLengths&) = delete;
    FullTextLengths& operator=(const FullTextLengths&) = delete;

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
    // Rows per readAhead() task: a task asked meanwhile waits for the slice under way, and the
    // start's reads of the settings come while the first slices run. 4,096 rows took 10 to 20 ms
    // at 100,000 tracks, the main thread waiting the whole of one before the first frame; 512
    // take one or two.
    static constexpr std::int64_t readAheadRows = 512;

    // Row counts of phrases (-1: not known), for the rows view() gives; each key is the
    // full-text expression of its phrase alone, with its column filter. Only right after a
    // refresh() that succeeded: counts of rows changed since they were kept are brought up
    // to date on `connection`. Database thread.
    Platform::SqliteFullTextRank::PhraseHits phraseHits(Platform::SqliteConnection& connection,
                                                        const std::vector<std::string>& keys);
    // The fewest rows each phrase can hold now (-1: not known): a kept count less the changes
    // since, so nothing is brought up to date and it costs a lookup per key; a count that
    // takes in every change already is exact. Database thread.
    Platform::SqliteFullTextRank::PhraseHits leastPhraseHits(const std::vector<std::string>& keys) const;
    // Keeps the counts a pass made, with the rows it listed for them (may be null).
    void keepPhraseHits(const std::vector<std::string>& keys, const Platform::SqliteFullTextRank::PhraseHits& hits,
                        Platform::SqliteFullTextRank::PhraseRows* rows);

private:
    bool m_readAll(Platform::SqliteConnection& connection);
    bool m_store(std::int64_t rowid, std::int32_t length);
    // Adds one row of "SELECT id, sz"; false when the record or rowid is unusable.
    bool m_storeRecord(std::int64_t rowid, const std::string& record);
    void m_clear();
    void m_dropPhrases();
    // Which of `changed` hold each phrase of `keys` now (ascending); false when that could
    // not be found out.
    bool m_rowsHolding(Platform::SqliteConnection& connection, const std::vector<std::int64_t>& changed,
                       const std::vector<const std::string*>& keys, std::vector<std::vector<std::int64_t>>& holding);
    bool m_openProbe(Platform::SqliteConnection& connection);

    // Total tokens by rowid; -1 where no row is.
    std::vector<std::int32_t> m_lengths;
    std::int64_t m_rows = 0;
    std::vector<std::int64_t> m_changed;
    bool m_complete = false;
    // The next rowid readAhead() reads; -1 when no read is under way.
    std::int64_t m_readingFrom = -1;
    struct KeptPhrase {
        std::int64_t hits = 0;
        // The rowids holding the phrase, ascending, when `listed`.
        std::vector<std::int64_t> rows;
        bool listed = false;
        // How much of m_changeLog the count already takes in.
        std::size_t seen = 0;
    };
    std::unordered_map<std::string, KeptPhrase> m_phrases;
    // Rowids the hook reported since the oldest count was kept, repeats included.
    std::vector<std::int64_t> m_changeLog;
    std::size_t m_listedRows = 0;
    // An empty in-memory table made like the track index, for one row at a time.
    std::unique_ptr<Platform::SqliteConnection> m_probe;
    std::string m_probeInsert;
    bool m_probeRefused = false;
    std::int64_t m_dataVersion = -1;
    std::int64_t m_failedAtChanges = -1;
};

}  // namespace Corvelane::Data
