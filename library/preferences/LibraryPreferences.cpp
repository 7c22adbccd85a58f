// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/LibraryPreferences.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/preferences/PreferenceKeys.h"
#include "platform/secrets/SecretStore.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <stdexcept>

namespace Corvelane::Data {

LibraryPreferences::LibraryPreferences(LibraryDatabase& database, std::shared_ptr<Platform::SecretStore> secrets)
    : m_database(database), m_defaults(libraryPreferenceDefaults()), m_secretStore(std::move(secrets))
{
}

LibraryPreferences::~LibraryPreferences() = default;

std::string LibraryPreferences::getValue(const std::string& name) const
{
    auto fallback = [&]() -> std::string {
        const auto found = m_defaults.find(name);
        return found == m_defaults.end() ? std::string() : found->second;
    };
    {
        std::lock_guard lock(m_held->mutex);
        if (const auto held = m_held->values.find(name); held != m_held->values.end())
            return held->second.second ? fallback() : held->second.first;
    }
    // The database thread is gone after close: answer as for a failed read, never wait.
    if (m_database.isClosed()) return fallback();
    try {
        return m_database.runSync([&]() -> std::string {
            auto statement = Platform::tryCachedStatement(m_database.connection(),
                                                                   "SELECT value FROM preferences WHERE name = ?");
            if (statement) {
                statement->bindText(1, name);
                if (statement->stepResult() == Platform::SqliteCode::Row) return statement->columnText(0);
            }
            return fallback();
        });
    } catch (const std::runtime_error& error) {
        // The library closed between the check and the hand-over.
        if (!m_database.isClosed()) throw;
        logMessage("Preference " + name + " read after the library closed: " + error.what(), Util::LogWarning);
        return fallback();
    }
}

bool LibraryPreferences::m_isRemoval(const std::string& name, const std::string& value) const
{
    // Decided before the hand-over: the table must never hold an empty text or a default.
    if (value.empty()) return true;
    const auto found = m_defaults.find(name);
    return found != m_defaults.end() && found->second == value;
}

void LibraryPreferences::m_forgetHeld(const std::string& name) const
{
    std::lock_guard lock(m_held->mutex);
    m_held->values.erase(name);
}

void LibraryPreferences::setValue(const std::string& name, const std::string& value) const
{
    const bool remove = m_isRemoval(name, value);
    if (m_database.isClosed()) return;
    if (m_database.writesWaitForStartCheck()) {
        bool queued = false;
        {
            std::lock_guard lock(m_held->mutex);
            queued = m_held->values.find(name) != m_held->values.end();
            m_held->values[name] = {value, remove};
        }
        if (queued) return;
        // Written once the check has answered (refused on a damaged file), with the value
        // held for the name then; a value stored after it forgot it, and is written itself.
        LibraryDatabase* database = &m_database;
        m_database.runBehind([database, held = m_held, name] {
            std::pair<std::string, bool> kept;
            {
                std::lock_guard lock(held->mutex);
                const auto found = held->values.find(name);
                if (found == held->values.end()) return;
                kept = std::move(found->second);
                // Reads of the row run on this thread too: none comes between this and the write.
                held->values.erase(found);
            }
            auto statement = Platform::tryCachedStatement(
                database->connection(), kept.second ? "DELETE FROM preferences WHERE name = ?" : kStorePreferenceSql);
            bool written = static_cast<bool>(statement);
            if (written) {
                statement->bindText(1, name);
                if (!kept.second) statement->bindText(2, kept.first);
                written = statement->stepResult() == Platform::SqliteCode::Done;
            }
            if (!written) logMessage("Preference " + name + " not stored", Util::LogError);
        });
        return;
    }
    m_forgetHeld(name);
    try {
        m_database.runSync([&]() -> bool {
            auto statement = Platform::tryCachedStatement(
                m_database.connection(), remove ? "DELETE FROM preferences WHERE name = ?"
                                                : kStorePreferenceSql);
            if (!statement) return false;
            statement->bindText(1, name);
            if (!remove) statement->bindText(2, value);
            return statement->stepResult() == Platform::SqliteCode::Done;
        });
    } catch (const std::runtime_error& error) {
        if (!m_database.isClosed()) throw;
        logMessage("Preference " + name + " not stored: the library closed: " + error.what(), Util::LogWarning);
    }
}

std::string LibraryPreferences::storeValues(const std::vector<std::pair<std::string, std::string>>& values) const
{
    if (m_database.isClosed()) return "the library is closed";
    for (const auto& value : values) m_forgetHeld(value.first);
    return m_database.runSync([&]() -> std::string {
        auto& connection = m_database.connection();
        WriteScope scope(m_database, "preferences");
        if (!scope.opened()) return scope.error();
        for (const auto& [name, value] : values) {
            const bool remove = m_isRemoval(name, value);
            auto statement = Platform::tryCachedStatement(
                connection, remove ? "DELETE FROM preferences WHERE name = ?"
                                   : kStorePreferenceSql);
            if (!statement) return connection.errorMessage();
            statement->bindText(1, name);
            if (!remove) statement->bindText(2, value);
            if (statement->stepResult() != Platform::SqliteCode::Done) return connection.errorMessage();
        }
        if (!scope.commit()) return scope.error().empty() ? connection.errorMessage() : scope.error();
        return std::string();
    });
}

}  // namespace Corvelane::Data
