// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteStatement.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"

#include <sqlite3.h>

#include <utility>

namespace Corvelane::Platform {

namespace {

// Compiles one SQL text through a connection, binds its parameters, steps it and reads the current
// row's columns. The object owns the SQLite handle: a move empties the source, and the destructor
// finalises what is left. Parameters are bound before the first step, columns are read after a
// step that returned a row, and a reset comes before the statement is bound again. Preparing and
// stepping pass result codes to the connection's noteResult, while binds report a failure only by
// throwing.
unsigned int prepareFlags(SqliteStatement::Lifetime lifetime)
{
    return lifetime == SqliteStatement::Lifetime::Persistent ? SQLITE_PREPARE_PERSISTENT : 0;
}

}  // namespace

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql, Lifetime lifetime)
    : m_connection(&connection)
{
    if (!connection.handle()) throw SqliteError(SQLITE_MISUSE, "no connection");
    // The length is passed explicitly, so the view needs no terminating zero. With a null tail
    // pointer, text after the first statement is ignored.
    int code = sqlite3_prepare_v3(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                  prepareFlags(lifetime), &m_statement, nullptr);
    connection.noteResult(code);
    if (code != SQLITE_OK) {
        // A constructor that throws never reaches its destructor, so anything prepared has to be
        // finalised here.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw SqliteError(code, connection.errorMessage());
    }
    // SQLite reports success with a null handle for text that holds only blanks or comments.
    if (!m_statement) throw SqliteError(SQLITE_MISUSE, "empty statement");
}

std::optional<SqliteStatement> SqliteStatement::tryPrepare(const SqliteConnection& connection, std::string_view sql,
                                                           Lifetime lifetime)
{
    if (!connection.handle()) return std::nullopt;
    SqliteStatement statement;
    statement.m_connection = &connection;
    int code = sqlite3_prepare_v3(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                  prepareFlags(lifetime), &statement.m_statement, nullptr);
    connection.noteResult(code);
    if (code != SQLITE_OK || !statement.m_statement) return std::nullopt;
    // The move into the optional nulls the local's handle, so its destructor finalises nothing.
    return statement;
}

SqliteStatement::~SqliteStatement()
{
    if (m_statement) sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)), m_connection(other.m_connection)
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalise the handle and then keep the dead pointer.
    if (this != &other) {
        if (m_statement) sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_connection = other.m_connection;
    }
    return *this;
}

// The message is read through the statement's own handle, so a statement stays usable when
// the connection object that prepared it has been moved.
std::string SqliteStatement::m_errorMessage() const
{
    // SQLite keeps only the latest error per connection, so this must be read before another call
    // on it. A moved-from statement yields an empty text.
    const char* message = m_statement ? sqlite3_errmsg(sqlite3_db_handle(m_statement)) : nullptr;
    return message ? message : "";
}

void SqliteStatement::m_check(int code) const
{
    if (code != SQLITE_OK) throw SqliteError(code, m_errorMessage());
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    // An index outside the statement's parameters, or a statement stepped and not yet reset, makes
    // SQLite refuse the bind, and m_check throws. The other binds behave the same way.
    m_check(sqlite3_bind_null(m_statement, index));
    return *this;
}

SqliteStatement& SqliteStatement::bindInt64(int index, std::int64_t value)
{
    m_check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bindDouble(int index, double value)
{
    m_check(sqlite3_bind_double(m_statement, index, value));
    return *this;
}

namespace {

// SQLite's own copy of the bytes, or none: the caller keeps them (the InPlace binds).
sqlite3_destructor_type copyOrNot(bool copy)
{
    // SQLITE_TRANSIENT makes SQLite copy before the bind returns, so a temporary will do;
    // SQLITE_STATIC keeps the bare pointer.
    return copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
}

int bindTextAs(sqlite3_stmt* statement, int index, std::string_view text, bool copy)
{
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), copyOrNot(copy), SQLITE_UTF8);
}

int bindBlobAs(sqlite3_stmt* statement, int index, std::string_view bytes, bool copy)
{
    // An empty blob is a blob, not NULL: SQLite needs a pointer for it.
    static const char empty = 0;
    return sqlite3_bind_blob64(statement, index, bytes.empty() ? &empty : bytes.data(), bytes.size(), copyOrNot(copy));
}

}  // namespace

SqliteStatement& SqliteStatement::bindText(int index, std::string_view text)
{
    m_check(bindTextAs(m_statement, index, text, true));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes)
{
    m_check(bindBlobAs(m_statement, index, bytes, true));
    return *this;
}

SqliteStatement& SqliteStatement::bindTextInPlace(int index, std::string_view text)
{
    m_check(bindTextAs(m_statement, index, text, false));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlobInPlace(int index, std::string_view bytes)
{
    m_check(bindBlobAs(m_statement, index, bytes, false));
    return *this;
}

SqliteStatement& SqliteStatement::bindOptionalInt64(int index, const std::optional<std::int64_t>& value)
{
    // Binding NULL explicitly matters on reuse: a reset keeps bindings, so skipping an empty value
    // would leave the previous row's number in place.
    return value ? bindInt64(index, *value) : bindNull(index);
}

bool SqliteStatement::step()
{
    int code = sqlite3_step(m_statement);
    // A row returns before noteResult; only completion or an error is noted here, whereas
    // stepResult notes every code.
    if (code == SQLITE_ROW) return true;
    if (m_connection) m_connection->noteResult(code);
    if (code == SQLITE_DONE) return false;
    throw SqliteError(code, m_errorMessage());
}

int SqliteStatement::stepResult()
{
    const int code = sqlite3_step(m_statement);
    if (m_connection) m_connection->noteResult(code);
    return code;
}

void SqliteStatement::run()
{
    // Rows produced are discarded, and the statement is not reset afterwards.
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // The returned code is dropped: it repeats the last step's failure, which that step already
    // reported.
    sqlite3_reset(m_statement);
}

void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnType(int index) const
{
    // Ask before reading the value in another type, since SQLite leaves the type undefined after a
    // conversion.
    return sqlite3_column_type(m_statement, index);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

std::string SqliteStatement::columnName(int index) const
{
    const char* name = sqlite3_column_name(m_statement, index);
    return name ? name : "";
}

bool SqliteStatement::columnIsNull(int index) const
{
    return sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

std::int64_t SqliteStatement::columnInt64(int index) const
{
    return sqlite3_column_int64(m_statement, index);
}

int SqliteStatement::columnInt(int index) const
{
    // Keeps only the low 32 bits of a wider integer: 4294967297 reads as 1.
    return sqlite3_column_int(m_statement, index);
}

double SqliteStatement::columnDouble(int index) const
{
    return sqlite3_column_double(m_statement, index);
}

std::string SqliteStatement::columnText(int index) const
{
    // Text is fetched before its size because the fetch may convert the value, and the byte count
    // must describe the result: integer 42 becomes "42", size 2.
    const auto* text = sqlite3_column_text(m_statement, index);
    int size = sqlite3_column_bytes(m_statement, index);
    // NULL and empty text both come back empty; columnIsNull tells them apart.
    if (!text || size <= 0) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::string_view SqliteStatement::columnTextView(int index) const
{
    const auto* text = sqlite3_column_text(m_statement, index);
    int size = sqlite3_column_bytes(m_statement, index);
    if (!text || size <= 0) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::string SqliteStatement::columnBlob(int index) const
{
    return std::string(columnBlobView(index));
}

std::string_view SqliteStatement::columnBlobView(int index) const
{
    const void* bytes = sqlite3_column_blob(m_statement, index);
    int size = sqlite3_column_bytes(m_statement, index);
    if (!bytes || size <= 0) return {};
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

std::optional<std::int64_t> SqliteStatement::columnOptionalInt64(int index) const
{
    // Tested first because columnInt64 reads NULL as 0; a stored 0 still returns an optional
    // holding 0.
    if (columnIsNull(index)) return std::nullopt;
    return columnInt64(index);
}

}  // namespace Corvelane::Platform
