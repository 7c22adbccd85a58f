// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/WriteScope.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"

namespace Corvelane::Data {

WriteScope::WriteScope(LibraryDatabase& database, std::string name) : m_database(database)
{
    m_mark = m_database.m_changeMark();
    try {
        m_savepoint.emplace(m_database.connection(), std::move(name));
        m_outermost = m_savepoint->outermost();
    } catch (const Platform::SqliteError& error) {
        m_error = error.what();
        m_database.m_noteWriteFailure(error.code(), m_error);
    }
}

WriteScope::~WriteScope()
{
    rollback();
}

bool WriteScope::commit()
{
    if (!m_savepoint) return false;
    try {
        m_savepoint->release();
    } catch (const Platform::SqliteError& error) {
        m_error = error.what();
        m_database.m_noteWriteFailure(error.code(), m_error);
        rollback();
        return false;
    }
    m_savepoint.reset();
    m_committed = true;
    if (m_outermost) m_database.m_confirmCommitted();
    return true;
}

void WriteScope::rollback() noexcept
{
    if (!m_savepoint) return;
    // A statement of the scope that failed left its result on the connection (a reset keeps
    // it); the rollback clears it, so it is taken now.
    try {
        const Platform::SqliteConnection& connection = m_database.connection();
        m_database.m_noteWriteFailure(connection.errorCode(), connection.errorMessage());
    } catch (...) {
    }
    m_savepoint->rollback();
    m_savepoint.reset();
    m_database.m_dropChangesAfter(m_mark);
}

}  // namespace Corvelane::Data
