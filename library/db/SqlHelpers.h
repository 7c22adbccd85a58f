// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small statement helpers of the engine's own tasks (private to library/db). Database thread.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data::SqlHelpers {

// Prepares, steps once and finalises; returns SQLite's code for callers that pass failures
// over on purpose (schema statements of a fixed sequence, which are not worth keeping).
inline int runOnce(Platform::SqliteConnection& connection, std::string_view sql)
{
    auto statement = Platform::SqliteStatement::tryPrepare(connection, sql);
    // A failed prepare must not look like success: if the connection reports code 0, the caller
    // gets 1, SQLite's general error, instead.
    if (!statement) return connection.errorCode() ? connection.errorCode() : 1;
    // The step's own code goes back, so a schema statement that worked gives SQLite's DONE rather
    // than OK; compare accordingly.
    return statement->stepResult();
}

// nullopt covers a missing row as well as a failed prepare or step; a caller that must tell these
// apart has to ask the connection.
inline std::optional<std::int64_t> readPreferenceInteger(Platform::SqliteConnection& connection,
                                                         std::string_view name)
{
    auto statement = Platform::tryCachedStatement(connection, "SELECT value FROM preferences WHERE name = ?");
    if (!statement) return std::nullopt;
    statement->bindText(1, name);
    if (statement->stepResult() != Platform::SqliteCode::Row) return std::nullopt;
    return statement->columnInt64(0);
}

inline std::optional<std::string> readPreferenceText(Platform::SqliteConnection& connection, std::string_view name)
{
    auto statement = Platform::tryCachedStatement(connection, "SELECT value FROM preferences WHERE name = ?");
    if (!statement) return std::nullopt;
    statement->bindText(1, name);
    if (statement->stepResult() != Platform::SqliteCode::Row) return std::nullopt;
    return statement->columnText(0);
}

// `sql` takes (name, value); the value is bound as an integer.
inline int writePreferenceInteger(Platform::SqliteConnection& connection, std::string_view sql,
                                  std::string_view name, std::int64_t value)
{
    auto statement = Platform::tryCachedStatement(connection, sql);
    // A statement that cannot be prepared is reported as the plain Error code, while a failing
    // step below returns its own code.
    if (!statement) return Platform::SqliteCode::Error;
    statement->bindText(1, name).bindInt64(2, value);
    return statement->stepResult();
}

// Text twin of writePreferenceInteger, with the same parameter order: name first, value second.
// The two constants below fit both.
inline int writePreferenceText(Platform::SqliteConnection& connection, std::string_view sql, std::string_view name,
                               std::string_view value)
{
    auto statement = Platform::tryCachedStatement(connection, sql);
    if (!statement) return Platform::SqliteCode::Error;
    statement->bindText(1, name).bindText(2, value);
    return statement->stepResult();
}

// Where the table holds names unique, this plain INSERT fails on a name already present and leaves
// the old value.
inline constexpr std::string_view insertPreference = "INSERT INTO PREFERENCES (name, value) VALUES ( ?, ? )";
// On such a conflict SQLite deletes the old row and inserts a new one, so a column not listed here
// would fall back to its default.
inline constexpr std::string_view replacePreference =
    "INSERT OR REPLACE INTO PREFERENCES (name, value) VALUES ( ?, ? )";

// The first column of every row as integers; throws SqliteError on failure.
inline std::vector<std::int64_t> readIds(Platform::SqliteConnection& connection, std::string_view sql)
{
    // This takes the throwing cachedStatement, unlike the other helpers, so an empty vector means
    // no rows and not a failed read.
    auto statement = connection.cachedStatement(sql);
    std::vector<std::int64_t> ids;
    while (statement->step()) ids.push_back(statement->columnInt64(0));
    return ids;
}

// The type filter leaves out views and indexes, while virtual tables count as tables. NOCASE
// follows SQLite, which matches table names without regard to ASCII case. False also stands for a
// failed read.
inline bool tableExists(Platform::SqliteConnection& connection, std::string_view name)
{
    auto statement = Platform::tryCachedStatement(
        connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    if (!statement) return false;
    statement->bindText(1, name);
    return statement->stepResult() == Platform::SqliteCode::Row;
}

inline bool columnExists(Platform::SqliteConnection& connection, std::string_view table, std::string_view column)
{
    auto statement =
        Platform::tryCachedStatement(connection, "SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
    if (!statement) return false;
    statement->bindText(1, table).bindText(2, column);
    return statement->stepResult() == Platform::SqliteCode::Row;
}

}  // namespace Corvelane::Data::SqlHelpers
