// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/V3LibraryFile.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/migration/FilterBrowserConversion.h"
#include "library/migration/KeyedArchive.h"
#include "library/migration/OlderSqliteLibrary.h"
#include "library/predicates/ArchivedPredicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <exception>
#include <vector>

namespace Corvelane::Data {

namespace {

using Platform::SqliteStatement;

// SQLite's open flags: read-only, the name taken as a URI.
constexpr int kV3OpenReadOnly = 0x00000001;
// readOnlyDatabaseUri() returns a URI; without this flag SQLite would by default take it as a
// plain file name.
constexpr int kV3OpenUri = 0x00000040;

// Tells three cases apart. `readable` is false when the preferences table cannot be queried, true
// with no value when the row is absent, and true with the bytes when it exists. The bytes are an
// encoded archive that the callers decode.
std::optional<std::string> v3StoredVersion(const Platform::SqliteConnection& c, bool& readable)
{
    auto read = SqliteStatement::tryPrepare(c, "SELECT value FROM preferences WHERE name = ?");
    readable = read.has_value();
    if (!read) return std::nullopt;
    read->bindText(1, "database_version");
    const int result = read->stepResult();
    if (result != Platform::SqliteCode::Row) {
        readable = result == Platform::SqliteCode::Done;
        return std::nullopt;
    }
    return read->columnBlob(0);
}

// The rule of a V3 playlist as this edition's JSON; nothing for bytes that hold no rule.
std::optional<std::string> v3RuleText(const std::string& bytes, std::int64_t playlistId)
{
    // No bytes is the ordinary case of a playlist without a rule, so it gives nothing without a
    // log line. Only bytes that fail to decode or convert are logged.
    if (bytes.empty()) return std::nullopt;
    std::string error;
    const auto root = decodeKeyedArchive(bytes, error, archivedPredicateLimits());
    if (root) {
        try {
            return Predicate::toJsonText(predicateFromArchivedObject(*root));
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    logMessage("Migrate V3 database: the rule of playlist " + std::to_string(playlistId) + " is left out (" + error + ")",
               Util::LogWarning);
    return std::nullopt;
}

// The filter columns of a V3 playlist as this edition's JSON; nothing (no filter columns)
// for bytes that hold no archived array.
std::optional<std::string> v3FilterBrowserText(const std::string& bytes)
{
    if (bytes.empty()) return std::nullopt;
    std::string error;
    const auto root = decodeKeyedArchive(bytes, error);
    if (!root || !root->is(PlistValue::Kind::array)) return std::nullopt;
    return convertV3FilterBrowser(*root);
}

}  // namespace

// The two numberings overlap, so a type may be converted only once: V3 type 2 becomes 1, and 1
// passed in again would become 14.
std::int32_t playlistTypeOfV3Type(std::int64_t v3Type)
{
    switch (v3Type) {
    case 1: return 14;
    case 2: return 1;
    case 3: return 2;
    case 4: return 15;
    case 5: return 16;
    case 6: return 17;
    // The older line's streaming playlist: left with its older type and its archive bytes,
    // it would be a row no reader of this edition understands.
    case 7: return 3;
    default: return 0;
    }
}

// V3 view 1 becomes 2, 2 becomes 4, and every other value 1. As with the types, a converted number
// must not be passed in again.
std::int32_t viewTypeOfV3ViewType(std::int64_t v3ViewType)
{
    return v3ViewType == 1 ? 2 : v3ViewType == 2 ? 4 : 1;
}

// No stored value gives nothing, while a value that holds no integer gives 0, so callers can tell
// a missing version from an unreadable one. 10001 becomes 10100; 9999 and 10003 stay as they are.
std::optional<std::int64_t> v3VersionAfterUpgrade(const std::optional<std::string>& storedValue)
{
    if (!storedValue) return std::nullopt;
    std::string error;
    const auto number = decodeKeyedArchive(*storedValue, error);
    if (!number || !number->is(PlistValue::Kind::integer)) return 0;
    const std::int64_t version = number->integer;
    return version >= 10000 && version <= 10002 ? 10100 : version;
}

// Foretells whether the upgraded library could be opened, without writing to the file. It uses the
// same version rule as upgradeV3LibraryRows(), so the two must change together. `why` is set only
// when the answer is false.
bool v3LibraryUpgradeOpens(const std::string& path, std::string& why)
{
    Platform::sqliteInitialize();
    Platform::SqliteConnection c;
    if (c.open(readOnlyDatabaseUri(path), kV3OpenReadOnly | kV3OpenUri) != Platform::SqliteCode::Ok) {
        why = "cannot open it (" + c.errorMessage() + ")";
        return false;
    }
    // Set before the first query, so that views and triggers in the file's schema cannot call SQL
    // functions that are not marked innocuous.
    c.execIgnoringResult("PRAGMA trusted_schema = OFF");
    bool readable = false;
    const auto stored = v3StoredVersion(c, readable);
    if (!readable) {
        why = "it is not a library of an older edition (" + c.errorMessage() + ")";
        return false;
    }
    const auto version = v3VersionAfterUpgrade(stored);
    if (!version) {
        why = "it names no library version";
        return false;
    }
    if (!LibraryDatabase::opensSchemaVersion(static_cast<int>(*version))) {
        why = "its upgrade ends at library version " + std::to_string(*version) +
              ", which this edition cannot open";
        return false;
    }
    return true;
}

// Works in place on the connection it is given, so that must be writable. The stored version is
// read before anything changes, because it decides which columns to add. Playlists are converted
// whatever the version, and must still hold their V3 numbers.
V3Upgrade upgradeV3LibraryRows(Platform::SqliteConnection& c)
{
    V3Upgrade result;
    bool readable = false;
    const auto stored = v3StoredVersion(c, readable);
    std::int64_t storedNumber = 0;
    if (stored) {
        std::string error;
        const auto number = decodeKeyedArchive(*stored, error);
        if (number && number->is(PlistValue::Kind::integer)) storedNumber = number->integer;
    }
    static const char* const kAdded[][2] = {
        {"loudness_dynamic_range", "DOUBLE"}, {"dynamic_range_dr", "INTEGER"}, {"mqa", "INTEGER NOT NULL DEFAULT 0"}};
    if (storedNumber >= 10000 && storedNumber <= 10002) {
        // The rows of kAdded follow the version steps, so the version picks where to start: 10000
        // adds all three columns, 10001 the last two and 10002 only "mqa", each to both tables.
        for (std::int64_t column = storedNumber - 10000; column < 3; ++column)
            for (const char* table : {"albums", "tracks"})
                c.execIgnoringResult(std::string("ALTER TABLE ") + table + " ADD COLUMN " + kAdded[column][0] + " " +
                                     kAdded[column][1]);
        if (auto rewrite = SqliteStatement::tryPrepare(c, "UPDATE tracks SET file_type = ? WHERE file_type = ?"))
            rewrite->bindText(1, "WAVE").bindText(2, "Wave").stepResult();
        result.upgraded = true;
    }
    result.version = v3VersionAfterUpgrade(stored);
    // The version goes back as a plain integer, not as an archive. With no stored version there is
    // no row to update, and none is added.
    if (result.version)
        if (auto write = SqliteStatement::tryPrepare(c, "UPDATE preferences SET value = ? WHERE name = ?"))
            write->bindInt64(1, *result.version).bindText(2, "database_version").stepResult();

    // The ids are gathered before any row is updated, so the updates don't change the table under
    // a running SELECT.
    std::vector<std::int64_t> ids;
    if (auto all = SqliteStatement::tryPrepare(c, "SELECT playlist_id FROM playlists"))
        while (all->step()) ids.push_back(all->columnInt64(0));
    for (std::int64_t id : ids) {
        std::int64_t type = 0, view = 0;
        std::string predicate, filterBrowser;
        if (auto row = SqliteStatement::tryPrepare(
                c, "SELECT type, viewtype, predicate, filter_browser FROM playlists WHERE playlist_id = ?");
            row && row->bindInt64(1, id).step()) {
            type = row->columnInt64(0);
            view = row->columnInt64(1);
            predicate = row->columnBlob(2);
            filterBrowser = row->columnBlob(3);
        }
        const auto rule = v3RuleText(predicate, id);
        const auto filters = v3FilterBrowserText(filterBrowser);
        auto update = SqliteStatement::tryPrepare(
            c, "UPDATE playlists SET type = ?, viewtype = ?, predicate = ?, filter_browser = ? WHERE playlist_id = ?");
        bool done = false;
        if (update) {
            update->bindInt64(1, playlistTypeOfV3Type(type)).bindInt64(2, viewTypeOfV3ViewType(view));
            // Binding null where nothing could be converted clears the old archive bytes, which
            // would otherwise stay in a column now meant for JSON.
            if (rule)
                update->bindText(3, *rule);
            else
                update->bindNull(3);
            if (filters)
                update->bindText(4, *filters);
            else
                update->bindNull(4);
            done = update->bindInt64(5, id).stepResult() == Platform::SqliteCode::Done;
        }
        // `done` also stays false when the statement could not be prepared. A failed playlist is
        // logged and the loop goes on with the next one.
        if (done)
            ++result.playlistsConverted;
        else
            logMessage("Migrate V3 database: error updating playlist id " + std::to_string(id), Util::LogError);
    }
    if (result.upgraded) c.execIgnoringResult("UPDATE tracks SET modified_date = 0");
    return result;
}

}  // namespace Corvelane::Data
