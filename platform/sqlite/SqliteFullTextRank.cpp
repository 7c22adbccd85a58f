// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteFullTextRank.h"

#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Corvelane::Platform {

namespace {

// FTS5's bm25 constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// What bm25 works out once per query.
struct QueryData {
    int phrases = 0;
    double averageLength = 0;
    bool termsOnly = false;
    // Lengths from the caller, when they hold as many rows as the table.
    SqliteFullTextRank::Lengths lengths;
    std::vector<double> inverseFrequency;
    std::vector<double> frequency;
    // Rows this pass returned one per statement step, and the last of them.
    std::int64_t rowsStepped = 0;
    std::int64_t lastRowid = 0;
};


double inverseDocumentFrequency(std::int64_t tableRows, std::int64_t hits)
{
    // Negative for phrases in more than half of the rows; FTS5 floors it there.
    double idf = std::log((tableRows - hits + 0.5) / (hits + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    return idf;
}

int countHit(const Fts5ExtensionApi*, Fts5Context*, void* hits)
{
    ++*static_cast<std::int64_t*>(hits);
    return SQLITE_OK;
}

struct Listing {
    std::int64_t hits = 0;
    std::vector<std::int64_t>* rows;
};

// Counts the row and lists it while the list is short enough to be worth keeping.
int listHit(const Fts5ExtensionApi* api, Fts5Context* fts, void* context)
{
    auto& listing = *static_cast<Listing*>(context);
    if (++listing.hits <= SqliteFullTextRank::rowsListedUpTo)
        listing.rows->push_back(api->xRowid(fts));
    else if (!listing.rows->empty())
        std::vector<std::int64_t>().swap(*listing.rows);
    return SQLITE_OK;
}

bool documentLength(sqlite3_value* record, int columns, int& length)
{
    if (sqlite3_value_type(record) != SQLITE_BLOB) return false;
    return SqliteFullTextRank::recordLength(static_cast<const unsigned char*>(sqlite3_value_blob(record)),
                                            sqlite3_value_bytes(record), columns, length);
}

QueryData* queryData(const Fts5ExtensionApi* api, Fts5Context* fts, bool termsWanted, SqliteFullTextRank& owner,
                     int& code)
{
    if (auto* kept = static_cast<QueryData*>(api->xGetAuxdata(fts, 0))) return kept;
    auto data = std::make_unique<QueryData>();
    data->phrases = api->xPhraseCount(fts);
    data->termsOnly = termsWanted && data->phrases == 1;
    data->inverseFrequency.assign(data->phrases, 0.0);
    data->frequency.assign(data->phrases, 0.0);
    sqlite3_int64 rows = 0, tokens = 0;
    code = api->xRowCount(fts, &rows);
    if (code == SQLITE_OK) code = api->xColumnTotalSize(fts, -1, &tokens);
    if (code != SQLITE_OK) return nullptr;
    data->averageLength = static_cast<double>(tokens) / static_cast<double>(rows);
    const bool lengthsRefused = owner.m_lengths && owner.m_lengths.rows != rows;
    if (owner.m_lengths && !lengthsRefused) data->lengths = owner.m_lengths;
    // Counts kept by the caller belong to the rows its lengths describe.
    SqliteFullTextRank::PhraseHits* kept =
        data->lengths && owner.m_hits && owner.m_hits->size() == static_cast<std::size_t>(data->phrases)
        ? owner.m_hits
        : nullptr;
    SqliteFullTextRank::PhraseRows* listed = kept ? owner.m_rows : nullptr;
    if (listed) listed->assign(data->phrases, {});
    if (!data->termsOnly) {
        for (int phrase = 0; phrase < data->phrases; ++phrase) {
            std::int64_t hits = kept ? (*kept)[phrase] : -1;
            if (hits < 0 && listed) {
                Listing listing{0, &(*listed)[phrase]};
                code = api->xQueryPhrase(fts, phrase, &listing, listHit);
                if (code != SQLITE_OK) return nullptr;
                hits = listing.hits;
                (*kept)[phrase] = hits;
            } else if (hits < 0) {
                hits = 0;
                code = api->xQueryPhrase(fts, phrase, &hits, countHit);
                if (code != SQLITE_OK) return nullptr;
                if (kept) (*kept)[phrase] = hits;
            }
            data->inverseFrequency[phrase] = inverseDocumentFrequency(rows, hits);
        }
    }
    owner.m_lastPass = {rows, data->termsOnly, lengthsRefused};
    QueryData* raw = data.release();
    code = api->xSetAuxdata(fts, raw, [](void* p) { delete static_cast<QueryData*>(p); });
    return code == SQLITE_OK ? raw : nullptr;
}

// Instances of the query's one phrase in the current row. The phrase iterator reads the
// row's position list where it lies; xInstCount would first copy every instance of every
// phrase into the cursor's array, which costs more than the rest of a gathered row.
int phraseInstances(const Fts5ExtensionApi* api, Fts5Context* fts, int& instances)
{
    Fts5PhraseIter it;
    int column = 0, offset = 0;
    instances = 0;
    const int code = api->xPhraseFirst(fts, 0, &it, &column, &offset);
    if (code != SQLITE_OK) return code;
    for (; column >= 0; api->xPhraseNext(fts, &it, &column, &offset)) ++instances;
    return SQLITE_OK;
}

// The row's instance counts per phrase (into data.frequency) and its length: from the size
// record when there is one, else from the caller's lengths, else from FTS5.
int measureRow(const Fts5ExtensionApi* api, Fts5Context* fts, QueryData& data, sqlite3_value* record,
               sqlite3_int64 rowid, double& length)
{
    int code = SQLITE_OK;
    if (data.phrases == 1) {
        int instances = 0;
        code = phraseInstances(api, fts, instances);
        data.frequency[0] = static_cast<double>(instances);
    } else {
        std::fill(data.frequency.begin(), data.frequency.end(), 0.0);
        int instances = 0;
        code = api->xInstCount(fts, &instances);
        for (int i = 0; code == SQLITE_OK && i < instances; ++i) {
            int phrase = 0, column = 0, offset = 0;
            code = api->xInst(fts, i, &phrase, &column, &offset);
            if (code == SQLITE_OK) data.frequency[phrase] += 1.0;
        }
    }
    int tokens = -1;
    if (code == SQLITE_OK && record && !documentLength(record, api->xColumnCount(fts), tokens)) tokens = -1;
    if (code == SQLITE_OK && tokens < 0 && data.lengths && rowid >= 0 &&
        static_cast<std::uint64_t>(rowid) < data.lengths.size)
        tokens = data.lengths.byRowid[rowid];
    if (code == SQLITE_OK && tokens < 0) code = api->xColumnSize(fts, -1, &tokens);
    length = static_cast<double>(tokens);
    return code;
}

// A one-phrase query's term for a row (what weigh() turns into the score).
double phraseTerm(const QueryData& data, double length)
{
    const double f = data.frequency[0];
    return (f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * length / data.averageLength));
}

struct Collecting {
    QueryData* data;
    SqliteFullTextRank::Matches* matches;
};

// For each row of the query's one phrase: the same rows the query matches, since the phrase
// carries the query's column filter and nothing else filters them. Both go by ascending
// rowid, so the rows stepped before are those up to the last one stepped.
int collectRow(const Fts5ExtensionApi* api, Fts5Context* fts, void* context)
{
    auto& collecting = *static_cast<Collecting*>(context);
    const sqlite3_int64 rowid = api->xRowid(fts);
    if (collecting.data->rowsStepped > 0 && rowid <= collecting.data->lastRowid) return SQLITE_OK;
    double length = 0;
    const int code = measureRow(api, fts, *collecting.data, nullptr, rowid, length);
    if (code == SQLITE_OK) collecting.matches->emplace_back(phraseTerm(*collecting.data, length), rowid);
    return code;
}

// bm25_sized(table, size record, terms wanted). The arithmetic follows FTS5's bm25 step by
// step (default weights: every instance counts 1), so that equal inputs give equal doubles.
void bm25Sized(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
               sqlite3_value** values)
{
    auto& owner = **static_cast<std::shared_ptr<SqliteFullTextRank>*>(api->xUserData(fts));
    const bool termsWanted = count > 1 && sqlite3_value_int(values[1]) != 0;
    int code = SQLITE_OK;
    QueryData* data = queryData(api, fts, termsWanted, owner, code);
    if (!data) {
        sqlite3_result_error_code(context, code == SQLITE_OK ? SQLITE_NOMEM : code);
        return;
    }
    if (data->termsOnly && owner.m_matches && !owner.m_lastPass.collected
        && data->rowsStepped >= owner.m_gatherAfter) {
        // Every match at once, without a statement step per row.
        Collecting collecting{data, owner.m_matches};
        code = api->xQueryPhrase(fts, 0, &collecting, collectRow);
        if (code != SQLITE_OK) {
            sqlite3_result_error_code(context, code);
            return;
        }
        owner.m_lastPass.collected = true;
        owner.m_lastPass.rowsBeforeCollected = data->rowsStepped;
        sqlite3_result_int(context, 1);
        return;
    }
    double length = 0;
    const sqlite3_int64 rowid = api->xRowid(fts);
    code = measureRow(api, fts, *data, count >= 1 && sqlite3_value_type(values[0]) != SQLITE_NULL ? values[0] : nullptr,
                      rowid, length);
    if (code != SQLITE_OK) {
        sqlite3_result_error_code(context, code);
        return;
    }
    double result = 0.0;
    if (data->termsOnly) {
        ++data->rowsStepped;
        data->lastRowid = rowid;
        result = phraseTerm(*data, length);
    } else {
        double score = 0.0;
        for (int phrase = 0; phrase < data->phrases; ++phrase) {
            const double f = data->frequency[phrase];
            score += data->inverseFrequency[phrase] *
                ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * length / data->averageLength)));
        }
        result = -1.0 * score;
    }
    if (owner.m_everyRowListed && owner.m_matches) {
        owner.m_matches->emplace_back(result, rowid);
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context, result);
}

fts5_api* fullTextApi(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

}  // namespace

std::shared_ptr<SqliteFullTextRank> SqliteFullTextRank::registerOn(SqliteConnection& connection)
{
    fts5_api* api = connection.handle() ? fullTextApi(connection.handle()) : nullptr;
    if (!api || api->iVersion < 2) return nullptr;
    auto rank = std::make_shared<SqliteFullTextRank>();
    auto* userData = new std::shared_ptr<SqliteFullTextRank>(rank);
    const int code = api->xCreateFunction(api, "bm25_sized", userData, bm25Sized,
                                          [](void* p) { delete static_cast<std::shared_ptr<SqliteFullTextRank>*>(p); });
    // FTS5 keeps (and later destroys) the user data only when it registered the function.
    if (code != SQLITE_OK) {
        delete userData;
        return nullptr;
    }
    return rank;
}

bool SqliteFullTextRank::recordLength(const unsigned char* bytes, int size, int columns, int& length)
{
    // SQLite's varints, each cut to 32 bits as FTS5 reads them.
    int offset = 0;
    length = 0;
    for (int column = 0; columns < 0 ? offset < size : column < columns; ++column) {
        std::uint64_t value = 0;
        for (int i = 0;; ++i) {
            if (offset >= size) return false;
            const unsigned char byte = bytes[offset++];
            if (i == 8) {
                value = (value << 8) | byte;
                break;
            }
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80)) break;
        }
        length += static_cast<int>(static_cast<std::uint32_t>(value));
    }
    return true;
}

double SqliteFullTextRank::inverseFrequency(std::int64_t tableRows, std::int64_t hits)
{
    return inverseDocumentFrequency(tableRows, hits);
}

}  // namespace Corvelane::Platform
