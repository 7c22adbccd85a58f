// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/trash/TrashedTrack.h"

#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

// NULL becomes an absent value while empty text stays present, so the two remain distinct after a
// save and a load.
std::optional<std::string> optionalTextColumn(const SqliteStatement& statement, int column)
{
    if (statement.columnIsNull(column)) return std::nullopt;
    return statement.columnText(column);
}

// SQLite reads a NULL integer column as 0, so the NULL test has to come first to tell a missing
// disc number from disc 0.
std::optional<std::int32_t> optionalInt32(const SqliteStatement& statement, int column)
{
    if (statement.columnIsNull(column)) return std::nullopt;
    return static_cast<std::int32_t>(statement.columnInt64(column));
}

std::optional<std::string> optionalBlob(const SqliteStatement& statement, int column)
{
    if (statement.columnIsNull(column)) return std::nullopt;
    return statement.columnBlob(column);
}

// An absent value is bound as an explicit NULL, which lets an UPDATE clear text the row held
// before.
void bindTextIfAny(SqliteStatement& statement, int index, const std::optional<std::string>& text)
{
    if (text)
        statement.bindText(index, *text);
    else
        statement.bindNull(index);
}

void bindOptionalInt(SqliteStatement& statement, int index, const std::optional<std::int64_t>& value)
{
    statement.bindOptionalInt64(index, value);
}

// An empty byte sequence is stored as NULL, like an absent one.
void bindNonEmptyBlob(SqliteStatement& statement, int index, const std::optional<std::string>& bytes)
{
    if (bytes && !bytes->empty())
        statement.bindBlob(index, *bytes);
    else
        statement.bindNull(index);
}

// Lets the 32-bit disc and track numbers go through the 64-bit bind calls; an absent number stays
// absent rather than turning into 0.
std::optional<std::int64_t> widened(const std::optional<std::int32_t>& value)
{
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

}  // namespace

// Only the address is kept, so the database must outlive the record: load, save and remove all go
// through it.
TrashedTrack::TrashedTrack(LibraryDatabase& database) : m_database(&database) {}

namespace {

// The order here is a contract: m_readRow reads these 18 columns by position, 0 to 17, and loadAll
// expects the track_id it appends at 18. Adding or moving a column means changing both.
constexpr const char* kTrashedTrackColumns =
    "title, album_title, artists_names, composer_name, genre, grouping, sample_rate, bitdepth, "
    "total_time_seconds, disc_number, track_number, itunes_persistent_id, location_bookmark, "
    "location_dev_uuid, location_rel_path, location_type, file_type, cue_sheet_bookmark";

// "SELECT <the columns>" followed by `rest`, built in one string (no chain of temporaries).
std::string trashedTrackSelect(std::string_view rest)
{
    // Nothing is put between the columns and `rest`, so `rest` has to bring its own leading space
    // or comma.
    std::string sql = "SELECT ";
    sql += kTrashedTrackColumns;
    sql += rest;
    return sql;
}

}  // namespace

// Copies the statement's current row into the fields. The statement must already stand on a row,
// and the caller sets trackId itself because the shared column list does not contain it.
void TrashedTrack::m_readRow(const Platform::SqliteStatement& statement)
{
    // From here on save() updates the existing row instead of inserting a new one.
    stored = true;
    title = statement.columnText(0);
    albumTitle = optionalTextColumn(statement, 1);
    artistsNames = optionalTextColumn(statement, 2);
    composerName = optionalTextColumn(statement, 3);
    genre = optionalTextColumn(statement, 4);
    grouping = optionalTextColumn(statement, 5);
    sampleRate = static_cast<std::int32_t>(statement.columnInt64(6));
    bitdepth = static_cast<std::int32_t>(statement.columnInt64(7));
    totalTimeSeconds = statement.columnDouble(8);
    discNumber = optionalInt32(statement, 9);
    trackNumber = optionalInt32(statement, 10);
    iTunesPersistentId = statement.columnOptionalInt64(11);
    locationBookmark = optionalBlob(statement, 12);
    locationDevUuid = statement.columnText(13);
    locationRelPath = statement.columnText(14);
    // The range is checked on the full 64-bit value, before narrowing. A stored 4294967297 would
    // narrow to 1 and pass for a valid type; checked this way it falls back to 0, as 7 or -1 does.
    const std::int64_t type = statement.columnInt64(15);
    locationType = type >= 0 && type <= 3 ? static_cast<std::int32_t>(type) : 0;
    fileType = statement.columnText(16);
    cueSheetBookmark = optionalBlob(statement, 17);
}

// Answers false both when the statement cannot be prepared and when no row has this id; in either
// case the record's fields keep their earlier values.
bool TrashedTrack::load(std::int64_t id)
{
    return m_database->runSync([&] {
        auto statement = Platform::tryCachedStatement(
            m_database->connection(),
            trashedTrackSelect(" FROM trashed_tracks WHERE track_id = ?"));
        if (!statement) return false;
        statement->bindInt64(1, id);
        if (statement->stepResult() != SqliteCode::Row) return false;
        // The id is taken over only once a row was found, so a failed load cannot leave the record
        // pointing at another row.
        trackId = id;
        m_readRow(*statement);
        return true;
    });
}

// `orderClause` is joined to the SQL text directly after the table name, so it needs a leading
// space, as in " ORDER BY title"; when it is empty the row order is unspecified. A statement that
// does not prepare gives nullopt, whereas an empty table gives an empty list.
std::optional<std::vector<TrashedTrack>> TrashedTrack::loadAll(LibraryDatabase& database,
                                                               const std::string& orderClause)
{
    return database.runSync([&]() -> std::optional<std::vector<TrashedTrack>> {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            trashedTrackSelect(", track_id FROM trashed_tracks" + orderClause));
        if (!statement) return std::nullopt;
        std::vector<TrashedTrack> records;
        while (statement->stepResult() == SqliteCode::Row) {
            TrashedTrack record(database);
            // Position 18 is the track_id appended after the 18 shared columns.
            record.trackId = statement->columnInt64(18);
            record.m_readRow(*statement);
            records.push_back(std::move(record));
        }
        return records;
    });
}

// Writes the whole record, choosing by `stored` between updating the row trackId names and
// inserting a new one. The two branches number their parameters differently, so a new column has
// to be added to each of them as well as to the shared column list.
bool TrashedTrack::save()
{
    return m_database->runSync([&] {
        if (stored) {
            auto statement = Platform::tryCachedStatement(
                m_database->connection(),
                "UPDATE trashed_tracks SET title = ?, album_title = ?, artists_names = ?, composer_name = ?, genre = "
                "?, grouping = ?, sample_rate = ?, bitdepth = ?, total_time_seconds = ?, disc_number = ?, "
                "track_number = ?, itunes_persistent_id = ?, location_bookmark = ?, location_dev_uuid = ?, "
                "location_rel_path = ?, location_type = ?, file_type = ?, cue_sheet_bookmark = ? WHERE track_id = ?");
            if (!statement) return false;
            // Parameters follow the SET list one by one from 1 to 18. Every column is named here,
            // so a field that has become absent overwrites its old value with NULL.
            statement->bindText(1, title);
            bindTextIfAny(*statement, 2, albumTitle);
            bindTextIfAny(*statement, 3, artistsNames);
            bindTextIfAny(*statement, 4, composerName);
            bindTextIfAny(*statement, 5, genre);
            bindTextIfAny(*statement, 6, grouping);
            statement->bindInt64(7, sampleRate).bindInt64(8, bitdepth).bindDouble(9, totalTimeSeconds);
            bindOptionalInt(*statement, 10, widened(discNumber));
            bindOptionalInt(*statement, 11, widened(trackNumber));
            bindOptionalInt(*statement, 12, iTunesPersistentId);
            bindNonEmptyBlob(*statement, 13, locationBookmark);
            statement->bindText(14, locationDevUuid).bindText(15, locationRelPath).bindInt64(16, locationType);
            statement->bindText(17, fileType);
            bindNonEmptyBlob(*statement, 18, cueSheetBookmark);
            // The row id follows the 18 column values, as the WHERE clause is last in the text.
            statement->bindInt64(19, trackId);
            return statement->stepResult() == SqliteCode::Done;
        }

        // Only the optional columns that have a value are named, in a fixed order.
        std::string columns =
            "title, sample_rate, bitdepth, total_time_seconds, location_dev_uuid, location_rel_path, location_type, "
            "file_type";
        // One placeholder for each of the eight columns that are always present; the optional ones
        // are therefore numbered from 9.
        std::string placeholders = "?, ?, ?, ?, ?, ?, ?, ?";
        // The SQL text depends on which fields are present, so it must be complete before a
        // statement exists to bind to. Each helper below adds a column, a placeholder and a binder
        // together, which keeps the three in the same order.
        std::vector<std::function<void(SqliteStatement&, int)>> binders;
        auto addText = [&](const char* column, const std::optional<std::string>& value) {
            if (!value) return;
            columns += std::string(", ") + column;
            placeholders += ", ?";
            // Captures a reference to the record's own field, which is still alive when the
            // binders run further down.
            binders.push_back([&value](SqliteStatement& s, int i) { s.bindText(i, *value); });
        };
        auto addInt = [&](const char* column, std::optional<std::int64_t> value) {
            if (!value) return;
            columns += std::string(", ") + column;
            placeholders += ", ?";
            // Captures a copy, unlike the text and blob binders: `value` is a parameter of the
            // helper and is gone once the helper returns.
            binders.push_back([value](SqliteStatement& s, int i) { s.bindInt64(i, *value); });
        };
        auto addBlob = [&](const char* column, const std::optional<std::string>& value) {
            if (!value) return;
            columns += std::string(", ") + column;
            placeholders += ", ?";
            // Left unbound when empty, so the column holds NULL.
            binders.push_back([&value](SqliteStatement& s, int i) {
                if (!value->empty()) s.bindBlob(i, *value);
            });
        };
        addText("album_title", albumTitle);
        addText("artists_names", artistsNames);
        addText("composer_name", composerName);
        addText("genre", genre);
        addText("grouping", grouping);
        addInt("disc_number", widened(discNumber));
        addInt("track_number", widened(trackNumber));
        addInt("itunes_persistent_id", iTunesPersistentId);
        addBlob("location_bookmark", locationBookmark);
        addBlob("cue_sheet_bookmark", cueSheetBookmark);

        auto statement = Platform::tryCachedStatement(
            m_database->connection(), "INSERT INTO trashed_tracks (" + columns + ") VALUES (" + placeholders + ")");
        if (!statement) return false;
        statement->bindText(1, title).bindInt64(2, sampleRate).bindInt64(3, bitdepth).bindDouble(4, totalTimeSeconds);
        statement->bindText(5, locationDevUuid).bindText(6, locationRelPath).bindInt64(7, locationType);
        statement->bindText(8, fileType);
        // Binder i belongs to parameter 9 + i. With only genre and track_number present, the text
        // has ten placeholders: genre is bound at 9 and track_number at 10.
        for (std::size_t i = 0; i < binders.size(); ++i) binders[i](*statement, static_cast<int>(9 + i));
        if (statement->stepResult() != SqliteCode::Done) return false;
        // The connection reports the id of its latest insert, so it is read here, before the
        // callback ends and another insert can replace it.
        trackId = m_database->connection().lastInsertRowid();
        // Set only after the insert succeeded, so calling save() again after a failure tries
        // another insert rather than updating a row that does not exist.
        stored = true;
        return true;
    });
}

// Deletes the row but leaves the fields in memory. With `stored` cleared, a later save() inserts
// the record again and replaces trackId with the new row's id. Deleting an id that matches no row
// also ends in Done and counts as success.
bool TrashedTrack::remove()
{
    return m_database->runSync([&] {
        auto statement =
            Platform::tryCachedStatement(m_database->connection(), "DELETE FROM trashed_tracks WHERE track_id = ?");
        if (!statement) return false;
        statement->bindInt64(1, trackId);
        if (statement->stepResult() != SqliteCode::Done) return false;
        stored = false;
        return true;
    });
}

// The device is matched along with the folder, so rows with the same relative path on another
// device stay. The SQL text does not depend on the arguments and is built once, on the first call.
bool TrashedTrack::deleteUnderPath(LibraryDatabase& database, const std::string& deviceUuid, const std::string& folder)
{
    // Folder names are outside input: LIKE would read "_" and "%" in them as wildcards and
    // fold ASCII case, deleting other folders' rows. Only what lies below the folder goes.
    static const std::string sql = "DELETE FROM trashed_tracks WHERE location_dev_uuid = ?1 AND "
        + FolderPrefix::condition("location_rel_path", 0, 2);
    return database.runSync([&] {
        auto statement = Platform::tryCachedStatement(database.connection(), sql);
        if (!statement) return false;
        statement->bindText(1, deviceUuid).bindText(2, FolderPrefix::below(folder));
        return statement->stepResult() == SqliteCode::Done;
    });
}

// Compares with IS because `=` is never true against NULL. An absent number therefore matches only
// rows where that column is NULL and does not act as a wildcard: disc 1 without a track number
// deletes rows with disc_number 1 and a NULL track_number, and leaves disc 1, track 3 alone.
bool TrashedTrack::deleteAtLocation(LibraryDatabase& database, const std::string& deviceUuid,
                                    const std::string& relativePath, std::optional<std::int32_t> discNumber,
                                    std::optional<std::int32_t> trackNumber)
{
    return database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(),
            "DELETE FROM trashed_tracks WHERE location_dev_uuid IS ? AND location_rel_path IS ? AND disc_number IS ? "
            "AND track_number IS ?");
        if (!statement) return false;
        statement->bindText(1, deviceUuid).bindText(2, relativePath);
        statement->bindOptionalInt64(3, widened(discNumber)).bindOptionalInt64(4, widened(trackNumber));
        return statement->stepResult() == SqliteCode::Done;
    });
}

// Rewrites the device id on all rows that carry the old one, with change tracking stopped around
// the update. The outcome is not passed on to the caller.
void TrashedTrack::moveDeviceUuid(const std::string& oldUuid, const std::string& newUuid, LibraryDatabase& database)
{
    database.runSync([&] {
        database.stopChangeTracking();
        bool done = false;
        if (auto statement = Platform::tryCachedStatement(
                database.connection(), "UPDATE trashed_tracks SET location_dev_uuid = ? WHERE location_dev_uuid = ?")) {
            statement->bindText(1, newUuid).bindText(2, oldUuid);
            done = statement->stepResult() == SqliteCode::Done;
        }
        // Runs whether or not the update succeeded, so a failed statement does not skip putting
        // change tracking back.
        database.runSync([&] { return database.installChangeTracking(); });
        return done;
    });
}

// A COUNT without grouping yields one row even for an empty table, so the fallback 0 stands for a
// failed query; callers cannot tell it from a real count of 0.
std::int64_t TrashedTrack::count(LibraryDatabase& database)
{
    return database.runSync([&]() -> std::int64_t {
        auto statement = Platform::tryCachedStatement(database.connection(), "SELECT COUNT(track_id) FROM trashed_tracks");
        if (!statement || statement->stepResult() != SqliteCode::Row) return 0;
        return statement->columnInt64(0);
    });
}

}  // namespace Corvelane::Data
