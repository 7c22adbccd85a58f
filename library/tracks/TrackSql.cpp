#include "library/tracks/TrackSql.h"

namespace Corvelane::Data::TrackSql {

WriteScope::WriteScope(SqliteConnection& connection, std::string savepoint)
    : m_connection(connection), m_name(std::move(savepoint))
{
    if (execute(m_connection, "BEGIN TRANSACTION") != Code::Ok) {
        m_savepoint = true;
        execute(m_connection, "SAVEPOINT " + m_name);
    }
}

bool WriteScope::commit()
{
    if (m_savepoint) {
        execute(m_connection, "RELEASE SAVEPOINT " + m_name);
        return true;
    }
    if (execute(m_connection, "COMMIT TRANSACTION") == Code::Ok)
        return true;
    return false;
}

void WriteScope::rollback()
{
    if (m_savepoint)
        execute(m_connection, "ROLLBACK TRANSACTION TO SAVEPOINT " + m_name);
    else
        execute(m_connection, "ROLLBACK TRANSACTION");
}

}  // namespace Corvelane::Data::TrackSql
