// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One prepared statement (RAII) with bind, step and column helpers. Parameters are numbered
// from 1, columns from 0, as in SQLite.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace Corvelane::Platform {

class SqliteConnection;

class SqliteStatement {
public:
    // How long a statement is meant to live: Persistent tells SQLite it will be reused many
    // times (statement caches), OneOff that it is finalised soon.
    enum class Lifetime { OneOff, Persistent };

    // Prepares `sql`; throws SqliteError when it does not compile.
    SqliteStatement(const SqliteConnection& connection, std::string_view sql, Lifetime lifetime = Lifetime::OneOff);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepares without throwing: an empty optional when the statement does not compile, for
    // statements whose failure the caller passes over.
    static std::optional<SqliteStatement> tryPrepare(const SqliteConnection& connection, std::string_view sql,
                                                     Lifetime lifetime = Lifetime::OneOff);

    SqliteStatement& bindNull(int index);
    SqliteStatement& bindInt64(int index, std::int64_t value);
    SqliteStatement& bindDouble(int index, double value);
    // Text and blobs are copied by SQLite.
    SqliteStatement& bindText(int index, std::string_view text);
    SqliteStatement& bindBlob(int index, std::string_view bytes);
    // Text and blobs SQLite reads where they are, without a copy: the caller keeps them alive
    // and unchanged until the statement is reset and its bindings cleared (which a cached
    // statement's release does) or bound again. For rows of many texts written by the
    // thousand.
    SqliteStatement& bindTextInPlace(int index, std::string_view text);
    SqliteStatement& bindBlobInPlace(int index, std::string_view bytes);
    SqliteStatement& bindOptionalInt64(int index, const std::optional<std::int64_t>& value);

    // One step: true when a row is ready, false when done; throws SqliteError on failure.
    bool step();
    // One step returning SQLite's result code (Row, Done or an error); never throws.
    int stepResult();
    // Steps until done; throws on failure.
    void run();
    void reset();
    void clearBindings();

    // The column's storage class without conversion: 1 integer, 2 float, 3 text, 4 blob, 5 NULL.
    int columnType(int index) const;
    int columnCount() const;
    std::string columnName(int index) const;
    bool columnIsNull(int index) const;
    std::int64_t columnInt64(int index) const;
    int columnInt(int index) const;
    double columnDouble(int index) const;
    std::string columnText(int index) const;
    // The text without a copy; valid until the next step, reset or column conversion.
    std::string_view columnTextView(int index) const;
    std::string columnBlob(int index) const;
    // The bytes without a copy; valid until the next step, reset or column conversion.
    std::string_view columnBlobView(int index) const;
    std::optional<std::int64_t> columnOptionalInt64(int index) const;

    sqlite3_stmt* handle() const { return m_statement; }

private:
    SqliteStatement() = default;
    void m_check(int code) const;
    std::string m_errorMessage() const;

    sqlite3_stmt* m_statement = nullptr;
    const SqliteConnection* m_connection = nullptr;
};

}  // namespace Corvelane::Platform
