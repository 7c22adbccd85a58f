// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/LibraryPreferences.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/preferences/PreferenceKeys.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/SecretStore.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <stdexcept>

namespace Corvelane::Data {

LibraryPreferences::LibraryPreferences(LibraryDatabase& database, std::shared_ptr<Platform::SecretStore> secrets)
    : m_database(database), m_defaults(libraryPreferenceDefaults()), m_secretStore(std::move(secrets))
{
    // A row written behind this store's back (another store's write, a statement of the
    // library's own, several values as one) leaves the copy behind. Read again on the database
    // thread as soon as that write's task is over, the copy is current for the window's next
    // read, which would otherwise wait there behind whatever keeps the thread busy by then.
    m_database.observePreferencesWritten([weak = std::weak_ptr<KeptTable>(m_kept), database = &m_database] {
        const auto kept = weak.lock();
        if (!kept) return false;
        if (!kept->isCurrent(*database)) kept->read(*database);
        return true;
    });
    // At the close, what this store holds is written in the close's own turn: its writes may be
    // queued behind work the close drops (the start's, behind its check).
    m_database.writeHeldPreferencesAtClose([held = std::weak_ptr<HeldValues>(m_held),
                                            kept = std::weak_ptr<KeptTable>(m_kept), database = &m_database] {
        const auto values = held.lock();
        const auto table = kept.lock();
        if (!values || !table) return false;
        std::lock_guard lock(values->mutex);
        if (values->values.empty()) return true;
        std::vector<std::pair<std::string, std::optional<std::string>>> rows;
        for (const auto& [name, value] : values->values)
            rows.emplace_back(name, value.second ? std::nullopt : std::optional<std::string>(value.first));
        if (const auto problem = table->storeTogether(*database, rows); !problem.empty()) {
            logMessage("Preferences not stored at the close: " + problem, Util::LogError);
            return true;
        }
        database->notePreferenceWritesHeld(-static_cast<int>(values->values.size()));
        values->values.clear();
        return true;
    });
}

LibraryPreferences::~LibraryPreferences() = default;

bool LibraryPreferences::KeptTable::current(const LibraryDatabase& database, const std::string& name,
                                            std::optional<std::string>& found)
{
    std::lock_guard lock(mutex);
    const auto now = database.preferencesWritten();
    if (!stamp || !now || *now != *stamp) return false;
    const auto row = rows.find(name);
    found = row == rows.end() ? std::nullopt : std::optional<std::string>(row->second);
    return true;
}

bool LibraryPreferences::KeptTable::isCurrent(const LibraryDatabase& database)
{
    std::lock_guard lock(mutex);
    const auto now = database.preferencesWritten();
    return stamp && now && *now == *stamp;
}

bool LibraryPreferences::KeptTable::read(LibraryDatabase& database)
{
    auto& connection = database.connection();
    const auto now = database.preferencesWritten();
    std::lock_guard lock(mutex);
    stamp.reset();
    // Inside a transaction the rows read may yet be undone, and that leaves the count as it is.
    if (!now || connection.inTransaction()) return false;
    auto statement = Platform::tryCachedStatement(connection, "SELECT name, value FROM preferences");
    if (!statement) return false;
    std::map<std::string, std::string> read;
    for (;;) {
        const auto step = statement->stepResult();
        if (step == Platform::SqliteCode::Done) break;
        if (step != Platform::SqliteCode::Row) return false;
        read.emplace(statement->columnText(0), statement->columnText(1));
    }
    rows = std::move(read);
    stamp = now;
    return true;
}

void LibraryPreferences::KeptTable::wrote(LibraryDatabase& database, std::optional<std::uint64_t> before,
                                          const std::string& name, const std::optional<std::string>& value, bool written)
{
    std::lock_guard lock(mutex);
    const auto now = database.preferencesWritten();
    // A write inside a transaction may yet be undone, which leaves the count as it is.
    if (!written || !before || !stamp || *stamp != *before || !now || database.connection().inTransaction()) {
        stamp.reset();
        return;
    }
    if (value) rows[name] = *value;
    else rows.erase(name);
    stamp = now;
}

bool LibraryPreferences::KeptTable::store(LibraryDatabase& database, const std::string& name,
                                          const std::optional<std::string>& value)
{
    const auto before = database.preferencesWritten();
    auto statement = Platform::tryCachedStatement(database.connection(),
                                                  value ? kStorePreferenceSql : "DELETE FROM preferences WHERE name = ?");
    bool written = static_cast<bool>(statement);
    if (written) {
        statement->bindText(1, name);
        if (value) statement->bindText(2, *value);
        written = statement->stepResult() == Platform::SqliteCode::Done;
    }
    wrote(database, before, name, value, written);
    return written;
}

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
    std::optional<std::string> stored;
    // Another store's values on their way are read behind their writes.
    const bool othersHeld = [&] {
        std::lock_guard lock(m_held->mutex);
        return m_database.preferenceWritesHeld() > static_cast<std::int64_t>(m_held->values.size());
    }();
    if (!othersHeld && m_kept->current(m_database, name, stored)) return stored ? *stored : fallback();
    try {
        return m_database.runSync([&]() -> std::string {
            // The whole table in one read: the reads that follow answer from it.
            if (m_kept->read(m_database) && m_kept->current(m_database, name, stored)) return stored ? *stored : fallback();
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
    if (m_held->values.erase(name) > 0) m_database.notePreferenceWritesHeld(-1);
}

void LibraryPreferences::setValue(const std::string& name, const std::string& value) const
{
    const bool remove = m_isRemoval(name, value);
    if (m_database.isClosed()) return;
    const bool checkRuns = m_database.writesWaitForStartCheck();
    // The window's own writes (a toggle, a sort order, a column's width) never wait for the
    // database thread: the value is held, answered by getValue, and written behind what keeps
    // that thread busy. Before the start's check has answered, every thread's write is held so:
    // made now, it would hold the database thread, and every read behind it, until the check's end.
    const bool hold = checkRuns || (Dispatch::isMainThread() && !m_database.isDatabaseThread());
    if (hold) {
        {
            std::lock_guard lock(m_held->mutex);
            const auto queued = m_held->values.find(name);
            if (queued != m_held->values.end()) {
                // Its write is on its way and takes the value held when it runs.
                queued->second = {value, remove};
                return;
            }
            // Held even when the row holds it already: a write of this name queued before it
            // (a task of the database thread, another store's) may still change the row, and
            // the value stored last is the one kept. Its task writes nothing if the row holds it.
            m_held->values[name] = {value, remove};
            m_database.notePreferenceWritesHeld(1);
        }
        LibraryDatabase* database = &m_database;
        auto write = [database, held = m_held, table = m_kept, name] {
            for (;;) {
                std::pair<std::string, bool> kept;
                {
                    std::lock_guard lock(held->mutex);
                    const auto found = held->values.find(name);
                    if (found == held->values.end()) return;
                    kept = found->second;
                }
                // Held until written, so that a read meanwhile answers with it, not with the row
                // it replaces.
                std::optional<std::string> stored;
                const bool holdsIt = table->current(*database, name, stored)
                                     && (kept.second ? !stored : stored && *stored == kept.first);
                const bool written = holdsIt || table->store(*database, name,
                                                             kept.second ? std::nullopt : std::optional<std::string>(kept.first));
                if (!written) logMessage("Preference " + name + " not stored", Util::LogError);
                std::lock_guard lock(held->mutex);
                const auto found = held->values.find(name);
                if (found == held->values.end()) return;
                // A value stored while this one was written is written next, in this task.
                if (found->second != kept) continue;
                held->values.erase(found);
                database->notePreferenceWritesHeld(-1);
                return;
            }
        };
        try {
            // Once the check has answered (refused on a damaged file); else in the window's turn,
            // ahead of any read the window asks for after it.
            if (checkRuns) m_database.runBehind(std::move(write));
            else m_database.runAsync(std::move(write));
        } catch (const std::runtime_error& error) {
            if (!m_database.isClosed()) throw;
            m_forgetHeld(name);
            logMessage("Preference " + name + " not stored: the library closed: " + error.what(), Util::LogWarning);
        }
        return;
    }
    m_forgetHeld(name);
    try {
        // Whether the row holds it already is asked in the database thread's turn: a write of
        // this name queued before this one may change the row meanwhile.
        m_database.runSync([&] {
            if (std::optional<std::string> stored; m_kept->current(m_database, name, stored)
                                                   && (remove ? !stored : stored && *stored == value))
                return true;
            return m_kept->store(m_database, name, remove ? std::nullopt : std::optional<std::string>(value));
        });
    } catch (const std::runtime_error& error) {
        if (!m_database.isClosed()) throw;
        logMessage("Preference " + name + " not stored: the library closed: " + error.what(), Util::LogWarning);
    }
}

std::string LibraryPreferences::KeptTable::storeTogether(
    LibraryDatabase& database, const std::vector<std::pair<std::string, std::optional<std::string>>>& rows)
{
    auto& connection = database.connection();
    // The copy is read again at the next use: the transaction's rows are counted as they
    // are written, before it is known whether they stay.
    const struct Forget {
        KeptTable& kept;
        LibraryDatabase& database;
        ~Forget() { kept.wrote(database, std::nullopt, {}, std::nullopt, false); }
    } forget{*this, database};
    WriteScope scope(database, "preferences");
    if (!scope.opened()) return scope.error();
    for (const auto& [name, value] : rows) {
        auto statement = Platform::tryCachedStatement(connection, value ? kStorePreferenceSql
                                                                        : "DELETE FROM preferences WHERE name = ?");
        if (!statement) return connection.errorMessage();
        statement->bindText(1, name);
        if (value) statement->bindText(2, *value);
        if (statement->stepResult() != Platform::SqliteCode::Done) return connection.errorMessage();
    }
    if (!scope.commit()) return scope.error().empty() ? connection.errorMessage() : scope.error();
    return std::string();
}

std::string LibraryPreferences::storeValues(const std::vector<std::pair<std::string, std::string>>& values) const
{
    if (m_database.isClosed()) return "the library is closed";
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;
    for (const auto& [name, value] : values) {
        m_forgetHeld(name);
        rows.emplace_back(name, m_isRemoval(name, value) ? std::nullopt : std::optional<std::string>(value));
    }
    return m_database.runSync([&] { return m_kept->storeTogether(m_database, rows); });
}

void LibraryPreferences::storeValuesBehind(const std::vector<std::pair<std::string, std::string>>& values) const
{
    if (m_database.isClosed() || values.empty()) return;
    if (m_database.isDatabaseThread()) {
        if (const auto problem = storeValues(values); !problem.empty())
            logMessage("Preferences not stored: " + problem, Util::LogError);
        return;
    }
    std::vector<std::string> names;
    {
        std::lock_guard lock(m_held->mutex);
        for (const auto& [name, value] : values) {
            auto& held = m_held->values;
            // A write of the name already on its way takes this value too when it runs; this
            // one's write takes it with the others, in one transaction.
            if (held.find(name) == held.end()) m_database.notePreferenceWritesHeld(1);
            held[name] = {value, m_isRemoval(name, value)};
            names.push_back(name);
        }
    }
    LibraryDatabase* database = &m_database;
    auto write = [database, held = m_held, table = m_kept, names] {
        for (;;) {
            std::vector<std::pair<std::string, std::pair<std::string, bool>>> kept;
            {
                std::lock_guard lock(held->mutex);
                for (const auto& name : names)
                    if (const auto found = held->values.find(name); found != held->values.end())
                        kept.emplace_back(name, found->second);
            }
            // Each already written by another write of its own, or by storeValues.
            if (kept.empty()) return;
            std::vector<std::pair<std::string, std::optional<std::string>>> rows;
            for (const auto& [name, value] : kept)
                rows.emplace_back(name, value.second ? std::nullopt : std::optional<std::string>(value.first));
            if (const auto problem = table->storeTogether(*database, rows); !problem.empty())
                logMessage("Preferences not stored: " + problem, Util::LogError);
            std::lock_guard lock(held->mutex);
            bool storedSince = false;
            for (const auto& [name, value] : kept) {
                const auto found = held->values.find(name);
                if (found == held->values.end()) continue;
                // Stored again while this was written: written next, in this task.
                if (found->second != value) {
                    storedSince = true;
                    continue;
                }
                held->values.erase(found);
                database->notePreferenceWritesHeld(-1);
            }
            if (!storedSince) return;
        }
    };
    try {
        // As setValue's held writes: once the check has answered; else in the window's turn.
        if (m_database.writesWaitForStartCheck()) m_database.runBehind(std::move(write));
        else m_database.runAsync(std::move(write));
    } catch (const std::runtime_error& error) {
        if (!m_database.isClosed()) throw;
        for (const auto& name : names) m_forgetHeld(name);
        logMessage(std::string("Preferences not stored: the library closed: ") + error.what(), Util::LogWarning);
    }
}

}  // namespace Corvelane::Data
