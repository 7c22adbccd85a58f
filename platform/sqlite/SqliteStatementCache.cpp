// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteStatementCache.h"

#include "platform/sqlite/SqliteConnection.h"

#include <utility>
#include <vector>

namespace Corvelane::Platform {

struct SqliteCachedStatement::Entry {
    explicit Entry(SqliteStatement s) : statement(std::move(s)) {}
    SqliteStatement statement;
    bool lent = false;
    std::uint64_t lastUse = 0;
};

SqliteCachedStatement::SqliteCachedStatement(std::shared_ptr<Entry> entry)
    : m_entry(std::move(entry)), m_statement(&m_entry->statement)
{
}

SqliteCachedStatement::SqliteCachedStatement(SqliteCachedStatement&& other) noexcept
    : m_entry(std::move(other.m_entry)), m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteCachedStatement& SqliteCachedStatement::operator=(SqliteCachedStatement&& other) noexcept
{
    if (this != &other) {
        release();
        m_entry = std::move(other.m_entry);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SqliteCachedStatement::~SqliteCachedStatement()
{
    release();
}

void SqliteCachedStatement::release()
{
    if (!m_entry) return;
    // Reset first: a statement left mid-way would hold a read transaction open and keep
    // other writers out; bindings are cleared so a later user never sees stale values.
    m_entry->statement.reset();
    m_entry->statement.clearBindings();
    m_entry->lent = false;
    m_entry.reset();
    m_statement = nullptr;
}

SqliteStatementCache::~SqliteStatementCache()
{
    clear();
}

SqliteCachedStatement SqliteStatementCache::acquire(const SqliteConnection& connection, std::string_view sql)
{
    return m_acquire(connection, sql, true);
}

SqliteCachedStatement SqliteStatementCache::tryAcquire(const SqliteConnection& connection, std::string_view sql)
{
    return m_acquire(connection, sql, false);
}

SqliteCachedStatement SqliteStatementCache::m_acquire(const SqliteConnection& connection, std::string_view sql,
                                                      bool throwing)
{
    using Entry = SqliteCachedStatement::Entry;
    auto found = m_entries.find(sql);
    if (found != m_entries.end() && !found->second->lent) {
        found->second->lent = true;
        found->second->lastUse = ++m_useClock;
        return SqliteCachedStatement(found->second);
    }
    std::optional<SqliteStatement> statement;
    const auto lifetime = found == m_entries.end() ? SqliteStatement::Lifetime::Persistent
                                                   : SqliteStatement::Lifetime::OneOff;
    if (throwing)
        statement.emplace(connection, sql, lifetime);
    else
        statement = SqliteStatement::tryPrepare(connection, sql, lifetime);
    if (!statement) return {};
    ++m_prepareCount;
    auto entry = std::make_shared<Entry>(std::move(*statement));
    entry->lent = true;
    entry->lastUse = ++m_useClock;
    // The same text already lent out (a nested use): this loan gets a statement of its own,
    // finalised when the loan ends.
    if (found == m_entries.end()) {
        m_evictIfFull();
        m_entries.emplace(std::string(sql), entry);
    }
    return SqliteCachedStatement(std::move(entry));
}

void SqliteStatementCache::m_evictIfFull()
{
    if (m_entries.size() < m_capacity) return;
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second->lent) continue;
        if (oldest == m_entries.end() || it->second->lastUse < oldest->second->lastUse) oldest = it;
    }
    // Every kept statement lent out at once: the cache grows past its bound for a while.
    if (oldest != m_entries.end()) m_entries.erase(oldest);
}

void SqliteStatementCache::clear()
{
    // A lent statement lives on in its loan (which holds the entry) until the loan ends.
    m_entries.clear();
}

}  // namespace Corvelane::Platform
