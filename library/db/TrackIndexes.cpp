// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/TrackIndexes.h"

#include "foundation/log/Log.h"
#include "library/db/SchemaSql.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data::TrackIndexes {

namespace {

namespace Code = Platform::SqliteCode;

// Sort orders of the lists, favourites, genres, the iTunes link, the credits other than the
// performers and the library's totals, and the second index of the performer links, whose
// columns are those of the links' own key (every read of the links by track is answered by the
// key). Not among them: the album indexes (the import's album matching and recomputation read
// tracks by album, and deleting a merged album sets its tracks' album to NULL through one of
// them), the folder index and the uniqueness of a track's location.
// Of the albums and artists, the lists' orders, the MusicBrainz ids and favourites, and the
// album links' second index, which repeats their key: the import matches albums by folder and
// title and artists by name, and clears the covers and composers of deleted rows through their
// own indexes, which stay.
constexpr std::string_view deferred[] = {
    "tracks_albumtitle", "tracks_albumartist", "tracks_genre",    "tracks_itunes",   "tracks_album",
    "tracks_composer",   "tracks_soloist",     "tracks_conductor", "tracks_ensemble", "tracks_favorites",
    "tracks_library_totals", "tracks_library_order", "reverse_tracks_artists", "albums_titles", "albums_mbids", "albums_artists_titles",
    "albums_favorites", "reverse_albums_artists", "artists_mbids", "artists_favorites",
};

// The index's name in a "CREATE INDEX [IF NOT EXISTS] name ON ..." statement.
std::string_view indexName(std::string_view sql)
{
    for (std::string_view prefix : {std::string_view("CREATE INDEX IF NOT EXISTS "), std::string_view("CREATE INDEX ")})
        if (sql.substr(0, prefix.size()) == prefix) {
            sql.remove_prefix(prefix.size());
            return sql.substr(0, sql.find(' '));
        }
    return {};
}

bool isDeferred(std::string_view name)
{
    for (std::string_view d : deferred)
        if (d == name)
            return true;
    return false;
}

std::set<std::string> presentIndexes(Platform::SqliteConnection& c)
{
    std::set<std::string> names;
    auto s = c.tryCachedStatement("SELECT name FROM sqlite_master WHERE type = 'index'");
    if (s)
        while (s->stepResult() == Code::Row)
            names.insert(s->columnText(0));
    return names;
}

bool run(Platform::SqliteConnection& c, const std::string& sql)
{
    if (c.execIgnoringResult(sql) == Code::Ok)
        return true;
    logMessage("Library: " + sql + " failed: " + c.errorMessage(), Util::LogError);
    return false;
}

}  // namespace

bool dropForImport(Platform::SqliteConnection& connection)
{
    const std::set<std::string> present = presentIndexes(connection);
    bool ok = true;
    for (std::string_view name : deferred)
        if (present.count(std::string(name)))
            ok = run(connection, "DROP INDEX " + std::string(name)) && ok;
    return ok;
}

bool createMissing(Platform::SqliteConnection& connection)
{
    const std::set<std::string> present = presentIndexes(connection);
    std::vector<std::string_view> missing;
    for (std::string_view sql : SchemaSql::indexes) {
        const std::string_view name = indexName(sql);
        if (isDeferred(name) && !present.count(std::string(name)))
            missing.push_back(sql);
    }
    if (missing.empty())
        return true;
    const bool own = !connection.inTransaction();
    if (own && !run(connection, "BEGIN TRANSACTION"))
        return false;
    bool ok = true;
    for (std::string_view sql : missing)
        ok = ok && run(connection, std::string(sql));
    if (!own)
        return ok;
    if (ok && run(connection, "COMMIT TRANSACTION"))
        return true;
    if (connection.inTransaction())
        connection.execIgnoringResult("ROLLBACK TRANSACTION");
    return false;
}

}  // namespace Corvelane::Data::TrackIndexes
