// SPDX-License-Identifier: GPL-3.0-or-later
// Creating the library file's tables, first rows, full-text triggers, indexes and sort-key
// triggers. The statements run in a fixed order and a failing one (an object that already
// exists) is passed over; each family is written in one transaction so a new file is never
// left with half of it after a crash.

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/db/SqlHelpers.h"
#include "library/db/WriteScope.h"
#include "platform/icu/IcuError.h"

namespace Corvelane::Data {

namespace {

// SQLITE_ERROR when the family's commit fails: a file without its tables must never count as
// created.
template <class Statements>
int runAllInOneTransaction(LibraryDatabase& database, const Statements& statements)
{
    WriteScope scope(database, "schema");
    for (std::string_view sql : statements) SqlHelpers::runOnce(database.connection(), sql);
    if (scope.commit()) return 0;
    logMessage("Library schema not completed: " + scope.error(), Util::LogError);
    return 1;
}

}  // namespace

int LibraryDatabase::createSchema()
{
    return runSync([this] {
        Platform::SqliteConnection& connection = *m_db;
        WriteScope scope(*this, "schema");
        for (std::string_view sql : SchemaSql::tables) SqlHelpers::runOnce(connection, sql);
        SqlHelpers::writePreferenceInteger(connection, SqlHelpers::insertPreference, "database_version",
                                           currentSchemaVersion);
        m_locale = Platform::icuCanonicalLocaleName(Util::currentLocaleId());
        SqlHelpers::writePreferenceText(connection, SqlHelpers::insertPreference, "database_locale", m_locale);
        m_makeCollators();
        SqlHelpers::writePreferenceInteger(connection, SqlHelpers::insertPreference, "database_locale_version",
                                           currentLocaleVersion);
        if (scope.commit()) return 0;
        logMessage("Library schema not created: " + scope.error(), Util::LogError);
        return 1;
    });
}

int LibraryDatabase::createTracksFtsTriggers()
{
    return runSync([this] { return runAllInOneTransaction(*this, SchemaSql::fullTextTriggers); });
}

int LibraryDatabase::createSortKeyTriggers(bool triggersOnly)
{
    if (!m_ready) ensureSqlFunctions();
    return runSync([this, triggersOnly] {
        std::vector<std::string_view> statements;
        if (!triggersOnly) statements.assign(SchemaSql::indexes.begin(), SchemaSql::indexes.end());
        statements.insert(statements.end(), SchemaSql::sortKeyTriggers.begin(), SchemaSql::sortKeyTriggers.end());
        return runAllInOneTransaction(*this, statements);
    });
}

}  // namespace Corvelane::Data
