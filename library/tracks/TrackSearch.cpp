#include "library/tracks/Track.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

int search(const std::string& text, LibraryDatabase& db, int64_t offset, int64_t limit, std::vector<int64_t>& out,
           bool favoritesOnly)
{
    out.clear();
    if (text.empty())
        return 0;
    // The column filter takes the whole expression in parentheses: written bare, it binds
    // to the first word only, and later words would also match album, artist and composer
    // text (so the order of the words would change the result).
    const std::string query = "{title grouping} : (" + LibraryDatabase::ftsMatchQuery(text) + ")";
    return db.runSync(
        [&] {
            SqliteConnection& c = db.connection();
            const char* pageSql = favoritesOnly
                ? "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? AND is_favorite != 0\t\tORDER BY rank "
                  "LIMIT ? OFFSET ?"
                : "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? ORDER BY rank LIMIT ? OFFSET ?";
            if (auto s = prepare(c, pageSql)) {
                s->bindText(1, query).bindInt64(2, limit).bindInt64(3, offset);
                while (s->stepResult() == Code::Row)
                    out.push_back(s->columnInt64(0));
            }
            const char* countSql = favoritesOnly
                ? "SELECT COUNT(rowid) FROM tracks_fts WHERE tracks_fts MATCH ? AND is_favorite != 0"
                : "SELECT COUNT(rowid) FROM tracks_fts WHERE tracks_fts MATCH ?";
            int count = 0;
            if (auto s = prepare(c, countSql)) {
                s->bindText(1, query);
                if (s->stepResult() == Code::Row)
                    count = static_cast<int>(s->columnInt64(0));
            }
            return count;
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
