// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteSavepoint.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

namespace Corvelane::Platform {

namespace {

std::string quotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Savepoints open and close around every save of a bulk write, thousands of times in a row
// with the same few names: kept prepared, their text is parsed once per connection rather
// than at each use. Throws SqliteError as exec would.
void runKept(SqliteConnection& connection, const std::string& sql)
{
    if (!connection.isOpen())
        return connection.exec(sql);  // refused with SQLite's own misuse error
    connection.cachedStatement(sql)->run();
}

}  // namespace

SqliteSavepoint::SqliteSavepoint(SqliteConnection& connection, std::string name)
    : m_connection(connection), m_name(quotedName(name)), m_outermost(!connection.inTransaction())
{
    runKept(m_connection, "SAVEPOINT " + m_name);
}

SqliteSavepoint::~SqliteSavepoint()
{
    rollback();
}

void SqliteSavepoint::rollback() noexcept
{
    if (!m_open) return;
    m_open = false;
    // Roll back first: a bare release would keep the failed scope's half-done work.
    m_connection.execIgnoringResult("ROLLBACK TO " + m_name);
    m_connection.execIgnoringResult("RELEASE " + m_name);
    // A commit that failed (disk full, I/O error) can leave SQLite inside a transaction it has
    // already rolled back, or the savepoint gone; either way the transaction we began must not
    // stay open for the next writer to fall into.
    if (m_outermost && m_connection.inTransaction()) m_connection.execIgnoringResult("ROLLBACK");
}

void SqliteSavepoint::release()
{
    runKept(m_connection, "RELEASE " + m_name);
    m_open = false;
}

}  // namespace Corvelane::Platform
