// SPDX-License-Identifier: GPL-3.0-or-later
// Format versions: the check made at every open, the upgrade of older files and the locale
// set-up that gives the database its collators.

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SchemaSql.h"
#include "library/db/SqlHelpers.h"
#include "library/db/TrackIndexes.h"
#include "library/db/WriteScope.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuCollator.h"
#include "platform/icu/IcuError.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteStatement.h"

#include <optional>

namespace Corvelane::Data {

namespace {

// The stored location key's column and the trigger that keeps it, in the caller's transaction.
void addLocationKeys(Platform::SqliteConnection& c)
{
    SqlHelpers::runOnce(c, SchemaSql::addLocationKey);
    SqlHelpers::runOnce(c, SchemaSql::locationKeyOnMove);
}

// The size and change time a row keeps of its file, in the caller's transaction.
void addFileStamps(Platform::SqliteConnection& c)
{
    if (!SqlHelpers::columnExists(c, "tracks", "file_size")) SqlHelpers::runOnce(c, SchemaSql::addFileSize);
    if (!SqlHelpers::columnExists(c, "tracks", "file_change_time"))
        SqlHelpers::runOnce(c, SchemaSql::addFileChangeTime);
}

}  // namespace

void LibraryDatabase::m_makeCollators()
{
    m_sortCollator = Platform::IcuCollator::create(m_locale, Platform::IcuCollator::Kind::NumericSort);
    m_searchCollator = Platform::IcuCollator::create(m_locale, Platform::IcuCollator::Kind::CaseInsensitiveSearch);
    if (!m_sortCollator) return;
    // Store the locale the collator really serves, so the stored name says how keys sort.
    std::string valid = m_sortCollator->validLocaleName();
    if (!valid.empty() && valid != m_locale) {
        m_locale = valid;
        SqlHelpers::writePreferenceText(*m_db, SqlHelpers::replacePreference, "database_locale", m_locale);
    }
}

void LibraryDatabase::m_setUpLocale(bool readStoredLocale)
{
    if (readStoredLocale) {
        if (auto stored = SqlHelpers::readPreferenceText(*m_db, "database_locale")) m_locale = *stored;
    }
    if (m_locale.empty()) {
        m_locale = Platform::icuCanonicalLocaleName(Util::currentLocaleId());
        SqlHelpers::writePreferenceText(*m_db, SqlHelpers::insertPreference, "database_locale", m_locale);
    }
    m_makeCollators();
}

void LibraryDatabase::m_ensureLookupIndexes()
{
    bool present = false;
    if (auto statement = Platform::tryCachedStatement(
            *m_db, "SELECT name, tbl_name FROM SQLITE_MASTER where type='index' AND name = 'tracks_genre'")) {
        while (statement->stepResult() == Platform::SqliteCode::Row) {
            if (statement->columnText(1) == "TRACKS" && statement->columnText(0) == "tracks_genre") present = true;
        }
    }
    if (!present) SqlHelpers::runOnce(*m_db, "CREATE INDEX IF NOT EXISTS tracks_genre ON tracks (genre)");
    // Libraries made before the artists' name index get it at their next open: without it every
    // lookup of an artist by name reads the whole table.
    SqlHelpers::runOnce(*m_db, "CREATE INDEX IF NOT EXISTS artists_names ON artists (source, name COLLATE NOCASE)");
}

void LibraryDatabase::m_ensureLocationKeys()
{
    if (SqlHelpers::columnExists(*m_db, "tracks", "sort_binary_location")) {
        // Files made before the index of the rows still without a key: the lists read it at
        // every load to know whether the stored keys alone give their order.
        SqlHelpers::runOnce(*m_db, SchemaSql::unkeyedLocationsIndex);
        return;
    }
    // Files made before the stored location key: the column and the trigger that keeps it now,
    // and the keys of the rows already there from the sort-key pass of this start (readers make
    // a missing key meanwhile, so the order is right from the first list).
    WriteScope scope(*this, "location_keys");
    addLocationKeys(*m_db);
    SqlHelpers::writePreferenceInteger(*m_db, SqlHelpers::replacePreference, "database_locale_version", 0);
    SqlHelpers::runOnce(*m_db, SchemaSql::unkeyedLocationsIndex);
    if (!scope.commit()) logMessage("Adding the stored location keys failed: " + scope.error(), Util::LogError);
}

void LibraryDatabase::m_ensureFileStamps()
{
    if (SqlHelpers::columnExists(*m_db, "tracks", "file_size")
        && SqlHelpers::columnExists(*m_db, "tracks", "file_change_time"))
        return;
    // Files made before the stamps: the columns, empty. Their rows are compared by their
    // times alone until a pass reads the file again, which stores its stamp.
    WriteScope scope(*this, "file_stamps");
    addFileStamps(*m_db);
    if (!scope.commit()) logMessage("Adding the stored file stamps failed: " + scope.error(), Util::LogError);
}

void LibraryDatabase::m_ensureDeviceTables()
{
    // A file upgraded by an earlier version could hold the current version number without
    // these tables (the number was written before them): make them whenever they are missing.
    if (!SqlHelpers::tableExists(*m_db, "USER_AUDIO_DEVICES"))
        SqlHelpers::runOnce(*m_db, SchemaSql::createUserAudioDevices);
    if (!SqlHelpers::tableExists(*m_db, "MFR_AUDIO_DEVICES"))
        SqlHelpers::runOnce(*m_db, SchemaSql::createMfrAudioDevices);
}

void LibraryDatabase::m_checkDeviceModelLayout()
{
    bool older = false;
    {
        auto statement = Platform::tryCachedStatement(*m_db, "SELECT * FROM MFR_AUDIO_DEVICES");
        if (!statement) return;
        int code = statement->stepResult();
        if (code != Platform::SqliteCode::Row && code != Platform::SqliteCode::Done) return;
        int columns = statement->columnCount();
        if (columns > 3 && statement->columnName(3) == "model_name") older = true;
        else if (columns > 4 && statement->columnName(4) == "cloud_last_modified_date") older = true;
    }
    if (!older) return;
    WriteScope scope(*this, "device_layout");
    SqlHelpers::runOnce(*m_db, "DROP TABLE IF EXISTS MFR_AUDIO_DEVICES");
    SqlHelpers::runOnce(*m_db, SchemaSql::createMfrAudioDevices);
    scope.commit();
}

int LibraryDatabase::m_checkSchemaVersionTask()
{
    auto version = SqlHelpers::readPreferenceInteger(*m_db, "database_version");
    auto value = static_cast<std::int32_t>(version.value_or(0));
    if (value == 0) return 1;
    if (value != currentSchemaVersion) return value > currentSchemaVersion ? 3 : 2;
    m_setUpLocale(true);
    m_ensureLookupIndexes();
    m_ensureLocationKeys();
    m_ensureFileStamps();
    // An import cut short (a crash, a kill) leaves the indexes it builds at its end unmade.
    TrackIndexes::createMissing(*m_db);
    m_ensureDeviceTables();
    m_checkDeviceModelLayout();
    return 0;
}

int LibraryDatabase::checkSchemaVersion()
{
    return runSync([this] { return m_checkSchemaVersionTask(); });
}

int LibraryDatabase::readSchemaVersion()
{
    return runSync([this] {
        auto version = SqlHelpers::readPreferenceInteger(*m_db, "database_version");
        return static_cast<int>(static_cast<std::int32_t>(version.value_or(0)));
    });
}

void LibraryDatabase::m_upgradeTask(const UpgradeProgress& report)
{
    Platform::SqliteConnection& c = *m_db;
    int version = static_cast<std::int32_t>(SqlHelpers::readPreferenceInteger(c, "database_version").value_or(0));
    if (!m_fullTextFunctionsRegistered) {
        m_registerLookupFunctions();
        m_fullTextFunctionsRegistered = true;
    }
    int stepCount = 0;
    const bool upgradable = isUpgradableSchemaVersion(version);
    // One transaction, the version written last: an interrupted upgrade leaves the old
    // version and its old tables, and the next start runs it again from the beginning.
    std::optional<WriteScope> scope;
    if (upgradable) scope.emplace(*this, "upgrade");
    if (version == 20000) {
        report(false, 3, 0);
        SqlHelpers::runOnce(c, "ALTER TABLE tracks ADD COLUMN parent_folder TEXT NOT NULL DEFAULT ''");
        report(false, 3, 1);
        c.registerFunction("compute_parent_folder", 1, [](Platform::SqliteFunctionCall& call) {
            std::string_view path = call.isNull(0) ? std::string_view() : call.text(0);
            call.resultText(path.empty() ? std::string() : albumFolderOfPath(std::string(path)));
        });
        SqlHelpers::runOnce(c, "UPDATE tracks SET parent_folder = compute_parent_folder(location_rel_path)");
        c.removeFunction("compute_parent_folder", 1);
        report(false, 3, 2);
        SqlHelpers::runOnce(c, "CREATE INDEX tracks_parent_folder ON tracks (location_dev_or_strmid, parent_folder)");
        report(false, 3, 3);
        stepCount = 3;
    }
    if (upgradable) {
        m_ensureDeviceTables();
        if (!SqlHelpers::columnExists(c, "tracks", "sort_binary_location")) addLocationKeys(c);
        addFileStamps(c);
        SqlHelpers::runOnce(c, "CREATE INDEX IF NOT EXISTS tracks_genre ON tracks (genre)");
        SqlHelpers::writePreferenceText(c, "INSERT OR REPLACE INTO preferences (name, value) VALUES (?,?)",
                                        "RecomputeSortKeysAtNextStart", "1");
        if (auto update = Platform::tryCachedStatement(c, "UPDATE PREFERENCES SET value = ? WHERE name = ?")) {
            update->bindInt64(1, currentSchemaVersion).bindText(2, "database_version");
            update->stepResult();
        }
        if (scope->commit())
            version = currentSchemaVersion;
        else
            logMessage("Library upgrade failed: " + scope->error(), 3);
    }
    m_setUpLocale(true);
    report(true, stepCount, version == currentSchemaVersion ? stepCount : -1);
}

void LibraryDatabase::upgradeSchema(LibraryDatabase& database, UpgradeProgress progress)
{
    // Reports are posted, never waited for: the database thread must not wait for the main one.
    UpgradeProgress post = [progress](bool finished, int stepCount, int step) {
        Dispatch::runOnMain([progress, finished, stepCount, step] { progress(finished, stepCount, step); });
    };
    // The whole upgrade is one database task, so no other caller's statement can run inside it.
    database.runSync([&database, &post] { database.m_upgradeTask(post); });
}

}  // namespace Corvelane::Data
