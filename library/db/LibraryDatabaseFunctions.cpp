// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's scalar SQL functions: name look-ups for the full-text triggers and collation
// keys of artists' sort names for the sort-key triggers and queries.

#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFullTextRank.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteStatement.h"

#include <memory>
#include <optional>

namespace Corvelane::Data {

namespace {

// One query a function runs per call, prepared once and reset after every use: a trigger
// calls three functions per row, and preparing each time would triple the cost of bulk
// writes. A function never calls itself, so its statement is never in use twice at once.
class CachedQuery {
public:
    // Nothing is prepared here. The SQL text is copied, so the caller's string may go away, but
    // the connection is held by reference and must outlive this object.
    CachedQuery(Platform::SqliteConnection& connection, std::string sql)
        : m_connection(connection), m_sql(std::move(sql))
    {
    }

    // Binds the integers, steps once and returns the first column of the first row as
    // bytes; nothing when there is no row or the column is NULL.
    std::optional<std::string> firstText(std::initializer_list<std::int64_t> arguments)
    {
        // Preparing waits for the first call, so a function can be registered before the tables
        // its SQL names exist.
        if (!m_statement) m_statement.emplace(m_connection, m_sql);
        Platform::SqliteStatement& statement = *m_statement;
        // SQLite numbers parameters from 1: for {7, 3} the first ? gets 7 and the second gets 3.
        int index = 1;
        for (std::int64_t argument : arguments) statement.bindInt64(index++, argument);
        std::optional<std::string> result;
        // An error code gives nothing, just like a missing row. The NULL test matters for
        // group_concat, which over no rows still returns one row, holding NULL.
        if (statement.stepResult() == Platform::SqliteCode::Row && !statement.columnIsNull(0))
            result = statement.columnText(0);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next call depends on this. The text is already copied into the result.
        statement.reset();
        return result;
    }

private:
    Platform::SqliteConnection& m_connection;
    std::string m_sql;
    std::optional<Platform::SqliteStatement> m_statement;
};

using Call = Platform::SqliteFunctionCall;

// A function that answers NULL for a NULL argument, else the text of one look-up.
Platform::SqliteConnection::ScalarFunction textLookup(Platform::SqliteConnection& connection, const char* sql)
{
    // Shared ownership lets copies of the returned callable use the same prepared statement.
    auto query = std::make_shared<CachedQuery>(connection, sql);
    return [query](Call& call) {
        // SQLite reads a NULL as integer 0, so without this test the look-up would run for id 0.
        if (call.isNull(0)) return call.resultNull();
        auto text = query->firstText({call.int64(0)});
        if (text) call.resultText(*text);
        else call.resultNull();
    };
}

// A function whose result is the collation key of the text of a look-up, NULL without text.
Platform::SqliteConnection::ScalarFunction keyOfLookup(Platform::SqliteConnection& connection, const char* sql,
                                                       int argumentCount, const LibraryDatabase* database)
{
    auto query = std::make_shared<CachedQuery>(connection, sql);
    // The collator is asked for at each call, so a key follows the collator in force then. The
    // database pointer is not owned and must stay valid while the function is registered.
    return [query, argumentCount, database](Call& call) {
        // argumentCount has to match both the number of ? in the SQL and the count given to
        // registerFunction.
        auto text = argumentCount == 1 ? query->firstText({call.int64(0)})
                                       : query->firstText({call.int64(0), call.int64(1)});
        if (!text || text->empty()) return call.resultNull();
        call.resultBlob(Util::collationKey(*text, database->sortCollator()));
    };
}

// Closes the subquery its users open with "FROM (", and needs tracks joined for the three role
// columns. CASE takes the first match, so an artist who is both soloist and conductor ranks 0. A
// NULL role matches nobody, and equal ranks fall back to sort_binary_name.
constexpr const char* trackArtistsOrder =
    " ORDER BY CASE WHEN artist_id = soloist_id THEN 0 WHEN artist_id = conductor_id THEN 1 "
    "WHEN artist_id = ensemble_id THEN 2 ELSE 3 END, sort_binary_name)";

}  // namespace

void LibraryDatabase::m_registerLookupFunctions()
{
    Platform::SqliteConnection& c = *m_db;
    m_fullTextRank = Platform::SqliteFullTextRank::registerOn(c);
    c.registerFunction("get_artist_name", 1, textLookup(c, "SELECT name FROM artists WHERE artist_id = ?"));
    c.registerFunction("get_album_title", 1, textLookup(c, "SELECT title FROM albums WHERE album_id = ?"));
    // The inner ORDER BY sets the order in which group_concat receives the names.
    c.registerFunction("get_track_artists", 1,
                       textLookup(c, "SELECT group_concat(name,', ') FROM ( SELECT name FROM artists NATURAL JOIN "
                                     "tracks_artists WHERE tracks_artists.track_id = ? ORDER BY sort_binary_name)"));
    c.registerFunction("get_album_artists", 1,
                       textLookup(c, "SELECT group_concat(name,', ') FROM ( SELECT name FROM artists NATURAL JOIN "
                                     "albums_artists WHERE albums_artists.album_id = ? ORDER BY sort_binary_name)"));
}

void LibraryDatabase::m_registerKeyFunctions()
{
    Platform::SqliteConnection& c = *m_db;
    const std::string trackArtists =
        std::string("SELECT group_concat(sort_name,', ') FROM ( SELECT sort_name FROM artists NATURAL JOIN "
                    "tracks_artists JOIN tracks ON tracks.track_id = tracks_artists.track_id WHERE "
                    "tracks.track_id = ?") +
        trackArtistsOrder;
    // Gives the key as if one artist were not on the track: with artists 3 and 5 on track 7, the
    // arguments (7, 3) leave only 5. If 3 is the only artist, the result is NULL.
    const std::string trackArtistsExcept =
        std::string("SELECT group_concat(sort_name,', ') FROM ( SELECT sort_name FROM artists NATURAL JOIN "
                    "tracks_artists JOIN tracks ON tracks.track_id = tracks_artists.track_id WHERE "
                    "tracks.track_id = ? AND artist_id != ?") +
        trackArtistsOrder;
    // Passing c_str() of a local is fine, because CachedQuery keeps its own copy of the SQL.
    c.registerFunction("track_sort_binary_artists", 1, keyOfLookup(c, trackArtists.c_str(), 1, this));
    c.registerFunction("track_sort_binary_artists_except", 2, keyOfLookup(c, trackArtistsExcept.c_str(), 2, this));
    c.registerFunction("album_sort_binary_artists", 1,
                       keyOfLookup(c,
                                   "SELECT group_concat(sort_name,', ') FROM ( SELECT sort_name FROM artists "
                                   "NATURAL JOIN albums_artists JOIN albums AS alb ON alb.album_id = "
                                   "albums_artists.album_id WHERE alb.album_id = ? ORDER BY sort_binary_name)",
                                   1, this));
    // firstText steps once, so only the artist lowest in sort_binary_name is read.
    auto firstSortName = std::make_shared<CachedQuery>(
        c, "SELECT sort_name FROM ( SELECT sort_name FROM artists NATURAL JOIN albums_artists JOIN albums AS alb "
           "ON alb.album_id = albums_artists.album_id WHERE alb.album_id = ? ORDER BY sort_binary_name)");
    // Returns the bytes of the sort name itself as a blob, not a collation key, so it can't be
    // compared with the results of the key functions.
    c.registerFunction("album_first_artist_sort_name", 1, [firstSortName](Call& call) {
        auto name = firstSortName->firstText({call.int64(0)});
        if (!name || name->empty()) return call.resultNull();
        call.resultBlob(*name);
    });
    c.registerFunction("album_sort_binary_artists_except", 2,
                       keyOfLookup(c,
                                   "SELECT group_concat(sort_name,', ') FROM ( SELECT sort_name FROM artists "
                                   "NATURAL JOIN albums_artists WHERE albums_artists.album_id = ? AND "
                                   "artist_id != ? ORDER BY sort_binary_name)",
                                   2, this));
    // Unlike the look-ups, NULL or empty text gives an empty blob here, never NULL.
    c.registerFunction("collated_string", 1, [this](Call& call) {
        std::string_view text = call.isNull(0) ? std::string_view() : call.text(0);
        call.resultBlob(text.empty() ? std::string() : Util::collationKey(text, sortCollator()));
    });
}

int LibraryDatabase::registerSqlFunctions()
{
    return runSync([this] {
        m_registerLookupFunctions();
        return 0;
    });
}

int LibraryDatabase::registerSortKeyFunctions()
{
    // installChangeTracking() calls runSync itself, so runSync has to carry out a nested call in
    // place.
    return runSync([this] {
        m_registerKeyFunctions();
        installChangeTracking();
        return 0;
    });
}

void LibraryDatabase::ensureSqlFunctions()
{
    // The flag is set here and not in registerSqlFunctions(), so calling that directly leaves
    // fullTextFunctionsRegistered() unchanged. The key functions below are registered again on
    // every call, which gives them fresh statements.
    if (!m_fullTextFunctionsRegistered) {
        registerSqlFunctions();
        m_fullTextFunctionsRegistered = true;
    }
    registerSortKeyFunctions();
    m_ready = true;
}

bool LibraryDatabase::isReady() const
{
    return m_ready;
}

bool LibraryDatabase::fullTextFunctionsRegistered() const
{
    return m_fullTextFunctionsRegistered;
}

}  // namespace Corvelane::Data
