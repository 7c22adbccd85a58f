// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/RankedMatches.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteFullTextRank.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// The number of matches of `query`, counted once per query text while the library stays
// as it is: paging through one search, or the results list asking again for what the global
// search just counted, costs one ranked query per page.
int64_t countMatches(LibraryDatabase& db, const char* countSql, const std::string& query)
{
    std::string key(countSql);
    key += '\n';
    key += query;
    if (auto kept = db.keptCount(key))
        return *kept;
    int64_t count = 0;
    bool counted = false;
    if (auto s = prepare(db.connection(), countSql)) {
        s->bindText(1, query);
        const int code = s->stepResult();
        if (code == Code::Row)
            count = s->columnInt64(0);
        counted = code == Code::Row || code == Code::Done;
    }
    // A query the full-text engine rejects is not kept: it costs nothing to refuse again.
    if (counted)
        db.keepCount(key, count);
    return count;
}

// Every match of `query` with the score "rank" gives it, from one pass over the full-text
// index; kept while the library stays as it is, so that the count and every later page of
// the same query read it instead of ranking all matches again. Null when the ranking
// function is missing or the query fails: the caller then asks SQLite for rank order itself.
std::shared_ptr<RankedMatches> rankMatches(LibraryDatabase& db, bool favoritesOnly, const std::string& query,
                                           const std::vector<std::string>& phraseKeys)
{
    Platform::SqliteFullTextRank* rank = db.fullTextRank();
    if (!rank) return nullptr;
    std::string key(favoritesOnly ? "ranked favorites\n" : "ranked\n");
    key += query;
    if (auto kept = db.keptRanking(key))
        return kept;
    // A file whose "rank" was configured to another function is ranked by SQLite itself.
    if (auto configured = prepare(db.connection(), "SELECT 1 FROM tracks_fts_config WHERE k = 'rank'");
        !configured || configured->stepResult() != Code::Done)
        return nullptr;
    // Row lengths from memory when they are current, else each row's size record by a join.
    // Favourites: the document frequency of a phrase counts every row, not just those the
    // favourite filter keeps, so the function works it out as FTS5 does (terms flag 0).
    const Platform::SqliteFullTextRank::Lengths lengths = db.fullTextLengths();
    const char* passSql = nullptr;
    // Without the favourite filter the function lists every row itself and the statement
    // keeps none of them (the gathering call's row aside): its steps stay within SQLite.
    if (lengths)
        passSql = favoritesOnly ? "SELECT rowid, bm25_sized(tracks_fts, NULL, 0) FROM tracks_fts "
                                  "WHERE tracks_fts MATCH ? AND is_favorite != 0"
                                : "SELECT 1 FROM tracks_fts WHERE tracks_fts MATCH ? "
                                  "AND bm25_sized(tracks_fts, NULL, 1) IS NOT NULL";
    else
        passSql = favoritesOnly
            ? "SELECT tracks_fts.rowid, bm25_sized(tracks_fts, d.sz, 0) FROM tracks_fts LEFT JOIN tracks_fts_docsize d "
              "ON d.id = tracks_fts.rowid WHERE tracks_fts MATCH ? AND tracks_fts.is_favorite != 0"
            : "SELECT tracks_fts.rowid, bm25_sized(tracks_fts, d.sz, 1) FROM tracks_fts LEFT JOIN tracks_fts_docsize d "
              "ON d.id = tracks_fts.rowid WHERE tracks_fts MATCH ?";
    auto s = prepare(db.connection(), passSql);
    if (!s) return nullptr;
    auto ranking = std::make_shared<RankedMatches>();
    s->bindText(1, query);
    // A one-phrase search of an exact phrase without the favourite filter with many matches
    // has the function gather the rest of them in one call, sparing a statement step per match.
    Platform::SqliteFullTextRank::Matches all;
    // Each phrase's row count from earlier searches, brought up to date with the rows changed
    // since; the pass lists the rows of the phrases it counts, for later searches to do so.
    Platform::SqliteFullTextRank::PhraseHits hits;
    Platform::SqliteFullTextRank::PhraseRows rows;
    // One phrase without the favourite filter is weighed by its match count after the pass:
    // a kept count would go unused, and bringing it up to date after a write is not free.
    if (lengths)
        hits = favoritesOnly || phraseKeys.size() != 1 ? db.keptPhraseHits(phraseKeys)
                                                       : Platform::SqliteFullTextRank::PhraseHits(1, -1);
    rank->beginPass(lengths, favoritesOnly ? nullptr : &all, lengths ? &hits : nullptr, lengths ? &rows : nullptr);
    // An exact phrase already counted, with more matches than are worth stepping one by one
    // even after every row changed since left it: the pass will gather anyway, and a
    // statement step costs more than what the gathering call spends on a row.
    const std::int64_t leastHits =
        lengths && !favoritesOnly && phraseKeys.size() == 1 ? db.leastPhraseHits(phraseKeys)[0] : -1;
    // A prefix phrase (every word typed ends in one) is merged from the lists of all the terms
    // it covers when the statement sets it up; gathering would merge them all again.
    const bool prefixPhrase = phraseKeys.size() == 1 && phraseKeys[0].ends_with('*');
    if (prefixPhrase) {
        rank->neverGather();
    } else if (leastHits > Platform::SqliteFullTextRank::rowsBeforeGathering) {
        rank->gatherFromFirstRow();
    }
    if (leastHits > 0) all.reserve(static_cast<std::size_t>(leastHits));
    // Without the favourite filter every row of the pass is a match: the function lists each
    // one itself, sparing two column reads per row.
    if (!favoritesOnly) rank->listEveryRow();
    int code = s->stepResult();
    for (; code == Code::Row; code = s->stepResult()) {
        if (rank->lastPass().collected) {
            code = Code::Done;
            break;
        }
        if (favoritesOnly) ranking->add(s->columnInt64(0), s->columnDouble(1));
    }
    if (code == Code::Done && !favoritesOnly) ranking->addAll(std::move(all));
    rank->endPass();
    if (code != Code::Done) return nullptr;
    // Lengths holding another number of rows than the table were not used (each row was
    // measured by FTS5 instead): something changed them unseen, so they are read again.
    if (rank->lastPass().lengthsRefused) db.forgetFullTextLengths();
    if (ranking->size() > 0 && rank->lastPass().termsOnly) {
        // One phrase and no other filter: the phrase's rows are exactly the matches.
        const double idf = Platform::SqliteFullTextRank::inverseFrequency(rank->lastPass().tableRows, ranking->size());
        ranking->weighAll([idf](double term) { return Platform::SqliteFullTextRank::weigh(term, idf); });
        if (hits.size() == 1) {
            hits[0] = ranking->size();
            if (ranking->size() <= Platform::SqliteFullTextRank::rowsListedUpTo) rows.assign(1, ranking->ids());
        }
    }
    if (lengths && !rank->lastPass().lengthsRefused) db.keepPhraseHits(phraseKeys, hits, &rows);
    db.keepRanking(key, ranking);
    return ranking;
}

// Whether any library track is a favourite, from the favourites' index: without one, a
// search of the favourites finds nothing, and the pass over every match of the words (each
// row's favourite flag read from the full-text table's content) is not worth running.
bool anyFavoriteTrack(LibraryDatabase& db)
{
    auto s = prepare(db.connection(), "SELECT 1 FROM tracks WHERE favorite_date IS NOT NULL AND source = 0 LIMIT 1");
    return !s || s->stepResult() != Code::Done;
}

int search(const std::string& text, LibraryDatabase& db, int64_t offset, int64_t limit, std::vector<int64_t>& out,
           bool favoritesOnly)
{
    out.clear();
    if (text.empty())
        return 0;
    // The column filter takes the whole expression in parentheses: written bare, it binds
    // to the first word only, and later words would also match album, artist and composer
    // text (so the order of the words would change the result).
    const std::string match = LibraryDatabase::ftsMatchQuery(text);
    const std::string query = "{title grouping} : (" + match + ")";
    // A phrase's row count depends on the columns it is searched in.
    std::vector<std::string> phraseKeys = LibraryDatabase::ftsMatchPhrases(match);
    for (std::string& key : phraseKeys) key.insert(0, "{title grouping} : ");
    return db.runSync(
        [&] {
            if (favoritesOnly && !anyFavoriteTrack(db)) return 0;
            if (auto ranking = rankMatches(db, favoritesOnly, query, phraseKeys)) {
                ranking->page(offset, limit, out);
                return static_cast<int>(ranking->size());
            }
            const char* countSql = favoritesOnly
                ? "SELECT COUNT(rowid) FROM tracks_fts WHERE tracks_fts MATCH ? AND is_favorite != 0"
                : "SELECT COUNT(rowid) FROM tracks_fts WHERE tracks_fts MATCH ?";
            const int64_t count = countMatches(db, countSql, query);
            // No match, or a page wholly past the last one: the ranked query would find
            // nothing, so it is not run.
            if (count <= 0 || limit == 0 || offset >= count)
                return static_cast<int>(count);
            const char* pageSql = favoritesOnly
                ? "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? AND is_favorite != 0\t\tORDER BY rank "
                  "LIMIT ? OFFSET ?"
                : "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? ORDER BY rank LIMIT ? OFFSET ?";
            if (auto s = prepare(db.connection(), pageSql)) {
                s->bindText(1, query).bindInt64(2, limit).bindInt64(3, offset);
                while (s->stepResult() == Code::Row)
                    out.push_back(s->columnInt64(0));
            }
            return static_cast<int>(count);
        },
        0);
}

}  // namespace

int Track::searchIds(const std::string& text, LibraryDatabase& db, int64_t offset, int64_t limit,
                     std::vector<int64_t>& out)
{
    return search(text, db, offset, limit, out, false);
}

int Track::searchIdsInCollection(const std::string& text, LibraryDatabase& db, int64_t offset, int64_t limit,
                                 std::vector<int64_t>& out)
{
    return search(text, db, offset, limit, out, true);
}

}  // namespace Corvelane::Data
