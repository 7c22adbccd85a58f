// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/RankedSearch.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/RankedMatches.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

std::int64_t rankedSearchPage(LibraryDatabase& database, const std::string& table, const std::string& condition,
                              const std::string& match, std::int64_t offset, std::int64_t limit,
                              std::vector<std::int64_t>& ids)
{
    ids.clear();
    const std::string sql = "SELECT rowid, rank FROM " + table + " WHERE " + table + " MATCH ?" + condition;
    const std::string key = sql + '\x1f' + match;
    auto ranking = database.keptRanking(key);
    if (!ranking) {
        auto s = prepare(database.connection(), sql);
        if (!s) return 0;
        s->bindText(1, match);
        ranking = std::make_shared<RankedMatches>();
        int code = s->stepResult();
        // Rows come in ascending id order, as the kept list wants them for its ties.
        for (; code == Code::Row; code = s->stepResult()) ranking->add(s->columnInt64(0), s->columnDouble(1));
        // A refused expression is not kept: refusing it again costs nothing.
        if (code != Code::Done) return 0;
        database.keepRanking(key, ranking);
    }
    ranking->page(offset, limit, ids);
    return ranking->size();
}

}  // namespace Corvelane::Data
