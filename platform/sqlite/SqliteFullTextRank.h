// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FTS5's "bm25" ranking (default column weights) computed from a row's document-size record
// that the query reads itself, by a join on the table's "_docsize" shadow table:
//
//   SELECT t.rowid, bm25_sized(t, d.sz, 1) FROM t LEFT JOIN t_docsize d ON d.id = t.rowid
//   WHERE t MATCH ?
//
// Reading the size through the join costs a cursor seek; FTS5's own column-size call runs a
// nested statement per row, which makes "rank" about ten times dearer than the match itself.
// The arithmetic is FTS5's, term by term, so the scores are bit-identical to "rank".
// Cheaper still, the caller may hand the pass every row's length from memory (beginPass)
// and pass NULL for the record; a row it does not hold is measured by FTS5 itself.
//
// The third argument 1 lets a one-phrase query skip FTS5's second pass over the phrase (for
// its document frequency): the function then returns the row's unweighted term, and the
// caller, who counts the matches of that same pass, calls weigh() with the frequency that
// count gives. With 0, or with more than one phrase, it returns the finished score.
// lastPass() says which was done.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

class SqliteConnection;

class SqliteFullTextRank {
public:
    struct Pass {
        // Rows of the table, as FTS5 counts them for its averages.
        std::int64_t tableRows = 0;
        // True when the scores of the pass are unweighted terms for weigh().
        bool termsOnly = false;
        // The lengths handed to beginPass() were not used: they hold another number of rows
        // than the table, so they are out of date.
        bool lengthsRefused = false;
        // A row's call put every match from that row on into the list handed to beginPass(),
        // with its unweighted term: the caller takes the rows stepped before it and the list,
        // and reads no further row.
        bool collected = false;
        // Rows handed back one per statement step before the gathering call, when `collected`.
        std::int64_t rowsBeforeCollected = 0;
    };
    // A one-phrase pass with a list steps this many rows before gathering the rest in one
    // call. Gathering sets the phrase up a second time (a prefix phrase merges every term it
    // covers again), which costs more than stepping a query with few matches; with many it
    // saves a statement step per match.
    static constexpr std::int64_t rowsBeforeGathering = 128;

    // (unweighted term, rowid) of each match.
    using Matches = std::vector<std::pair<double, std::int64_t>>;
    // The number of rows holding each of the query's phrases, by phrase (-1: not known).
    using PhraseHits = std::vector<std::int64_t>;
    // The rowids holding each phrase the pass counted, ascending; left empty for a phrase in
    // more rows than rowsListedUpTo (and for the ones it did not count).
    using PhraseRows = std::vector<std::vector<std::int64_t>>;
    // Past this many rows a phrase's list costs more memory than recounting it saves.
    static constexpr std::int64_t rowsListedUpTo = 1 << 16;

    // Total tokens of each row by rowid (-1: no such row), and how many rows they hold.
    struct Lengths {
        const std::int32_t* byRowid = nullptr;
        std::size_t size = 0;
        std::int64_t rows = 0;
        explicit operator bool() const { return byRowid != nullptr; }
    };

    // Registers "bm25_sized" on `connection`; the object answers for that connection and
    // lives as long as the function does. Null when FTS5 is missing or refuses the function.
    // Database thread.
    static std::shared_ptr<SqliteFullTextRank> registerOn(SqliteConnection& connection);

    // Around one statement calling "bm25_sized": the lengths it may read (empty: none), where
    // a one-phrase query with the terms flag may put every match at once (null: one row per
    // step), and the pass record reset. `hits` are phrase counts the caller kept from earlier
    // passes over the same rows as `lengths`: they spare a pass over each known phrase's
    // matches, and the pass fills in the ones it counted. They are read only with the lengths
    // and only when they name as many phrases as the query has; `rows`, when given with
    // them, receives the rowids of each phrase counted. All must stay valid until endPass().
    // Database thread.
    void beginPass(Lengths lengths, Matches* matches = nullptr, PhraseHits* hits = nullptr,
                   PhraseRows* rows = nullptr)
    {
        m_lengths = lengths;
        m_matches = matches;
        m_hits = hits;
        m_rows = rows;
        m_lastPass = {};
        m_gatherAfter = rowsBeforeGathering;
        m_everyRowListed = false;
    }
    // Within a pass with a list: each row stepped also goes into the list, with its score
    // (its unweighted term when lastPass().termsOnly), and the function returns NULL; the call
    // that gathers returns 1. Only where every row the full-text cursor yields is a result row
    // (no other filter). A statement that keeps only the rows where the function is not NULL
    // ("... WHERE t MATCH ? AND bm25_sized(t, NULL, 1) IS NOT NULL") then hands back no row
    // but the gathering one: the caller neither reads a column nor returns from a step per
    // row, which together cost more per row than the score itself.
    void listEveryRow() { m_everyRowListed = true; }
    // Within a pass: the caller knows the one phrase has more than rowsBeforeGathering rows
    // (a count kept from an earlier pass), so the second set-up of gathering is paid anyway
    // and every statement step before it would only add to it: gather from the first row.
    // The matches are the same whichever row the gathering starts at.
    void gatherFromFirstRow() { m_gatherAfter = 0; }
    // Within a pass: the statement steps through every row and nothing is gathered. For a
    // prefix phrase: its set-up merges the lists of every term it covers, and gathering would
    // run that merge a second time, which costs more than stepping the rows.
    void neverGather() { m_gatherAfter = INT64_MAX; }
    void endPass()
    {
        m_lengths = {};
        m_matches = nullptr;
        m_hits = nullptr;
        m_rows = nullptr;
    }
    // What the last statement calling "bm25_sized" did, set by its first row. Database thread.
    const Pass& lastPass() const { return m_lastPass; }

    // The sum of the counts in a size record of `columns` columns (every count it holds when
    // negative), added as FTS5 adds them; false when the record is short.
    static bool recordLength(const unsigned char* bytes, int size, int columns, int& length);

    // The phrase's inverse document frequency when `hits` rows of `tableRows` contain it, and
    // the score "rank" gives a row of a one-phrase query whose term is `term`.
    static double inverseFrequency(std::int64_t tableRows, std::int64_t hits);
    // Inline: it is called once per match. The steps are bm25's own, for equal doubles.
    static double weigh(double term, double inverseFrequency)
    {
        double score = 0.0;
        score += inverseFrequency * term;
        return -1.0 * score;
    }

    // For the function's callback only.
    Pass m_lastPass;
    Lengths m_lengths;
    Matches* m_matches = nullptr;
    PhraseHits* m_hits = nullptr;
    PhraseRows* m_rows = nullptr;
    std::int64_t m_gatherAfter = rowsBeforeGathering;
    bool m_everyRowListed = false;
};

}  // namespace Corvelane::Platform
