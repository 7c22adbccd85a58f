// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/library/db/LibraryTestSupport.h"

#include "library/db/FullTextBatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Corvelane::Testing {

// Builds libraries for tests, fills them with rows through plain SQL and counts the work that
// statements cost. Past the creation, each helper reaches the connection inside runSync, so
// statements, trace callbacks and transactions run on the database thread. The helpers nest: a
// fill running in a transaction task calls the insert helpers, which enter runSync again from that
// thread. The insert helpers return row ids, which insertTrack takes for its album and the link
// helpers take for their pairs.
std::unique_ptr<Data::LibraryDatabase> makeNewLibrary(const std::string& path)
{
    auto database = std::make_unique<Data::LibraryDatabase>(path);
    // The schema comes first, because SQLite creates a trigger only on a table that already
    // exists.
    database->createSchema();
    database->registerSqlFunctions();
    database->createTracksFtsTriggers();
    database->ensureSqlFunctions();
    database->createSortKeyTriggers(false);
    return database;
}

void execSql(Data::LibraryDatabase& database, const std::string& sql)
{
    database.runSync([&] { database.connection().exec(sql); });
}

std::string queryText(Data::LibraryDatabase& database, const std::string& sql)
{
    return database.runSync([&] {
        Platform::SqliteStatement statement(database.connection(), sql);
        // No row and a row holding empty text give the same result, so a test that must tell them
        // apart has to count rows.
        return statement.step() ? statement.columnText(0) : std::string();
    });
}

std::int64_t queryInt(Data::LibraryDatabase& database, const std::string& sql)
{
    return database.runSync([&] {
        Platform::SqliteStatement statement(database.connection(), sql);
        // -1 stands for no row at all. A count(*) query gives a row even over an empty table, so
        // there 0 is a real answer.
        return statement.step() ? statement.columnInt64(0) : std::int64_t{-1};
    });
}

std::int64_t insertArtist(Data::LibraryDatabase& database, const std::string& name, int source,
                          std::optional<std::string> sortName)
{
    return database.runSync([&] {
        auto statement = database.connection().cachedStatement(
            "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) VALUES (?, ?, ?, "
            "collated_string(?), ?)");
        // Only an absent sort name falls back to the name; an empty one that was passed is bound
        // as it is. The text is bound twice, once plain and once through collated_string, which
        // makes the binary sort key.
        std::string sort = sortName.value_or(name);
        statement->bindText(1, name).bindText(2, name).bindText(3, sort).bindText(4, sort).bindInt64(5, source);
        statement->run();
        // Read in the same task as the insert, before another task can insert on this connection
        // and change the value.
        return database.connection().lastInsertRowid();
    });
}

std::int64_t insertAlbum(Data::LibraryDatabase& database, const std::string& title, int source)
{
    return database.runSync([&] {
        auto statement = database.connection().cachedStatement(
            "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
            "parent_folder, sample_rate, bitdepth, source) VALUES (?, ?, ?, collated_string(?), 'dev', ?, 44100, "
            "16, ?)");
        // The fifth binding puts the title in parent_folder, so albums with different titles also
        // differ in their folder.
        statement->bindText(1, title).bindText(2, title).bindText(3, title).bindText(4, title).bindText(5, title);
        statement->bindInt64(6, source);
        statement->run();
        return database.connection().lastInsertRowid();
    });
}

std::int64_t insertTrack(Data::LibraryDatabase& database, const std::string& title,
                         std::optional<std::int64_t> albumId, int source, const std::string& relativePath)
{
    return database.runSync([&] {
        // Fixtures insert thousands of tracks: the statement is compiled once per connection.
        auto statement = database.connection().cachedStatement(
            "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, "
            "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
            "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES (?, ?, ?, "
            "collated_string(?), ?, 1000, 1000, 1.0, 0, 1411, 44100, 16, 'dev', ?, '', ?, 'flac')");
        statement->bindText(1, title).bindText(2, title).bindText(3, title).bindText(4, title);
        statement->bindOptionalInt64(5, albumId);
        // The title "Song" without a path gives "Song.flac". Tracks sharing a title therefore
        // share a location unless the caller passes paths.
        statement->bindText(6, relativePath.empty() ? title + ".flac" : relativePath);
        statement->bindInt64(7, source);
        statement->run();
        return database.connection().lastInsertRowid();
    });
}

namespace {

// Whether `sql` names the tracks table itself (a join or a read of its rows), not only a
// table whose name ends with it, as the playlists' entries do.
bool readsTracksTable(std::string_view sql)
{
    // The underscore counts as part of a word, which is what refuses both playlist_tracks and
    // tracks_artists. The cast is needed because isalnum is undefined for negative char values, as
    // bytes of UTF-8 text can be.
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A refused match does not end the search: in "FROM playlist_tracks JOIN tracks ON" the first
    // hit follows an underscore, and the second, between spaces, gives true. The test goes by
    // lower-case text alone, so the word inside a quoted string would match too.
    for (std::size_t at = sql.find("tracks"); at != std::string_view::npos; at = sql.find("tracks", at + 1))
        if ((at == 0 || !word(sql[at - 1])) && (at + 6 == sql.size() || !word(sql[at + 6]))) return true;
    return false;
}

}  // namespace

void countStatementWork(Data::LibraryDatabase& database, StatementWork& work)
{
    // SQLite keeps one trace callback per connection, so a second call replaces the first. It
    // holds the bare address of `work`, which must outlive the counting; counts are added to what
    // `work` already holds.
    database.runSync([&] {
        sqlite3_trace_v2(
            database.connection().handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE,
            [](unsigned what, void* context, void* statement, void* text) {
                auto& counted = *static_cast<StatementWork*>(context);
                // Whether each statement's run started since the counting did, and so its steps
                // counted from its start; kept per thread as the tracks' flags are.
                thread_local std::unordered_set<const void*> running;
                // The profile event comes when a run finishes, so a statement still being stepped
                // has added no steps yet. One that was already running when the counting began is
                // not in the set and is left out.
                if (what == SQLITE_TRACE_PROFILE) {
                    if (running.erase(statement) > 0)
                        counted.steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 0);
                    return 0;
                }
                // Whether each statement reads the tracks table, told as its run starts, before its
                // rows; kept per thread, as each library calls back on its own database thread.
                thread_local std::unordered_map<const void*, bool> tracksRead;
                if (what == SQLITE_TRACE_ROW) {
                    ++counted.rows;
                    if (const auto found = tracksRead.find(statement); found != tracksRead.end() && found->second)
                        ++counted.trackRows;
                } else {
                    // Statements run by triggers are counted here too, though they get no flag or
                    // step count of their own.
                    ++counted.statements;
                    const char* sql = static_cast<const char*>(text);
                    // A trigger's statements are told as comments; its rows are none of the caller's.
                    if (sql && std::string_view(sql).rfind("--", 0) != 0) {
                        // A trigger's statements arrive with the pointer of the statement that
                        // fired them. Recording them would overwrite the caller's flag and zero
                        // its steps halfway.
                        tracksRead[statement] = readsTracksTable(sql);
                        // The last argument zeroes the counter, which otherwise adds up over the
                        // runs of a kept statement: two runs of 100 steps would be read as 100 and
                        // then 200, making 300 in place of 200.
                        sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
                        running.insert(statement);
                    }
                }
                return 0;
            },
            &work);
    });
}

void stopCountingStatementWork(Data::LibraryDatabase& database)
{
    database.runSync([&] { sqlite3_trace_v2(database.connection().handle(), 0, nullptr, nullptr); });
}

namespace {

void inTransaction(Data::LibraryDatabase& database, const std::function<void()>& fill, bool batched)
{
    database.runSync([&] {
        auto& connection = database.connection();
        // Read before the change, so that both ways out can put the setting back.
        const std::string previous = queryText(database, "PRAGMA temp_store");
        // SQLite takes the setting only outside a transaction.
        connection.exec("PRAGMA temp_store = MEMORY");
        try {
            connection.exec("BEGIN");
            std::optional<Data::FullTextBatch> batch;
            if (batched) {
                // The batch lives inside the try block, so on a failure it is destroyed before the
                // handler rolls back.
                batch.emplace(database);
                if (!batch->deferred()) throw std::runtime_error("the fixture's full-text rows could not be deferred");
            }
            // `fill` must not issue BEGIN itself, as SQLite refuses one inside an open
            // transaction.
            fill();
            // Finished before COMMIT, so the full-text rows land in the same transaction as the
            // rows they describe.
            if (batch && !batch->finish()) throw std::runtime_error("the fixture's full-text rows were not written");
            connection.exec("COMMIT");
        } catch (...) {
            // The transaction may not be open here: BEGIN itself can fail, and SQLite rolls back
            // by itself on some errors, such as a full disk.
            if (connection.inTransaction())
                connection.execIgnoringResult("ROLLBACK");
            // Comes after the rollback, since the setting cannot change inside a transaction.
            connection.execIgnoringResult("PRAGMA temp_store = " + previous);
            throw;
        }
        connection.exec("PRAGMA temp_store = " + previous);
    });
}

}  // namespace

void inOneTransaction(Data::LibraryDatabase& database, const std::function<void()>& fill)
{
    inTransaction(database, fill, false);
}

void inOneBatch(Data::LibraryDatabase& database, const std::function<void()>& fill)
{
    inTransaction(database, fill, true);
}

namespace {

// Runs the kept statement `sql` with two ids bound: fixtures link thousands of rows.
void insertPair(Data::LibraryDatabase& database, const char* sql, std::int64_t first, std::int64_t second)
{
    database.runSync([&] {
        auto statement = database.connection().cachedStatement(sql);
        // The ids fill the placeholders in order. Both are plain integers, so a swapped pair
        // compiles and links the wrong rows.
        statement->bindInt64(1, first).bindInt64(2, second);
        statement->run();
    });
}

}  // namespace

void linkTrackArtist(Data::LibraryDatabase& database, std::int64_t trackId, std::int64_t artistId)
{
    insertPair(database, "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)", trackId, artistId);
}

void linkAlbumArtist(Data::LibraryDatabase& database, std::int64_t albumId, std::int64_t artistId)
{
    insertPair(database, "INSERT INTO albums_artists (album_id, artist_id) VALUES (?, ?)", albumId, artistId);
}

}  // namespace Corvelane::Testing
