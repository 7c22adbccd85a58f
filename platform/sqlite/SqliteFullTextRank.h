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
//
// The third argument 1 lets a one-phrase query skip FTS5's second pass over the phrase (for
// its document frequency): the function then returns the row's unweighted term, and the
// caller, who counts the matches of that same pass, calls weigh() with the frequency that
// count gives. With 0, or with more than one phrase, it returns the finished score.
// lastPass() says which was done.

#include <cstdint>
#include <memory>

namespace Corvelane::Platform {

class SqliteConnection;

class SqliteFullTextRank {
public:
    struct Pass {
        // Rows of the table, as FTS5 counts them for its averages.
        std::int64_t tableRows = 0;
        // True when the scores of the pass are unweighted terms for weigh().
        bool termsOnly = false;
    };

    // Registers "bm25_sized" on `connection`; the object answers for that connection and
    // lives as long as the function does. Null when FTS5 is missing or refuses the function.
    // Database thread.
    static std::shared_ptr<SqliteFullTextRank> registerOn(SqliteConnection& connection);

    // What the last statement calling "bm25_sized" did, set by its first row. Database thread.
    const Pass& lastPass() const { return m_lastPass; }

    // The phrase's inverse document frequency when `hits` rows of `tableRows` contain it, and
    // the score "rank" gives a row of a one-phrase query whose term is `term`.
    static double inverseFrequency(std::int64_t tableRows, std::int64_t hits);
    static double weigh(double term, double inverseFrequency);

    // For the function's callback only.
    Pass m_lastPass;
};

}  // namespace Corvelane::Platform
