#include "platform/sqlite/SqliteSavepoint.h"

#include "platform/sqlite/SqliteConnection.h"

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

}  // namespace

SqliteSavepoint::SqliteSavepoint(SqliteConnection& connection, std::string name)
    : m_connection(connection), m_name(quotedName(name)), m_outermost(!connection.inTransaction())
{
    m_connection.exec("SAVEPOINT " + m_name);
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
    m_connection.exec("RELEASE " + m_name);
    m_open = false;
}

}  // namespace Corvelane::Platform
