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
    m_savepoint->rollback();
    m_savepoint.reset();
    m_database.m_dropChangesAfter(m_mark);
}

}  // namespace Corvelane::Data
