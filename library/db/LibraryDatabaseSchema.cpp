// Creating the library file's tables, first rows, full-text triggers, indexes and sort-key
// triggers. The statements run in a fixed order and a failing one (an object that already
// exists) is passed over; each family is written in one transaction so a new file is never
// left with half of it after a crash.

#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/db/SqlHelpers.h"
#include "platform/icu/IcuError.h"

namespace Corvelane::Data {

namespace {

template <class Statements>
void runAllInOneTransaction(Platform::SqliteConnection& connection, const Statements& statements)
{
    const bool own = !connection.inTransaction();
    if (own) connection.execIgnoringResult("BEGIN TRANSACTION");
    for (std::string_view sql : statements) SqlHelpers::runOnce(connection, sql);
    if (own && connection.execIgnoringResult("COMMIT TRANSACTION") != Platform::SqliteCode::Ok)
        connection.execIgnoringResult("ROLLBACK TRANSACTION");
}

}  // namespace

int LibraryDatabase::createSchema()
{
    return runSync([this] {
        Platform::SqliteConnection& connection = *m_db;
        const bool own = !connection.inTransaction();
        if (own) connection.execIgnoringResult("BEGIN TRANSACTION");
        for (std::string_view sql : SchemaSql::tables) SqlHelpers::runOnce(connection, sql);
        SqlHelpers::writePreferenceInteger(connection, SqlHelpers::insertPreference, "database_version",
                                           currentSchemaVersion);
        m_locale = Platform::icuCanonicalLocaleName(Util::currentLocaleId());
        SqlHelpers::writePreferenceText(connection, SqlHelpers::insertPreference, "database_locale", m_locale);
        m_makeCollators();
        SqlHelpers::writePreferenceInteger(connection, SqlHelpers::insertPreference, "database_locale_version",
                                           currentLocaleVersion);
        if (own && connection.execIgnoringResult("COMMIT TRANSACTION") != Platform::SqliteCode::Ok)
            connection.execIgnoringResult("ROLLBACK TRANSACTION");
        return 0;
    });
}

int LibraryDatabase::createTracksFtsTriggers()
{
    return runSync([this] {
        runAllInOneTransaction(*m_db, SchemaSql::fullTextTriggers);
        return 0;
    });
}

int LibraryDatabase::createSortKeyTriggers(bool triggersOnly)
{
    if (!m_ready) ensureSqlFunctions();
    return runSync([this, triggersOnly] {
        std::vector<std::string_view> statements;
        if (!triggersOnly) statements.assign(SchemaSql::indexes.begin(), SchemaSql::indexes.end());
        statements.insert(statements.end(), SchemaSql::sortKeyTriggers.begin(), SchemaSql::sortKeyTriggers.end());
        runAllInOneTransaction(*m_db, statements);
        return 0;
    });
}

}  // namespace Corvelane::Data
